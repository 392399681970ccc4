/*
 * Drives the scaling page through its edits, its size list and its zoom buttons, and checks the
 * crop, the zoom and the signals that follow. ScalingPage builds what the page works on: a scanner
 * file, a scan area loaded from it, a printer with its paper set, and a form picture to stand on.
 * The size list, the edits and the crop must agree, so a test changes one and reads the others.
 * The crop lives in the scan area and the paper in the printer; some tests change those directly
 * and then have the page refresh.
 */
#include "CBitmapCombo.h"
#include "CRepeatButton.h"
#include "CScalingPanel.h"
#include "CSevenSegmentCounter.h"
#include "PageTestSupport.h"
#include "RecordingPrinter.h"
#include "SizeListChoice.h"
#include "imaging/DataFolderReaders.h"
#include "imaging/PrinterDevice.h"
#include "imaging/ProfileDataFormats.h"
#include "imaging/ScanArea.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

// A scanner description with a bed of 8.5 x 11.7 inches.
void WriteTallBedScanner(const std::string& file)
{
    datatree::ScannerDescription scanner;
    scanner.name = "Escaner " + file;
    scanner.sourceText = "KALDO   SCANNER " + file;
    scanner.resolutions = { { 150, 150 }, { 300, 300 } };
    scanner.width = 8.5;
    scanner.height = 11.7;
    const std::filesystem::path folder = GetDataDirectory() / "scanners";
    std::filesystem::create_directories(folder);
    // The unnamed stream is closed at the end of this statement, so the file is complete when the
    // scan area loads it by the same name.
    std::ofstream(folder / file) << datatree::WriteScannerFile(scanner);
}

// The scaling page over a Letter and A4 printer and a bed a little taller
// than A4.
struct ScalingPage {
    RecordingPrinterFixture printerFixture;
    PrinterDevice printer;
    CScanArea scanArea;
    FormBackgroundHost host;
    // Declared last and so destroyed first: the page was given pointers to the area and the
    // printer above, and it has to leave the host before the host goes.
    std::unique_ptr<CScalingPanel> page;

    explicit ScalingPage(const std::string& model = "FB2400.DAT")
    {
        WriteTallBedScanner(model);
        scanArea.Load(model);
        scanArea.SetCropRect({ 0.0, 0.0, 8.5, 11.0 });
        printer.BuildPaperList();
        PaperIndex letter;
        printer.GetDefaultPaper(letter);
        printer.SetPaper(letter);
        page = std::make_unique<CScalingPanel>(&scanArea, &printer, &host);
        EXPECT_TRUE(page->Create());
        host.Place(*page);
        host.ShowAndWait();
    }
    DoubleRect Crop() const
    {
        DoubleRect crop;
        scanArea.GetCropRect(crop);
        return crop;
    }
    std::string ShownSize() const
    {
        QString text;
        page->SizeList()->GetLBText(page->SizeList()->GetCurSel(), text);
        return text.toStdString();
    }
    std::string PrintedWidth() const
    {
        DoubleRect image;
        printer.GetImageRect(image);
        return QString::asprintf("%2.2f", image.Width()).toStdString();
    }
    // Types into an edit and moves the focus away from it.
    void Type(QLineEdit* edit, const QString& text)
    {
        // The old text is selected so that the keys replace it. Losing the focus to the zoom
        // counter makes the edit report that editing is finished, and the events are run so that
        // the page has reacted before the caller looks.
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        page->ZoomCounter()->setFocus();
        QCoreApplication::processEvents();
    }
    int FindEntry(const QString& name) const
    {
        for (int i = 0; i < page->SizeList()->GetCount(); ++i) {
            QString text;
            page->SizeList()->GetLBText(i, text);
            if (text == name) return i;
        }
        return -1;
    }
    void Choose(int entry)
    {
        page->SizeList()->SetCurSel(entry);
        emit page->SizeList()->selChange();
    }
};

TEST(ScalingPanel, SizeListOffersTheFixedEntriesAndThePapersOnTheBed)
{
    ScalingPage f;
    std::vector<std::string> names;
    for (int i = 0; i < f.page->SizeList()->GetCount(); ++i) {
        QString text;
        f.page->SizeList()->GetLBText(i, text);
        names.push_back(text.toStdString());
    }
    EXPECT_EQ(names,
              (std::vector<std::string> { "[Automático]", "[Tamaño Entero]", "[Personalizado]", "Letter", "A4",
                                          std::string(kPhotoPaperName) }));
    EXPECT_EQ(f.ShownSize(), "[Automático]");
    EXPECT_EQ(f.page->WidthEdit()->text().toStdString(), "8.50");
    EXPECT_EQ(f.page->PrintedWidth()->text().toStdString(), f.PrintedWidth());

    // A bed lower than A4 leaves it out.
    ScalingPage low("LOW.DAT");
    low.scanArea.Load("NO-SUCH.DAT"); // the default 8.48 x 11.0 bed
    // Builds the list again for the new bed. A4 needs 11.69 inches and drops out at 11.0, while
    // Letter, 8.5 wide on an 8.48 bed, must stay: the fit is not an exact comparison.
    low.page->RefreshSizeList();
    EXPECT_EQ(low.FindEntry("A4"), -1);
    EXPECT_GE(low.FindEntry("Letter"), 3);
}

