/*
 * Runs scans of a synthetic pattern into a DibSink and checks the image, the progress bar and the
 * cancel handling. Prescan ties the parts together: it owns the scanner's handle, a fake job and a
 * fake progress bar, and its Run scans through a sink that lives only for that call, then keeps
 * what the sink answered. Each test describes its scan as a script, calls Run, and reads the
 * results and counters from the Prescan.
 */
#include "DibSink.h"

#include "PatternScanner.h"
#include "imaging/AutoCrop.h"
#include "platform/TarnDib.h"
#include "scanner/ScannerHandle.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

class FakeJob : public DibSink::Job {
public:
    bool started = true;
    int cancelAtPump = -1; // the pump call (from 1) that reports the cancel
    int pumps = 0;
    int aborts = 0;

    bool IsStarted() const override { return started; }
    // Counts from 1, so the default of -1 never matches and the scan is not cancelled.
    bool PumpMessages() override { return ++pumps == cancelAtPump; }
    void Abort() override { ++aborts; }
};

class FakeProgress : public DibSink::Progress {
public:
    double step = 0.0;
    double position = 0.0;
    void SetStep(double value) override { step = value; }
    void Step() override { position += step; }
};

struct Prescan {
    // The job is copied in, so the tests read its counters from the Prescan and not from the job
    // they passed. `scanner` is a plain pointer to what the handle owns, valid while the handle
    // lives.
    explicit Prescan(PatternScanner::Script script, FakeJob job = {}) : job(job)
    {
        auto owned = std::make_unique<PatternScanner>(std::move(script));
        scanner = owned.get();
        handle = std::make_unique<ScannerHandle>(std::move(owned));
    }
    void Run()
    {
        DibSink sink(&job, &progress);
        handle->Scan(sink);
        began = sink.Began();
        // The image is taken out before the sink ends with this call.
        image = sink.DetachDib();
    }

    FakeJob job;
    FakeProgress progress;
    PatternScanner* scanner;
    std::unique_ptr<ScannerHandle> handle;
    bool began = false;
    std::unique_ptr<CTarnDib> image;
};

bool ImageHoldsPattern(const CTarnDib& image)
{
    for (int line = 0; line < image.getHeight(); ++line) {
        const unsigned char* row = image.getLineStart(image.getHeight() - 1 - line);
        for (int x = 0; x < image.getWidth(); ++x) {
            const RgbPixel p = PatternPixel(x, line);
            if (row[3 * x] != p.bytes[0] || row[3 * x + 1] != p.bytes[1] || row[3 * x + 2] != p.bytes[2]) return false;
        }
    }
    return true;
}

TEST(DibSink, CollectsThePrescanBottomRowFirst)
{
    struct Case {
        const char* what;
        PatternScanner::Script script;
    };
    // Thirty lines in strips of seven end in a strip of two. Rows outside the area must change
    // neither the image's size nor the bar's end.
    const Case cases[] = {
        { "strips of seven", { .width = 13, .height = 30, .stripRows = 7 } },
        { "one line", { .width = 13, .height = 1, .stripRows = 100 } },
        { "rows past the bottom", { .width = 13, .height = 30, .stripRows = 7, .overrun = 6 } },
        { "rows above the top", { .width = 13, .height = 30, .stripRows = 7, .firstLine = -4 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Prescan prescan(c.script);
        prescan.Run();
        ASSERT_TRUE(prescan.image);
        EXPECT_EQ(prescan.image->getSize(), QSize(c.script.width, c.script.height));
        EXPECT_EQ(prescan.image->getBitsPerPixel(), 24);
        EXPECT_TRUE(ImageHoldsPattern(*prescan.image));
        // The bar runs through its whole range by the rows delivered.
        EXPECT_NEAR(prescan.progress.position, 1.0, 1e-9);
        EXPECT_EQ(prescan.job.aborts, 0);
    }
}

TEST(DibSink, MakesNoImageWhenThePrintDocumentDidNotStart)
{
    FakeJob job;
    job.started = false;
    Prescan prescan({ .width = 13, .height = 30 }, job);
    prescan.Run();
    EXPECT_FALSE(prescan.began);
    EXPECT_EQ(prescan.image, nullptr);
    EXPECT_EQ(prescan.scanner->stripsRead, 0);
    EXPECT_EQ(prescan.job.pumps, 0);
}

TEST(DibSink, TheCancelDialogStopsThePrescan)
{
    FakeJob job;
    job.cancelAtPump = 2;
    Prescan prescan({ .width = 13, .height = 30, .stripRows = 7 }, job);
    prescan.Run();
    EXPECT_EQ(prescan.job.aborts, 1);
    // The second pump reports the cancel when two strips, 14 of the 30 lines, are read; the other
    // 16 lines are not fetched.
    EXPECT_EQ(prescan.scanner->stripsRead, 2);
    EXPECT_EQ(prescan.scanner->aborts, 1);
    EXPECT_TRUE(prescan.began);
}

TEST(DibSink, AnAreaWithoutPixelsEndsTheScanUnread)
{
    // A negative height must end the scan just as zero does.
    for (int height : { 0, -3 }) {
        Prescan prescan({ .width = 13, .height = height });
        prescan.Run();
        EXPECT_EQ(prescan.image, nullptr);
        EXPECT_EQ(prescan.scanner->stripsRead, 0);
    }
}

TEST(DibSink, PrescanOfADocumentOnTheBedGivesItsCrop)
{
    // A 50 dpi draft of the whole bed with a coloured sheet on a white bed.
    PatternScanner::Script script { .width = 425, .height = 585, .stripRows = 100 };
    script.pixel = [](int x, int y) {
        const bool sheet = x >= 60 && x < 300 && y >= 90 && y < 400;
        return sheet ? RgbPixel(200, 160, 90) : RgbPixel(252, 252, 252);
    };
    Prescan prescan(script);
    prescan.Run();
    ASSERT_TRUE(prescan.image);
    IntRect crop;
    AutoCrop(*prescan.image, crop);
    EXPECT_NEAR(crop.Left(), 60, 3);
    EXPECT_NEAR(crop.Right(), 300, 3);
    EXPECT_NEAR(crop.Top(), 90, 3);
    EXPECT_NEAR(crop.Bottom(), 400, 3);
}

}
