/*
 * Runs whole copy jobs against a recording printer and a scripted scanner, and checks what the
 * scanner, the printer and the window were told; two small tests cover the choice of resolution by
 * itself. RunCopy sets the printer's resolution, makes the PrinterDevice, lays the crop, stores
 * the number of copies, then starts the job and waits for it. The job makes its scanner through a
 * factory, so the scanner's record goes into a Log that the fixture owns. ExpectRestored states
 * what a finished job must leave behind.
 */
#include "CopyJob.h"

#include "SinkTestSupport.h"

#include "DocumentPrompt.h"
#include "ProgressBar.h"
#include "imaging/PaperList.h"
#include "imaging/PrintJob.h"
#include "imaging/ScanArea.h"
#include "platform/OsVersion.h"
#include "scanner/ScannerExceptions.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>

namespace {

namespace fs = std::filesystem;

// The pattern scanner with a resolution list, a bed that is empty for a
// number of questions, a failure in a chosen strip, and a record of what it
// was told.
class ScriptedScanner : public PatternScanner {
public:
    struct Log {
        std::vector<IntPair> resolutionsSet;
        std::vector<bool> draftModes;
        int scans = 0;
        int opened = 0;
        int documentQuestions = 0;
    };

    ScriptedScanner(Script script, std::vector<IntPair> resolutions, int emptyAnswers, int failInStrip, bool cancel,
                    Log& log)
        : PatternScanner(std::move(script)), resolutions_(std::move(resolutions)), emptyAnswers_(emptyAnswers),
          failInStrip_(failInStrip), cancel_(cancel), log_(log)
    {
        ++log_.opened;
    }
    void GetResolutions(std::vector<IntPair>& list) override
    {
        list.insert(list.end(), resolutions_.begin(), resolutions_.end());
    }
    void SetResolution(const IntPair& r) override { log_.resolutionsSet.push_back(r); }
    void SetDraftMode(bool draft) override { log_.draftModes.push_back(draft); }
    // The question is counted before the comparison: with emptyAnswers_ at 2, the first two
    // answers are no and the third is yes.
    bool IsDocumentLoaded() override { return ++log_.documentQuestions > emptyAnswers_; }
    ScanStrip* StartScan() override
    {
        ++log_.scans;
        strips_ = 0;
        return PatternScanner::StartScan();
    }
    bool ReadStrip() override
    {
        // Strips are numbered from 1 because the count is raised first, so a failInStrip_ of 0
        // never matches and the scan runs through.
        if (++strips_ == failInStrip_) {
            // The type of the exception decides what the user sees: a cancel ends the job
            // silently, the other one brings up the error box.
            if (cancel_) throw ScannerCancelException("cancelled at the scanner");
            throw ScannerException("the scanner stopped");
        }
        return PatternScanner::ReadStrip();
    }

private:
    std::vector<IntPair> resolutions_;
    int emptyAnswers_;
    int failInStrip_;
    bool cancel_;
    int strips_ = 0;
    Log& log_;
};

// The window's side of the job, recorded.
class RecordingHost : public CopyJobHost {
public:
    QWidget* JobWindow() override { return nullptr; }
    void SetJobBusy(bool busy) override
    {
        // The job may call from a worker thread, so the record is guarded by the same mutex that a
        // test takes when it looks during a job.
        const std::lock_guard lock(mutex);
        busyCalls.push_back(busy);
    }
    void ShowCopyCount(int count) override
    {
        const std::lock_guard lock(mutex);
        counts.push_back(count);
    }
    bool IsAutoCrop() override { return autoCrop; }
    int GetPreviewResolution() override { return 50; }
    void PrescanCropFound(const DoubleRect& crop) override
    {
        prescanCrops.push_back(crop);
        if (area) area->SetCropRect(crop);
    }
    void SetCropAtZoom(const DoubleRect& crop, unsigned) override
    {
        if (area) area->SetCropRect(crop);
    }

