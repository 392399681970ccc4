#include "CPreviewWnd.h"

#include "FormStandIn.h"
#include "PatternScanner.h"
#include "RecordingPrinter.h"

#include "DocumentPrompt.h"
#include "imaging/ColorChain.h"
#include "platform/OsVersion.h"
#include "scanner/ScannerExceptions.h"
#include "testsupport/TestPictures.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace {

// A white bed with a blue document from (60, 100) to (260, 400) draft pixels.
RgbPixel DocumentOnTheBed(int x, int y)
{
    // Both ranges leave out their far edge, so the document is 200 x 300 pixels. At 50 dpi it lies
    // from 1.2 x 2.0 to 5.2 x 8.0 inches, the crop that the tests expect.
    return x >= 60 && x < 260 && y >= 100 && y < 400 ? RgbPixel(40, 80, 200) : RgbPixel(250, 250, 250);
}

// A scanner that never reports a document: the prompt for one is cancelled.
std::unique_ptr<Scanner> OpenScannerWithoutDocument(const CScanArea&, QObject*)
{
    struct Empty : PatternScanner {
        using PatternScanner::PatternScanner;
        bool IsDocumentLoaded() override { return false; }
    };
    return std::make_unique<Empty>(PatternScanner::Script {});
}

// Keeps the resolutions it is asked for, without passing them on, and can fail on the first strip.
// The list belongs to the fixture, so a test can still read it after the preview.
class DraftScanner : public PatternScanner {
public:
    DraftScanner(Script script, std::vector<IntPair>& resolutions, bool fail)
        : PatternScanner(std::move(script)), resolutions_(resolutions), fail_(fail)
    {
    }
    void SetResolution(const IntPair& r) override { resolutions_.push_back(r); }
    bool ReadStrip() override
    {
        if (fail_) throw ScannerException("lamp failure");
        return PatternScanner::ReadStrip();
    }

private:
    std::vector<IntPair>& resolutions_;
    bool fail_;
};

class PreviewWndTest : public ::testing::Test {
protected:
    PreviewWndTest()
    {
        // The hook captures this fixture and counts in its members, so it may not outlive the
        // fixture; the destructor puts the earlier hook back.
        previousBox_ = CPreviewWnd::SetErrorBoxHookForTesting([this](QWidget*, const std::string& reason) {
            ++failureBoxes;
            failureReasons.push_back(reason);
        });
        previousPrompt_ = SetDocumentPromptHookForTesting([](QWidget*) { return false; });
        platform::SetVersionPlatformIdForTesting(platform::PlatformWindowsNT);
    }
    ~PreviewWndTest() override
    {
        CPreviewWnd::SetErrorBoxHookForTesting(previousBox_);
        SetDocumentPromptHookForTesting(previousPrompt_);
        platform::SetVersionPlatformIdForTesting(std::nullopt);
    }

    // Builds a fresh area and form for a scanner model; an empty name leaves the default bed of
    // 8.48 x 11.0 inches. The opener runs at the preview, not here, so a test can set failScan
    // between two previews and the next scanner takes the new value.
    FormStandIn& Form(const std::string& model = {})
    {
        area = std::make_unique<CScanArea>(model);
        form = std::make_unique<FormStandIn>(area.get(), &printer);
        form->pane->SetScannerOpener([this](const CScanArea&, QObject*) {
            PatternScanner::Script script { .width = 424, .height = 550, .stripRows = 50 };
            script.pixel = DocumentOnTheBed;
            return std::make_unique<DraftScanner>(script, resolutions, failScan);
        });
        return *form;
    }

    void RunPreview()
    {
        // StartPreview returns while the scan is still to come, so the disabled form can be seen
        // here; WaitForPreview then blocks until the end has been handled and the form is enabled
        // again.
        form->pane->StartPreview();
        EXPECT_FALSE(form->form.isEnabled()) << "disabled before the worker runs";
        form->pane->WaitForPreview();
    }

    RecordingPrinterFixture fixture;
    PrinterDevice printer;
    std::unique_ptr<CScanArea> area;
    // Gets plain pointers to the area and the printer, so it is declared after them and destroyed
    // before them.
    std::unique_ptr<FormStandIn> form;
    std::vector<IntPair> resolutions;
    bool failScan = false;
    int failureBoxes = 0;
    std::vector<std::string> failureReasons;
    CPreviewWnd::ErrorBoxHook previousBox_;
    DocumentPromptHook previousPrompt_;
};