TEST(ScalingPanel, TypedSizesThatAreNoFiniteSizeBecomeATenthOfAnInch)
{
    // Spanish writes a decimal comma, yet 8.5 typed with a point has to count as eight and a half.
    // The default locale is shared by the process, so the end of the test sets it to the C locale
    // for later tests.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    ScalingPage f;
    // nan, inf and 0x10 are numbers to strtod, so a plain conversion would let them through: 0x10
    // read as 16 would be limited to the bed and shown as 8.50, not 0.10.
    struct Case {
        const char* text;
        double width;
        const char* shown;
    } const cases[] = {
        { "abc", 0.1, "0.10" }, { "0.0005", 0.1, "0.10" }, { "-3", 0.1, "0.10" },
        { "nan", 0.1, "0.10" }, { "inf", 0.1, "0.10" },    { "0x10", 0.1, "0.10" },
        { "8.5", 8.5, "8.50" }, { "4.25", 4.25, "4.25" },  { "9", 8.5, "8.50" }, // the bed's width at most
    };
    for (const Case& c : cases) {
        f.Type(f.page->WidthEdit(), c.text);
        EXPECT_TRUE(std::isfinite(f.Crop().Width())) << c.text;
        EXPECT_NEAR(f.Crop().Width(), c.width, 0.01) << c.text;
        EXPECT_EQ(f.page->WidthEdit()->text().toStdString(), c.shown) << c.text;
        EXPECT_FALSE(f.page->AutoSize());
    }
    f.Type(f.page->WidthEdit(), "abc");
    EXPECT_EQ(f.ShownSize(), "[Personalizado]");
    QLocale::setDefault(QLocale::c());
}

TEST(ScalingPanel, TypedPaperSizeSelectsThatPaper)
{
    ScalingPage f;
    QSignalSpy crops(f.page.get(), &CScalingPanel::previewCropChanged);
    f.Type(f.page->HeightEdit(), "11");
    f.Type(f.page->WidthEdit(), "8.46");
    EXPECT_EQ(f.ShownSize(), "Letter"); // 8.46 and 8.5 are both 85 tenths
    f.Type(f.page->HeightEdit(), "11.69");
    f.Type(f.page->WidthEdit(), "8.26");
    EXPECT_EQ(f.ShownSize(), "A4"); // 8.267.. x 11.692..: 83 x 117 tenths
    // In rounded tenths the bed is 85 x 117. The width alone tells it from A4's 83 x 117, and the
    // height alone from Letter's 85 x 110.
    f.Type(f.page->HeightEdit(), "11.7");
    f.Type(f.page->WidthEdit(), "8.5");
    EXPECT_EQ(f.ShownSize(), "[Tamaño Entero]");
    EXPECT_GT(crops.count(), 0);
}

TEST(ScalingPanel, SizeListChoices)
{
    ScalingPage f;
    QSignalSpy autoCrops(f.page.get(), &CScalingPanel::autoCropChanged);
    QSignalSpy invalidations(f.page.get(), &CScalingPanel::previewInvalidated);

    f.Choose(kWholeBedEntry);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(f.Crop().Width(), 8.5);
    EXPECT_DOUBLE_EQ(f.Crop().Height(), 11.7);
    ASSERT_EQ(autoCrops.count(), 1);
    EXPECT_FALSE(autoCrops[0][0].toBool());

    f.Choose(f.FindEntry("Letter"));
    EXPECT_DOUBLE_EQ(f.Crop().left, 0.0);
    EXPECT_NEAR(f.Crop().Width(), 8.5, 0.01);
    EXPECT_EQ(invalidations.count(), 1);

    f.Choose(kAutomaticSizeEntry);
    EXPECT_TRUE(autoCrops.last()[0].toBool());
    EXPECT_TRUE(f.page->AutoSize());
    EXPECT_EQ(f.ShownSize(), "[Automático]");

    // A stale index after the list was emptied is no selection.
    const int before = autoCrops.count();
    f.page->SizeList()->SetCurSel(f.page->SizeList()->GetCount() - 1);
    // DeleteString returns a negative value once nothing is left, which ends the loop.
    while (f.page->SizeList()->DeleteString(0) >= 0) { }
    emit f.page->SizeList()->selChange();
    EXPECT_EQ(autoCrops.count(), before);
}