    std::mutex mutex;
    std::vector<bool> busyCalls;
    std::vector<int> counts;
    std::vector<DoubleRect> prescanCrops;
    bool autoCrop = false;
    CScanArea* area = nullptr;
};

// The defaults give a loaded bed, a single resolution of 300 and 24 rows in three strips without a
// failure, so a test names only what it changes.
struct ScannerPlan {
    std::vector<IntPair> resolutions { IntPair(300) };
    int emptyAnswers = 0;
    int failInStrip = 0;
    bool cancel = false;
    PatternScanner::Script script { .width = 20, .height = 24, .stripRows = 8 };
};

class CopyJobTest : public ::testing::Test {
protected:
    // TMPDIR points to a private folder, so the cache files land where CacheFiles can count them.
    // The folder is declared before tmp_, because members are initialised in the order of their
    // declaration.
    CopyJobTest() : tmp_("TMPDIR", tempFolder_.Path().c_str())
    {
        // The hook takes the place of the document prompt: it counts the questions and gives the
        // answer the test has set, so no dialog holds up the run.
        previousPrompt_ = SetDocumentPromptHookForTesting([this](QWidget*) {
            ++prompts;
            return promptAnswer;
        });
        fixture.Settings().CopyNumber = 1;
    }
    ~CopyJobTest() override
    {
        // The hook captures this fixture and would refer to a dead object if it stayed. The
        // platform id and the abort flag are shared as well, and would carry over into the next
        // test.
        SetDocumentPromptHookForTesting(previousPrompt_);
        platform::SetVersionPlatformIdForTesting(std::nullopt);
        PrintJob::ClearAbortFlag();
    }

    // A job over the recording printer at `printerDpi`, with the scanner
    // that `plan` describes; runs it to its end.
    void RunCopy(int printerDpi, const ScannerPlan& plan, int copies = 1)
    {
        fixture.Spooler().geometry.dpiX = fixture.Spooler().geometry.dpiY = printerDpi;
        printer = std::make_unique<PrinterDevice>();
        Configure();
        fixture.Settings().CopyNumber = std::int16_t(copies);
        MakeJob(plan);
        job->Start();
        job->Wait();
    }

    void Configure()
    {
        area.SetCropRect({ 0.0, 0.0, 2.0, 2.0 });
        host.area = &area;
    }

    void MakeJob(const ScannerPlan& plan)
    {
        // The factory keeps its own copy of the plan, because it can be called after MakeJob has
        // returned and the caller's temporary plan is gone.
        job = std::make_unique<CopyJob>(&host, &area, printer.get(), &bar, [this, plan](const CScanArea&, QObject*) {
            return std::make_unique<ScriptedScanner>(plan.script, plan.resolutions, plan.emptyAnswers, plan.failInStrip,
                                                     plan.cancel, log);
        });
    }

    std::vector<fs::path> CacheFiles() const
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(tempFolder_.Path()))
            if (entry.path().filename().string().rfind("lm", 0) == 0) found.push_back(entry.path());
        return found;
    }

    // The job ended and gave everything back.
    void ExpectRestored()
    {
        EXPECT_FALSE(job->IsBusy());
        EXPECT_FALSE(job->IsCopyInProgress());
        // The size is asserted first, because front and back need an element. A job reports at
        // least twice, busy and then free.
        ASSERT_GE(host.busyCalls.size(), 2u);
        EXPECT_TRUE(host.busyCalls.front());
        EXPECT_FALSE(host.busyCalls.back());
        ASSERT_FALSE(host.counts.empty());
        EXPECT_EQ(host.counts.back(), fixture.Settings().CopyNumber);
        EXPECT_DOUBLE_EQ(bar.Position(), 0.0);
        EXPECT_TRUE(CacheFiles().empty()) << "the cache file stayed";
    }

    TempFolder tempFolder_;
    ScopedEnvironment tmp_;
    RecordingPrinterFixture fixture;
    std::unique_ptr<PrinterDevice> printer;
    CScanArea area;
    CProgressBar bar;
    RecordingHost host;
    ScriptedScanner::Log log;
    std::unique_ptr<CopyJob> job;
    int prompts = 0;
    bool promptAnswer = true;
    DocumentPromptHook previousPrompt_;
};

TEST(NearestResolution, PicksTheClosestListedValueTheEarlierOnATie)
{
    struct Case {
        std::vector<int> list;
        int wanted;
        int expected;
    };
    // In the tie, 150 is 50 away from both 100 and 200, so the first in the list wins in either
    // order. An empty list gives back the wanted value itself.
    const Case cases[] = {
        { { 75, 150, 300, 600 }, 360, 300 },
        { { 100, 400, 600 }, 360, 400 },
        { { 100, 200 }, 150, 100 },
        { { 200, 100 }, 150, 200 },
        { {}, 150, 150 },
        { { 600 }, 150, 600 },
    };
    for (const Case& c : cases) {
        std::vector<IntPair> list;
        for (int v : c.list) list.push_back(IntPair(v, v + 1)); // only First counts
        EXPECT_EQ(NearestResolution(list, IntPair(c.wanted)), IntPair(c.expected)) << c.wanted;
    }
}