TEST_F(PreviewWndTest, ThePaneFitsTheBedOrTheLargestPaperAndTheRulersFollowTheScale)
{
    FormStandIn& f = Form();
    // The pane is 208 x 324 pixels. With the 8.48 x 11.0 bed, 208 / 8.98 is 23.16 and 324 / 12 is
    // 27, so the smaller factor, from the width, is the scale.
    const double pageWidth = std::max(area->GetWidth() + 0.5, printer.GetMaxPaperWidth() + 0.25);
    const double pageHeight = std::max(area->GetHeight() + 1.0, printer.GetMaxPaperHeight() + 0.25);
    EXPECT_DOUBLE_EQ(f.pane->GetScale(), std::min(208 / pageWidth, 324 / pageHeight));
    EXPECT_NEAR(f.pane->GetScale(), 23.16, 0.01) << "the width decides on a letter bed";
    const auto rulers = f.form.findChildren<CRuler*>();
    ASSERT_EQ(rulers.size(), 2);
    for (CRuler* ruler : rulers) EXPECT_EQ(ruler->Scale().GetUnitExtent(false) > 0, true);
    EXPECT_EQ(f.pane->GetMinTrackerSize(), QSize(104, 162)) << "half the pane after attaching";
}

TEST_F(PreviewWndTest, APreviewShowsTheBedAndCropsToTheDocument)
{
    FormStandIn& f = Form();
    RunPreview();
    EXPECT_TRUE(f.form.isEnabled());
    EXPECT_EQ(f.previewsDone, 1);
    EXPECT_EQ(f.scanCropChanges, 1);
    EXPECT_EQ(failureBoxes, 0);
    EXPECT_EQ(resolutions.back(), IntPair(50));
    EXPECT_EQ(f.pane->GetPreviewResolution(), 50);

    const double s = f.pane->GetScale();
    EXPECT_EQ(f.pane->ColourImage().size(), QSize(int(area->GetWidth() * s), int(area->GetHeight() * s)));
    DoubleRect crop;
    area->GetCropRect(crop);
    EXPECT_NEAR(crop.left, 60 / 50.0, 0.1);
    EXPECT_NEAR(crop.top, 100 / 50.0, 0.1);
    EXPECT_NEAR(crop.right, 260 / 50.0, 0.1);
    EXPECT_NEAR(crop.bottom, 400 / 50.0, 0.1);
    DoubleRect tracker;
    f.pane->GetTrackerInches(&tracker);
    EXPECT_NEAR(tracker.left, crop.left, 1.0 / s + 1e-9);
    EXPECT_NEAR(tracker.right, crop.right, 1.0 / s + 1e-9);
    EXPECT_FALSE(f.pane->ScaledBitmap().isNull());

    // The scanner view shows the scan as scanned: blue inside the crop, white outside.
    f.form.show();
    // Inches times the scale give pane pixels: the middle of the crop, 3.2 x 5.0 inches, is about
    // pixel (74, 115), and 0.3 inch is pixel 6, well outside the document.
    const QImage shot = f.pane->grab().toImage();
    const QColor inside = shot.pixelColor(int((crop.left + crop.right) / 2 * s), int((crop.top + crop.bottom) / 2 * s));
    EXPECT_GT(inside.blue(), 150);
    EXPECT_LT(inside.red(), 100);
    const QColor bed = shot.pixelColor(int(0.3 * s), int(0.3 * s));
    EXPECT_GT(bed.red(), 200);
    f.form.grab().save(QString::fromStdString(TestPicturePath("preview-pattern").string()));
}

TEST_F(PreviewWndTest, TheDraftResolutionIs72ForTheVx500Only)
{
    // VX-500 stands in the middle of the first name, and VX-50 is one digit short of it, so a
    // match on the shorter text would give the second model 72 as well.
    for (const auto& [model, dpi] : { std::pair { "KX VX-500 Pro", 72 }, std::pair { "VX-50", 50 } }) {
        resolutions.clear();
        Form(model);
        RunPreview();
        ASSERT_FALSE(resolutions.empty());
        EXPECT_EQ(resolutions.back(), IntPair(dpi)) << model;
        EXPECT_EQ(form->pane->GetPreviewResolution(), dpi);
    }
}