TEST(ScalingPanel, PaperOnTheOffsetBedScannerMovesRightByAQuarterBed)
{
    const int photo = 5; // 4 x 6 inches: room to move on the bed
    for (const char* model : { "VX-500", "VX-500.DAT", "KVX-500B.DAT" }) {
        ScalingPage f(model);
        f.Choose(photo);
        // A quarter of 8.5 is 2.125, so the 4 inch paper reaches to 6.125 and stays on the bed;
        // Letter would run over its edge. VX-500 counts inside a longer name too, while VX-50
        // below lacks the last zero and stays at 0.
        EXPECT_NEAR(f.Crop().left, 8.5 / 4, 0.01) << model;
        EXPECT_NEAR(f.Crop().Width(), PaperIndex(static_cast<int>(f.page->SizeList()->GetItemData(photo))).GetWidth(),
                    0.01)
            << model;
    }
    ScalingPage plain("VX-50.DAT");
    plain.Choose(photo);
    EXPECT_DOUBLE_EQ(plain.Crop().left, 0.0);
}

TEST(ScalingPanel, ZoomStepsUpdateThePreviewOnceAtTheRelease)
{
    ScalingPage f;
    QSignalSpy crops(f.page.get(), &CScalingPanel::previewCropChanged);
    // 4 x 5 inches at 200 percent is 8 x 10 and still fits a Letter page, so the paper does not
    // limit the zoom before its own top of 200.
    f.scanArea.SetCropRect({ 0.0, 0.0, 4.0, 5.0 });
    f.scanArea.SetZoom(199);
    CRepeatButton* up = f.page->ZoomUpButton();
    const QPoint middle(up->width() / 2, up->height() / 2);
    QTest::mousePress(up, Qt::LeftButton, {}, middle);
    EXPECT_EQ(f.scanArea.GetZoom(), 200u);
    EXPECT_EQ(f.page->ZoomCounter()->Value(), 200);
    // The step is taken at the press, but the preview is told at the release, so a held button
    // does not update it at each step.
    EXPECT_EQ(crops.count(), 0);
    QTest::mouseRelease(up, Qt::LeftButton, {}, middle);
    EXPECT_EQ(crops.count(), 1);
    QTest::mouseClick(up, Qt::LeftButton, {}, middle);
    EXPECT_EQ(f.scanArea.GetZoom(), 200u);

    f.scanArea.SetZoom(51);
    CRepeatButton* down = f.page->ZoomDownButton();
    for (int i = 0; i < 2; ++i)
        QTest::mouseClick(down, Qt::LeftButton, {}, QPoint(down->width() / 2, down->height() / 2));
    EXPECT_EQ(f.scanArea.GetZoom(), 50u);
}

TEST(ScalingPanel, ResetTakesTheDefaultPaperOr85By11)
{
    ScalingPage f;
    f.Type(f.page->WidthEdit(), "3");
    f.page->ResetToPrinterPaper();
    EXPECT_NEAR(f.Crop().Width(), 8.5, 0.01);
    EXPECT_EQ(f.page->WidthEdit()->text().toStdString(), "8.50");

    // Zero stands for no default paper, so the reset falls back on 8.5 x 11. Both sides are set to
    // 3 first, so neither can match by being left over.
    CurrentPaperList().defaultPaper = 0;
    f.Type(f.page->WidthEdit(), "3");
    f.Type(f.page->HeightEdit(), "3");
    f.page->ResetToPrinterPaper();
    EXPECT_NEAR(f.Crop().Width(), 8.5, 0.01);
    EXPECT_NEAR(f.Crop().Height(), 11.0, 0.01);
}

TEST(ScalingPanel, RefreshKeepsThePrintersPaper)
{
    ScalingPage f;
    // The bed is too small for any paper but the photo paper; the printer
    // keeps the A4 that the device page gave it.
    f.scanArea.Load("NO-SUCH.DAT");
    f.printer.SetPaper(PaperIndex(2));
    // A4 is not on the list of an 11.0 inch bed, so the rebuilt list has no entry for the
    // printer's paper; the refresh must not give the printer another one to match.
    f.page->RefreshSizeList();
    PaperIndex after;
    f.printer.GetPaper(after);
    EXPECT_EQ(after.GetName(), "A4");
}

TEST(ScalingPanel, EnterAndEscDoNothing)
{
    ScalingPage f;
    QSignalSpy closes(f.page.get(), &CScalingPanel::closeRequested);
    const DoubleRect crop = f.Crop();
    for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Escape }) QTest::keyClick(f.page.get(), key);
    EXPECT_EQ(f.Crop(), crop);
    EXPECT_TRUE(f.page->isVisible());
    QTest::keyClick(f.page->WidthEdit(), Qt::Key_Q, Qt::AltModifier);
    // The spy was set before Enter and Esc were sent, so a count of 1 after Alt+Q shows that those
    // two asked for no close.
    EXPECT_EQ(closes.count(), 1);
}

TEST(ScalingPanel, Screenshot)
{
    ScalingPage f;
    EXPECT_TRUE(std::filesystem::exists(f.host.WriteScreenshot("scaling-page")));
}

}
