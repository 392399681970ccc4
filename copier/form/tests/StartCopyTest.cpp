// Preview and START end to end with real parts: the built-in sample-page
// source (on the GUI thread) or the emulated driver scanner (on a worker),
// the pane and the copy job wired as the form wires them, the built-in PDF
// printer, and the printed pages read back by Ghostscript.

#include "CSevenSegmentCounter.h"
#include "CTovrinView.h"
#include "CopyTreeInBuild.h"
#include "FormStandIn.h"

#include "CacheFiles.h"
#include "PageRaster.h"
#include "SaneTestConfiguration.h"

#include "CopyErrorBox.h"
#include "DocumentPrompt.h"
#include "imaging/CopySettings.h"
#include "imaging/PrintJob.h"
#include "platform/OsVersion.h"
#include "platform/Profile.h"
#include "platform/Sleep.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempFolder.h"
#include "testsupport/TestPictures.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>

namespace {

namespace fs = std::filesystem;

// The printer and the rendering of its PDF share this resolution, so a position in inches times
// kPrinterDpi is a pixel position in a PageRaster.
constexpr int kPrinterDpi = 300;

// The tests with FormStandIn call Form, then Preview, then Copies, since the later helpers use the
// parts that Form makes. The tests with CTovrinView leave area_, printer_ and form_ null and use
// only the helpers that read the PDF and the cache folder.
class StartCopy : public ::testing::Test {
protected:
    void SetUp() override
    {
        // LayOut answers with the reason when the tree cannot be set up. The macro returns from
        // SetUp at once, and the test body is then not run.
        if (const std::string missing = tree_.LayOut(); !missing.empty()) GTEST_SKIP() << missing;
        SetCopySettings(&settings_);
        // Both error box hooks raise the same counter, so one check of errorBoxes_ covers the
        // preview and the copy.
        previousBox_ = SetCopyErrorBoxHookForTesting([this](QWidget*, const std::string&) { ++errorBoxes_; });
        previousPreviewBox_
            = CPreviewWnd::SetErrorBoxHookForTesting([this](QWidget*, const std::string&) { ++errorBoxes_; });
        previousSleep_ = platform::SetSleepHook([](unsigned) {});
        platform::SetVersionPlatformIdForTesting(platform::PlatformWindowsNT);
    }

    // The hooks hold this fixture's address and the copy settings point at a member, so both must
    // be undone before the fixture is destroyed. The abort flag is cleared because it is not part
    // of any object here and would carry over into the next test.
    void TearDown() override
    {
        // The form was given plain pointers to area_ and printer_, so it goes while they still
        // exist.
        form_.reset();
        SetCopyErrorBoxHookForTesting(previousBox_);
        CPreviewWnd::SetErrorBoxHookForTesting(previousPreviewBox_);
        SetCopySettings(nullptr);
        platform::SetSleepHook(previousSleep_);
        platform::SetVersionPlatformIdForTesting(std::nullopt);
        PrintJob::ClearAbortFlag();
    }

    void PlaceSamplePageInTheDriver() const { tree_.PlaceSamplePageInTheDriver(); }

    // An empty source name selects the driver scanner, a name selects the built-in source. Call it
    // once per test: a second call would replace the area and printer while the old form still
    // points at them.
    FormStandIn& Form(std::string_view twainSource)
    {
        area_ = std::make_unique<CScanArea>("", twainSource);
        printer_ = std::make_unique<PrinterDevice>();
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void.
        EXPECT_TRUE(printer_->SetResolution(kPrinterDpi));
        form_ = std::make_unique<FormStandIn>(area_.get(), printer_.get());
        form_->MakeJob();
        form_->form.show();
        return *form_;
    }

    // Expects exactly one finished preview, so it suits one call per form. A failed ASSERT leaves
    // only this helper, and the calling test runs on.
    void Preview(FormStandIn& f)
    {
        f.job->SetPreviewTaken(true);
        f.pane->StartPreview();
        f.pane->WaitForPreview();
        ASSERT_EQ(f.previewsDone, 1);
        ASSERT_FALSE(f.pane->ColourImage().isNull());
    }

    // The count goes into settings_, which SetUp registered as the copy settings, so it has to be
    // set before Start. After Wait the form must accept input again.
    void Copies(FormStandIn& f, int copies)
    {
        settings_.CopyNumber = std::int16_t(copies);
        f.job->Start();
        // A second click while the job runs on a worker (on the GUI thread
        // the job has ended before any further click is handled).
        if (!area_->UsesTwain()) f.job->Start();
        f.job->Wait();
        EXPECT_TRUE(f.form.isEnabled());
    }