TEST_F(PreviewWndTest, TextModeShowsTheGreyCopy)
{
    fixture.Settings().TextMode = 1;
    FormStandIn& f = Form();
    RunPreview();
    EXPECT_TRUE(f.pane->IsShowingGrey());
    const QImage& grey = f.pane->GreyImage();
    const QImage& colour = f.pane->ColourImage();
    const int x = grey.width() / 4, y = grey.height() / 2;
    const QColor c = colour.pixelColor(x, y), g = grey.pixelColor(x, y);
    // Green counts twice: the document's (40, 80, 200) becomes (40 + 160 + 200) / 4 = 100. The
    // sampled point lies inside the document, where the channels differ; on the bed a plain
    // average would pass too.
    EXPECT_EQ(g.red(), (c.red() + 2 * c.green() + c.blue()) / 4);
    EXPECT_EQ(g.red(), g.blue());
    f.pane->ShowGrey(false);
    EXPECT_FALSE(f.pane->IsShowingGrey());
}

TEST_F(PreviewWndTest, AFailedScanShowsTheBoxDropsTheBitmapsAndStillEnds)
{
    FormStandIn& f = Form();
    RunPreview();
    ASSERT_FALSE(f.pane->ScaledBitmap().isNull());
    DoubleRect before;
    area->GetCropRect(before);
    failScan = true;
    RunPreview();
    EXPECT_EQ(failureBoxes, 1);
    EXPECT_EQ(failureReasons, std::vector<std::string> { "lamp failure" }) << "the scanner's own words";
    EXPECT_TRUE(f.pane->ScaledBitmap().isNull());
    EXPECT_TRUE(f.form.isEnabled());
    EXPECT_EQ(f.previewsDone, 2);
    DoubleRect after;
    area->GetCropRect(after);
    EXPECT_EQ(after.left, before.left) << "the crop is not touched";
}

TEST_F(PreviewWndTest, ACancelledPromptEndsWithoutAnImage)
{
    FormStandIn& f = Form();
    f.pane->SetScannerOpener(OpenScannerWithoutDocument);
    RunPreview();
    EXPECT_TRUE(f.pane->ColourImage().isNull());
    EXPECT_EQ(failureBoxes, 0);
    EXPECT_EQ(f.previewsDone, 1);
    EXPECT_TRUE(f.form.isEnabled());
}

// A cancelled prompt after an earlier preview builds that preview again from
// its image: with today's settings, and cropped to its document again.
TEST_F(PreviewWndTest, ACancelledPromptRebuildsTheEarlierPreviewAndItsCrop)
{
    FormStandIn& f = Form();
    RunPreview();
    const QImage scanned = f.pane->ColourImage();
    ASSERT_FALSE(scanned.isNull());
    ASSERT_FALSE(f.pane->IsShowingGrey());
    DoubleRect detected;
    area->GetCropRect(detected);

    // Meanwhile the text mode is chosen and the crop set by size, the
    // automatic crop still on.
    fixture.Settings().TextMode = 1;
    // This goes around the pane, so scanCropChanges does not count it. The rectangle differs from
    // the detected one on each side, which makes a missed rebuild visible.
    CopyLayout(area.get(), &printer).SetImageRect({ 0.5, 0.5, 3.0, 3.5 });
    ASSERT_TRUE(f.pane->IsAutoCrop());
    f.pane->SetScannerOpener(OpenScannerWithoutDocument);
    RunPreview();

    EXPECT_EQ(failureBoxes, 0);
    EXPECT_EQ(f.previewsDone, 2);
    EXPECT_TRUE(f.form.isEnabled());
    EXPECT_EQ(f.pane->ColourImage(), scanned) << "no new scan";
    EXPECT_TRUE(f.pane->IsShowingGrey());
    const QImage& corrected = f.pane->CorrectedImage();
    ASSERT_FALSE(corrected.isNull());
    const QColor document = corrected.pixelColor(int(4.0 * f.pane->GetScale()), int(5.0 * f.pane->GetScale()));
    EXPECT_EQ(document.red(), document.blue()) << "the grey copy went through the chain";
    EXPECT_EQ(f.scanCropChanges, 2) << "the automatic crop ran again";
    DoubleRect crop;
    area->GetCropRect(crop);
    EXPECT_DOUBLE_EQ(crop.left, detected.left);
    EXPECT_DOUBLE_EQ(crop.top, detected.top);
    EXPECT_DOUBLE_EQ(crop.right, detected.right);
    EXPECT_DOUBLE_EQ(crop.bottom, detected.bottom);
    EXPECT_FALSE(f.pane->ScaledBitmap().isNull());
    EXPECT_DOUBLE_EQ(f.bar->Position(), 0.0) << "the bar is reset at the end";
}