TEST(CopyScannerHandle, SetsTheListedResolutionOrHalfOfIt)
{
    ScriptedScanner::Log log;
    CopyScannerHandle handle(std::make_unique<ScriptedScanner>(
        PatternScanner::Script {}, std::vector { IntPair(300), IntPair(600) }, 0, 0, false, log));
    handle.SetResolutionOrHalf(IntPair(600));
    EXPECT_FALSE(handle.IsHalfResolution());
    // 720 is not in the list, so half of it is set, although 360 is not listed either, and the
    // handle remembers the halving.
    handle.SetResolutionOrHalf(IntPair(720));
    EXPECT_TRUE(handle.IsHalfResolution());
    EXPECT_EQ(log.resolutionsSet, (std::vector { IntPair(600), IntPair(360) }));
}

TEST_F(CopyJobTest, ScansAtHalfThePrinterResolutionButNeverBelow240)
{
    struct Case {
        const char* what;
        int printerDpi;
        std::vector<IntPair> list;
        int expected;
    };
    // Half of 720 is 360, which lies 40 from 400 and 60 from 300, so 400 is taken. Half of 300 is
    // 150, which is listed, but the lower bound raises it to 240 whether the list holds that value
    // or not.
    const Case cases[] = {
        { "720 dpi asks the nearest to 360", 720, { IntPair(150), IntPair(300), IntPair(400), IntPair(600) }, 400 },
        { "300 dpi asks 150, then 240", 300, { IntPair(75), IntPair(150), IntPair(600) }, 240 },
        { "an empty list at 720", 720, {}, 360 },
        { "an empty list at 300", 300, {}, 240 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log = {};
        host.counts.clear();
        RunCopy(c.printerDpi, { .resolutions = c.list });
        EXPECT_EQ(area.GetResolution(), c.expected);
        ASSERT_FALSE(log.resolutionsSet.empty());
        EXPECT_EQ(log.resolutionsSet.back(), IntPair(c.expected)) << "the scan's own resolution";
        EXPECT_EQ(log.scans, 1);
        EXPECT_EQ(fixture.errorBoxes, 0);
        // The scanned rows printed at printer dpi over scan dpi.
        int printed = 0;
        for (const auto& draw : fixture.Spooler().draws) printed += draw.height;
        // At 720 over 400 the 24 rows make 43.2 pixels, which whole pixels cannot match, hence the
        // tolerance of one.
        EXPECT_NEAR(printed, 24.0 * c.printerDpi / c.expected, 1.0);
        fixture.Spooler().draws.clear();
    }
}

TEST_F(CopyJobTest, TheDocumentPromptAsksAgainAfterOkAndCancelPrintsNothing)
{
    RunCopy(300, { .emptyAnswers = 2 });
    EXPECT_EQ(prompts, 2);
    EXPECT_EQ(log.scans, 1);
    EXPECT_EQ(fixture.Spooler().Count("StartDoc Copiva Print"), 1);
    ExpectRestored();

    prompts = 0;
    log = {};
    promptAnswer = false;
    // A refused prompt must end the whole job, all three copies: one question although the bed
    // would stay empty for five, and no scan.
    RunCopy(300, { .emptyAnswers = 5 }, 3);
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(log.scans, 0);
    EXPECT_EQ(fixture.Spooler().Count("StartDoc Copiva Print"), 1) << "no second print job";
    EXPECT_EQ(fixture.errorBoxes, 0);
    ExpectRestored();
}

TEST_F(CopyJobTest, ThreeCopiesAreOneScanThreePagesAndACountdown)
{
    RunCopy(300, {}, 3);
    EXPECT_EQ(log.scans, 1);
    EXPECT_EQ(fixture.Spooler().pages, 3);
    EXPECT_EQ(host.counts, (std::vector { 3, 2, 1, 3 })) << "the copies not yet finished, then the stored count";
    // The first page is printed from the scan and the others from the cache, so equal pixels show
    // that the cache holds what was printed.
    const QImage first = StackedRows(fixture.Spooler().DrawsOnPage(1));
    for (int page = 2; page <= 3; ++page) EXPECT_EQ(StackedRows(fixture.Spooler().DrawsOnPage(page)), first) << page;
    EXPECT_EQ(fixture.errorBoxes, 0);
    ExpectRestored();
}

TEST_F(CopyJobTest, ACancelOrAFailureEndsTheJobAndLeavesNoCache)
{
    struct Case {
        const char* what;
        bool cancel;
        int copies;
        // The error boxes, by the reason each was shown with: the failure's own text.
        std::vector<std::string> reasons;
    };
    const std::vector<std::string> silent, stopped { "the scanner stopped" };
    for (const Case& c :
         { Case { "cancel of one copy", true, 1, silent }, Case { "cancel of three", true, 3, silent },
           Case { "failure of one copy", false, 1, stopped }, Case { "failure of three", false, 3, stopped } }) {
        SCOPED_TRACE(c.what);
        fixture.errorBoxes = 0;
        fixture.ClearErrorReasons();
        fixture.Spooler().log.clear();
        host.counts.clear();
        // The second of three strips fails, so the document has already been started when the job
        // ends and has to be aborted.
        RunCopy(300, { .failInStrip = 2, .cancel = c.cancel }, c.copies);
        EXPECT_EQ(fixture.errorBoxes, static_cast<int>(c.reasons.size()));
        EXPECT_EQ(fixture.ErrorReasons(), c.reasons);
        EXPECT_EQ(fixture.Spooler().Count("AbortDoc"), 1) << "the document was abandoned";
        ExpectRestored();
        // The abort flag does not belong to one job, so it is cleared before the next case starts
        // its own.
        PrintJob::ClearAbortFlag();
    }
}

TEST_F(CopyJobTest, EveryCopyOnThePhotoPaperStartsOnItsPrintableCorner)
{
    fixture.Spooler().geometry.dpiX = fixture.Spooler().geometry.dpiY = 300;
    printer = std::make_unique<PrinterDevice>();
    const auto papers = printer->BuildPaperList();
    ASSERT_TRUE(papers);
    PaperIndex photo;
    for (const PaperIndex& paper : *papers)
        if (paper.GetName() == kPhotoPaperName) photo = paper;
    // If the loop found no such paper, photo would still be the default one and the rest of the
    // test would prove nothing.
    ASSERT_EQ(photo.GetName(), kPhotoPaperName);
    ASSERT_TRUE(printer->SetPaper(photo));
    printer->SetImageRect({ 0.25, 0.5, 2.25, 2.5 });
    DoubleRect image, sheet;
    // The expected corner is worked out from the rectangles the printer reports, not from the
    // values passed to SetImageRect.
    printer->GetImageRect(image);
    printer->GetPaperRect(sheet);
    // RunCopy would make a new PrinterDevice and lose the paper and the image rectangle just set,
    // so its steps are done by hand.
    Configure();
    fixture.Settings().CopyNumber = 2;
    MakeJob({});
    job->Start();
    job->Wait();
    ASSERT_EQ(fixture.Spooler().pages, 2);
    for (int page = 1; page <= 2; ++page) {
        const auto draws = fixture.Spooler().DrawsOnPage(page);
        ASSERT_FALSE(draws.empty());
        EXPECT_EQ(draws.front().x, int(300 * (image.left + 0.08))) << page;
        EXPECT_EQ(draws.front().y, int(300 * (image.top + sheet.top + 0.12))) << page;
    }
}

TEST_F(CopyJobTest, ASecondStartDuringAJobStartsNothing)
{
    // The driver scanner's job runs on a worker: the window is disabled and the
    // job busy before Start returns, so a click queued meanwhile finds it busy.
    platform::SetVersionPlatformIdForTesting(platform::PlatformWindowsNT);
    fixture.Spooler().geometry.dpiX = fixture.Spooler().geometry.dpiY = 300;
    printer = std::make_unique<PrinterDevice>();
    Configure();
    // A hundred strips of four rows make the job long, so that the second Start comes while it is
    // still running.
    MakeJob({ .script = { .width = 40, .height = 400, .stripRows = 4 } });
    job->Start();
    EXPECT_TRUE(job->IsBusy());
    {
        // The worker may report the end of the job at any moment, so the list is read under the
        // lock, and only its first entry is checked because later calls do not change it.
        const std::lock_guard lock(host.mutex);
        ASSERT_FALSE(host.busyCalls.empty());
        EXPECT_TRUE(host.busyCalls.front());
    }
    job->Start();
    job->PreviewDone();
    job->Wait();
    EXPECT_EQ(log.opened, 1);
    EXPECT_EQ(log.scans, 1);
    EXPECT_EQ(fixture.Spooler().pages, 1);
    ExpectRestored();
    // The worker has ended after Wait, so the list can be read without the lock. A single pair
    // shows that the second Start did not touch the window.
    EXPECT_EQ(host.busyCalls, (std::vector { true, false }));
}

TEST_F(CopyJobTest, WithAutoCropAndNoPreviewAPrescanFindsTheDocumentFirst)
{
    host.autoCrop = true;
    // A white bed with a dark document in its middle.
    ScannerPlan plan;
    plan.script = { .width = 100, .height = 120, .stripRows = 10 };
    plan.script.pixel = [](int x, int y) {
        return x >= 20 && x < 70 && y >= 30 && y < 90 ? RgbPixel(40, 60, 200) : RgbPixel(255, 255, 255);
    };
    RunCopy(300, plan);
    ASSERT_EQ(host.prescanCrops.size(), 1u);
    EXPECT_EQ(log.scans, 2);
    EXPECT_EQ(log.draftModes, (std::vector { true, false }));
    const DoubleRect found = host.prescanCrops[0];
    // The host gives 50 as the preview resolution, so the document's edges at columns 20 and 70
    // lie at 0.4 and 1.4 inches.
    EXPECT_NEAR(found.left, 20 / 50.0, 0.1);
    EXPECT_NEAR(found.right, 70 / 50.0, 0.1);

    log = {};
    host.prescanCrops.clear();
    // The same job runs a second time with auto crop still on; the preview flag alone must
    // suppress the prescan.
    job->SetPreviewTaken(true);
    job->Start();
    job->Wait();
    EXPECT_TRUE(host.prescanCrops.empty()) << "a preview was taken: its crop holds";
    EXPECT_EQ(log.scans, 1);
}

TEST_F(CopyJobTest, TenCopiesInARowEachWithTheCropGrownByATenth)
{
    fixture.Spooler().geometry.dpiX = fixture.Spooler().geometry.dpiY = 300;
    printer = std::make_unique<PrinterDevice>();
    Configure();
    area.SetZoom(120);
    std::vector<double> widths;
    struct GrowingHost : RecordingHost {
        std::vector<double>* widths = nullptr;
        std::vector<unsigned> zooms;
        void SetCropAtZoom(const DoubleRect& crop, unsigned zoom) override
        {
            widths->push_back(crop.Width());
            zooms.push_back(zoom);
            RecordingHost::SetCropAtZoom(crop, zoom);
        }
    } growing;
    growing.widths = &widths;
    growing.area = &area;
    CopyJob tenTimes(&growing, &area, printer.get(), &bar, [this](const CScanArea&, QObject*) {
        return std::make_unique<ScriptedScanner>(PatternScanner::Script {}, std::vector { IntPair(300) }, 0, 0, false,
                                                 log);
    });
    // No Wait follows and the counts are read at once, so CopyTenTimes must not return before all
    // ten copies are done.
    tenTimes.CopyTenTimes();
    EXPECT_EQ(log.scans, 10);
    EXPECT_EQ(fixture.Spooler().Count("StartDoc Copiva Print"), 10);
    ASSERT_EQ(widths.size(), 10u);
    // The crop starts 2.0 wide, so the widths run from 2.1 to 3.0. Each step adds a fixed 0.1 and
    // not a tenth of the current width, which would end near 5.2.
    for (std::size_t i = 0; i < widths.size(); ++i) EXPECT_NEAR(widths[i], 2.0 + 0.1 * double(i + 1), 0.011) << i;
    // The zoom set before the first copy comes back unchanged with all ten crops; only the crop
    // grows.
    EXPECT_EQ(growing.zooms, std::vector<unsigned>(10, 120u));
    EXPECT_FALSE(tenTimes.IsBusy());
}

}