    fs::path Pdf() const { return tree_.Out() / "Copiva Print.pdf"; }

    // Pages count from 1. Each page is rendered to a file of its own, so page 2 does not overwrite
    // page 1.
    std::optional<PageRaster> Page(int page)
    {
        return PageRaster::FromPdf(Pdf(), kPrinterDpi, tree_.Root() / ("page" + std::to_string(page) + ".ppm"), page);
    }

    int PageCount() { return PageRaster::PdfPageCount(Pdf()); }

    // The printed image is the sample page's crop rectangle, scaled by the
    // zoom, at the image rectangle's corner: compared cell by cell (means,
    // so that the scaling's sampling does not count).
    void ExpectCropScaledByZoom(const PageRaster& page) { ExpectCropScaledByZoom(page, *area_, *printer_); }
    // Takes the area and printer as arguments so that the window test can pass the view's own. An
    // ASSERT that fails here ends only the comparison.
    void ExpectCropScaledByZoom(const PageRaster& page, const CScanArea& area, const PrinterDevice& printer)
    {
        DoubleRect crop, image;
        area.GetCropRect(crop);
        printer.GetImageRect(image);
        const double zoom = area.GetZoom() / 100.0;
        // The printer's origin is the corner of the printable area, while the rendered page starts
        // at the paper's edge. The offsets are already in printer dots and so are not multiplied
        // by the resolution.
        const int offsetX = printer.GetDC()->GetDeviceCaps(platform::PHYSICALOFFSETX);
        const int offsetY = printer.GetDC()->GetDeviceCaps(platform::PHYSICALOFFSETY);
        const double left = offsetX + image.left * kPrinterDpi, top = offsetY + image.top * kPrinterDpi;
        // The size comes from the crop and the zoom, not from the image rectangle: a crop 8 inches
        // wide at zoom 50 must print 8 x 0.5 x 300 = 1200 pixels wide.
        const double width = crop.Width() * zoom * kPrinterDpi, height = crop.Height() * zoom * kPrinterDpi;
        const auto sample = PageRaster::FromPpm(tree_.Built() / "samplepage.ppm");
        ASSERT_TRUE(sample);
        constexpr int kCells = 12;
        int wrong = 0;
        for (int cy = 0; cy < kCells; ++cy)
            for (int cx = 0; cx < kCells; ++cx) {
                double got[3] = {}, want[3] = {};
                int n = 0;
                // Takes 7 x 7 = 49 points strictly inside the cell, at 1/8 to 7/8 of its width and
                // height, so that no point lies on a cell border or on the edge of the image.
                for (int sy = 1; sy < 8; ++sy)
                    for (int sx = 1; sx < 8; ++sx) {
                        const double fx = (cx + sx / 8.0) / kCells, fy = (cy + sy / 8.0) / kCells;
                        const unsigned char* p = page.Pixel(int(left + fx * width), int(top + fy * height));
                        // The 300 here is the scale of the sample picture and does not follow
                        // kPrinterDpi, even though the two are equal.
                        const unsigned char* q = sample->Pixel(int((crop.left + fx * crop.Width()) * 300),
                                                               int((crop.top + fy * crop.Height()) * 300));
                        for (int c = 0; c < 3; ++c) got[c] += p[c], want[c] += q[c];
                        ++n;
                    }
                // Compares the means of each colour channel. With 49 points, sums 1176 apart
                // differ by 24 on average and pass, while sums 1200 apart differ by about 24.5 and
                // count as wrong. Only the first five are reported in detail, but all of them are
                // counted.
                for (int c = 0; c < 3; ++c)
                    if (std::abs(got[c] - want[c]) / n > 24 && ++wrong <= 5)
                        ADD_FAILURE() << "cell " << cx << "," << cy << " channel " << c << ": " << got[c] / n
                                      << " printed, " << want[c] / n << " on the page";
            }
        EXPECT_EQ(wrong, 0);
        // Paper just outside the image.
        const unsigned char* outside = page.Pixel(int(left + width) + 4, int(top + height / 2));
        EXPECT_GT(outside[0] + outside[1] + outside[2], 3 * 250);
    }

    std::vector<fs::path> CacheFiles() const { return tree_.CacheFiles(); }