TEST_F(PreviewWndTest, AutoCropBeforeAnyPreviewSelectsTheWholeBed)
{
    FormStandIn& f = Form();
    f.pane->SetAutoCrop(true);
    EXPECT_EQ(f.scanCropChanges, 1);
    DoubleRect crop;
    area->GetCropRect(crop);
    // The whole bed, as far as the printed page at the zoom lets it.
    CScanArea whole;
    // The expected crop comes from a second area of the default size, laid out at 100 percent on
    // the same printer, so the test allows for a page that cannot take the full width of the bed.
    CopyLayout layout(&whole, &printer);
    layout.SetImageRect({ 0.0, 0.0, whole.GetWidth(), whole.GetHeight() });
    layout.SetZoom(100);
    DoubleRect expected;
    whole.GetCropRect(expected);
    EXPECT_DOUBLE_EQ(crop.left, 0.0);
    EXPECT_DOUBLE_EQ(crop.top, 0.0);
    EXPECT_DOUBLE_EQ(crop.right, expected.right);
    EXPECT_DOUBLE_EQ(crop.bottom, expected.bottom);
    EXPECT_GT(crop.right, 7.5);
}

TEST_F(PreviewWndTest, ShrinkingTheCropAgainAndAgainStopsAtTheFloor)
{
    FormStandIn& f = Form();
    RunPreview();
    f.form.show();
    // Each drag of the bottom-right handle towards the top left; the view
    // halves the minimum after each.
    for (int drag = 0; drag < 12; ++drag) {
        const CropRect r = f.pane->GetCropRect();
        const QPoint handle(r.right - 1, r.bottom - 1);
        QTest::mousePress(f.pane, Qt::LeftButton, {}, handle);
        QTest::mouseMove(f.pane, QPoint(r.left + 1, r.top + 1));
        QTest::mouseRelease(f.pane, Qt::LeftButton, {}, QPoint(r.left + 1, r.top + 1));
    }
    // Half an inch at this scale is int(11.58) = 11 pixels, and the fixed pixel minimum wins if it
    // is larger. Twelve halvings would bring even the pane's 208 x 324 to zero, so the checks
    // below need this floor.
    const int floor = std::max(CPreviewWnd::kMinimumTrackerPixels, int(0.5 * f.pane->GetScale()));
    EXPECT_GE(f.pane->GetMinTrackerSize().width(), floor);
    EXPECT_GE(f.pane->GetMinTrackerSize().height(), floor);
    EXPECT_GE(f.pane->GetCropRect().Width(), floor);
    EXPECT_FALSE(f.pane->IsAutoCrop()) << "a click turns the automatic crop off";
    f.pane->SetMinTrackerSize({ 0, 0, 0, 0 });
    EXPECT_EQ(f.pane->GetMinTrackerSize(), QSize(floor, floor));
}

TEST_F(PreviewWndTest, AColourChangeShowsInThePageViewOnly)
{
    FormStandIn& f = Form();
    RunPreview();
    const QImage before = f.pane->CorrectedImage();
    fixture.Settings().Brightness = 60;
    f.pane->RebuildImages();
    EXPECT_NE(f.pane->CorrectedImage(), before);
    const auto chain = BuildPreviewColorChain(fixture.Settings());
    ASSERT_TRUE(chain);
    // Correcting a fresh copy of the colour image must give the pane's picture exactly: the
    // rebuild starts from the scan's own colours, not from a picture already corrected. copy()
    // keeps the pane's image out of the change.
    QImage expected = f.pane->ColourImage().copy();
    chain->Apply(expected.bits(), int(expected.bytesPerLine()), expected.height());
    EXPECT_EQ(f.pane->CorrectedImage(), expected);
}

TEST_F(PreviewWndTest, ASecondPreviewDuringOneStartsNothing)
{
    FormStandIn& f = Form();
    std::atomic<int> opened { 0 };
    f.pane->SetScannerOpener([&](const CScanArea&, QObject*) {
        ++opened;
        // 5 rows a strip turn 550 rows into 110 strips instead of 11, so the first preview has
        // more work left when the second call comes.
        PatternScanner::Script script { .width = 424, .height = 550, .stripRows = 5 };
        return std::make_unique<PatternScanner>(script);
    });
    f.pane->StartPreview();
    f.pane->StartPreview();
    f.pane->WaitForPreview();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(f.previewsDone, 1);
}

}