    CopyTreeInBuild tree_;
    CopySettings settings_;
    // Declared before form_, so that destruction in reverse order also removes the form before the
    // parts it points at.
    std::unique_ptr<CScanArea> area_;
    std::unique_ptr<PrinterDevice> printer_;
    std::unique_ptr<FormStandIn> form_;
    CopyErrorBoxHook previousBox_;
    CPreviewWnd::ErrorBoxHook previousPreviewBox_;
    std::function<void(unsigned)> previousSleep_;
    int errorBoxes_ = 0;
};

TEST_F(StartCopy, PreviewFindsTheDocumentAndOneCopyPrintsTheCropAtTheZoom)
{
    FormStandIn& f = Form("Sample Page");
    ASSERT_TRUE(area_->UsesTwain());
    Preview(f);
    f.form.grab().save(QString::fromStdString(TestPicturePath("preview-sample-page").string()));
    DoubleRect crop;
    area_->GetCropRect(crop);
    // The preview reports its automatic crop once; a second report would mean that the crop was
    // set again.
    EXPECT_EQ(f.scanCropChanges, 1);
    // The sample page's sheet covers the bed but for a thin white margin.
    EXPECT_GT(crop.left, 0.0) << "the automatic crop found the sheet's edge";
    EXPECT_GT(crop.Width(), 8.0);
    EXPECT_GT(crop.Height(), 10.5);

    // The page view, as the Scanner toggle shows it: the cropped image where
    // it lands on the page.
    DoubleRect image;
    // This rectangle is measured on the printed page, while crop is measured on the scanner bed.
    // The pane gets the one that fits the background it shows.
    printer_->GetImageRect(image);
    f.pane->LoadBackground(CPreviewWnd::kPageBackground);
    f.pane->SetCropMode(true);
    f.pane->SetCropArea(image.left, image.top, image.right, image.bottom);
    const QImage pageView = f.form.grab().toImage();
    pageView.save(QString::fromStdString(TestPicturePath("preview-page-view").string()));
    const CropRect tracker = f.pane->GetCropRect();
    // The tracker is in the pane's coordinates but the picture was grabbed from the whole form, so
    // the point has to be mapped first.
    const QPoint middle = f.pane->mapTo(&f.form, tracker.ToQRect().center());
    EXPECT_NE(pageView.pixelColor(middle), QColor(Qt::white)) << "the scaled image is drawn in the tracker";
    // Puts back the scanner view with the crop read before the switch, so that the copy starts
    // from the state the preview left.
    f.pane->LoadBackground(CPreviewWnd::kScannerBackground);
    f.pane->SetCropMode(false);
    f.pane->SetCropArea(crop.left, crop.top, crop.right, crop.bottom);

    Copies(f, 1);
    EXPECT_EQ(errorBoxes_, 0);
    EXPECT_EQ(area_->GetResolution(), 240) << "half of 300, raised to 240";
    ASSERT_EQ(PageCount(), 1);
    const auto page = Page(1);
    ASSERT_TRUE(page);
    page->Preview(4).save(QString::fromStdString(TestPicturePath("copy-sample-page").string()));
    ExpectCropScaledByZoom(*page);
    // The copy keeps its scan in a cache file while it runs; none may be left when the job has
    // ended.
    EXPECT_TRUE(CacheFiles().empty());
    EXPECT_EQ(f.counts.back(), 1);
}

TEST_F(StartCopy, ThreeCopiesAreOneScanAndThreeIdenticalPages)
{
    FormStandIn& f = Form("Sample Page");
    Preview(f);
    Copies(f, 3);
    EXPECT_EQ(errorBoxes_, 0);
    // The counter runs down through the copies and then shows the stored number again.
    EXPECT_EQ(f.counts, (std::vector { 3, 2, 1, 3 }));
    ASSERT_EQ(PageCount(), 3);
    const auto first = Page(1);
    ASSERT_TRUE(first);
    ExpectCropScaledByZoom(*first);
    for (int page = 2; page <= 3; ++page) {
        const auto further = Page(page);
        ASSERT_TRUE(further);
        // Only the first page is compared with the sample. The others must equal it pixel for
        // pixel, which checks them as well.
        EXPECT_TRUE(further->rgb == first->rgb) << "page " << page;
    }
    EXPECT_TRUE(CacheFiles().empty()) << "the cache file stayed";
}

TEST_F(StartCopy, TheDriverScannerPreviewsAndCopiesOnAWorker)
{
    // The emulated scanner needs its page before the preview scans it.
    PlaceSamplePageInTheDriver();
    FormStandIn& f = Form({});
    ASSERT_FALSE(area_->UsesTwain());
    Preview(f);
    Copies(f, 2);
    EXPECT_EQ(errorBoxes_, 0);
    // Copies clicks START twice on this path. A second job would have added another true and false
    // to the list.
    EXPECT_EQ(f.busyCalls, (std::vector { true, false })) << "one job for two clicks";
    ASSERT_EQ(PageCount(), 2);
    const auto first = Page(1), second = Page(2);
    ASSERT_TRUE(first && second);
    ExpectCropScaledByZoom(*first);
    EXPECT_TRUE(first->rgb == second->rgb);
    EXPECT_TRUE(CacheFiles().empty());
}

// The view builds its own scan area, printer, pane and job, so Preview and Copies of the fixture,
// which need the form's parts, are not used.
TEST_F(StartCopy, TheWindowPreviewsAndCopiesThroughItsPagesAndPane)
{
    CTovrinView view(settings_, {});
    view.OnInitialUpdate();
    view.show();
    ASSERT_NE(view.Preview(), nullptr);
    ASSERT_NE(view.DeviceSetupPanel(), nullptr);
    // The device page chose the built-in source, the only scanner here.
    ASSERT_TRUE(view.ScanArea().UsesTwain());
    EXPECT_EQ(view.ScanArea().GetTwainSourceName(), "Sample Page");
    ASSERT_TRUE(view.Printer().SetResolution(kPrinterDpi));

    view.OnShowPreview();
    EXPECT_EQ(view.width(), 564);
    EXPECT_TRUE(view.Preview()->isVisible());
    // Connected before the preview starts so that no change is missed. Only the last value
    // matters: it must say that the window is free.
    QSignalSpy busy(&view, &CTovrinView::busyChanged);
    view.OnPreview();
    view.Preview()->WaitForPreview();
    EXPECT_TRUE(view.PreviewTaken());
    ASSERT_FALSE(busy.isEmpty());
    EXPECT_FALSE(busy.last().at(0).toBool()) << "the window is free again after the preview";
    ASSERT_FALSE(view.Preview()->ColourImage().isNull());
    view.grab().save(QString::fromStdString(TestPicturePath("window-preview").string()));
    // The Scanner toggle switches to the page view and back.
    auto* toggle = view.findChild<QWidget*>(QStringLiteral("Scanner"));
    ASSERT_NE(toggle, nullptr);
    // Each click flips the view: the first shows the page, the second returns to the scanner,
    // which is the view the copy then starts from.
    for (bool pageView : { true, false }) {
        QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(20, 20));
        QCoreApplication::processEvents();
        EXPECT_EQ(view.Preview()->GetCropMode(), pageView);
    }

    // Set after the view was built, so the two pages below also show that START uses the count as
    // it is at that moment.
    settings_.CopyNumber = 2;
    view.OnStart();
    view.Job()->Wait();
    EXPECT_TRUE(view.isEnabled());
    EXPECT_FALSE(view.IsBusy());
    EXPECT_FALSE(busy.last().at(0).toBool()) << "the window is free again after the copy";
    EXPECT_EQ(errorBoxes_, 0);
    ASSERT_EQ(PageCount(), 2);
    const auto first = Page(1), second = Page(2);
    ASSERT_TRUE(first && second);
    ExpectCropScaledByZoom(*first, view.ScanArea(), view.Printer());
    EXPECT_TRUE(first->rgb == second->rgb);
    EXPECT_TRUE(CacheFiles().empty());
    EXPECT_EQ(view.Counter()->Value(), 2) << "the stored copy count again";
}

// START with the driver scanner sets the standard arrow before the job
// (the driver here has no page, so the job ends in its message); with a
// TWAIN source the cursor is left as it is.
TEST_F(StartCopy, TheDriverScannersCopyStartsFromTheArrowCursor)
{
    // Inside a frame, whose cursor shows the wait while the view is busy.
    QWidget frame;
    // Declared after its parent frame, so it is destroyed first and leaves the frame's list of
    // children. In the other order the frame would try to delete a view on the stack.
    CTovrinView view(settings_, {}, &frame);
    view.OnInitialUpdate();
    view.ScanArea().Load("FB850");
    ASSERT_FALSE(view.ScanArea().UsesTwain());
    // A shape that differs from the arrow, so that the check can tell whether START changed the
    // cursor.
    view.setCursor(Qt::CrossCursor);
    view.OnStart();
    view.Job()->Wait();
    EXPECT_EQ(view.cursor().shape(), Qt::ArrowCursor);

    // The same view now changes to the built-in source, so that the source is the only difference
    // between the two runs.
    view.ScanArea().Load("Sample Page", "Sample Page");
    ASSERT_TRUE(view.ScanArea().UsesTwain());
    view.setCursor(Qt::CrossCursor);
    view.OnStart();
    view.Job()->Wait();
    EXPECT_EQ(view.cursor().shape(), Qt::CrossCursor);
}

}
