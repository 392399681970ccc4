// Copies as START makes them with the scanners people own, played by SANE's
// test backend through the build's source manager: one that jams or reports
// an open cover, a hand-held one, a three-pass one, one whose feeder runs
// empty. Each runs in a process of its own (SANE reads test.conf once).

#include "CopyJob.h"

#include "ScannerKind.h"
#include "SinkTestSupport.h"
#include "TwainSources.h"

#include "CacheFiles.h"
#include "DocumentPrompt.h"
#include "ProgressBar.h"
#include "imaging/ColorChain.h"
#include "imaging/PrintJob.h"
#include "imaging/ScanArea.h"
#include "scanner/ScannerExceptions.h"
#include "scanner/TwainScanner.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempFolder.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kColourPattern = "test-picture \"Color pattern\"\n";

// The window's side of a job: no automatic crop, nothing else to do.
class QuietHost : public CopyJobHost {
public:
    QWidget* JobWindow() override { return nullptr; }
    void SetJobBusy(bool) override { }
    void ShowCopyCount(int) override { }
    bool IsAutoCrop() override { return false; }
    int GetPreviewResolution() override { return 50; }
    void PrescanCropFound(const DoubleRect&) override { }
    void SetCropAtZoom(const DoubleRect&, unsigned) override { }
};

// The recording printer at 300 dpi (so the copies scan at 240 dpi), the
// build's source manager in the job's Windows folder, a temporary folder for
// the cache, and the document prompt answered by the test.
class ScannerKindsCopy : public ::testing::Test {
protected:
    ScannerKindsCopy() : tmp_("TMPDIR", tempFolder_.Path().c_str()) { }

    void SetUp() override
    {
        const char* build = std::getenv("COPIVA_BUILD_PROGRAM_DIR");
        const fs::path manager = fs::path(build ? build : "") / "windows/TWAIN_32.DLL";
        if (!build || !fs::exists(manager)) GTEST_SKIP() << "the build's source manager is not there";
        fs::copy_file(manager, fs::path(std::getenv("COPIVA_WINDOWS_DIR")) / "TWAIN_32.DLL");
        previousPrompt_ = SetDocumentPromptTextHookForTesting([this](QWidget*, std::string_view text) {
            prompts.emplace_back(text);
            return promptAnswer;
        });
    }

    void TearDown() override
    {
        SetDocumentPromptTextHookForTesting(previousPrompt_);
        PrintJob::ClearAbortFlag();
    }

    // One press of START with the test device as the scan area's source.
    void Copy(int copies)
    {
        fixture.Settings().CopyNumber = std::int16_t(copies);
        PrinterDevice printer;
        CScanArea area("", TwainSourceContaining("frontend-tester"));
        ASSERT_TRUE(area.UsesTwain());
        area.SetCropRect({ 0.0, 0.0, 1.0, 1.0 });
        CProgressBar bar;
        CopyJob job(&host_, &area, &printer, &bar);
        job.Start();
        job.Wait();
        EXPECT_FALSE(job.IsBusy());
        EXPECT_TRUE(CopyCacheFilesIn(tempFolder_.Path()).empty()) << "the cache file stayed";
    }

    // What scanimage scans of the test device at `dpi`, as red, green, blue rows.
    QImage Scanimage(int dpi)
    {
        const QString scanimage = QStandardPaths::findExecutable(QStringLiteral("scanimage"));
        const fs::path output = tempFolder_ / "scanimage.ppm";
        QProcess process;
        process.setStandardOutputFile(QString::fromStdString(output.string()));
        process.start(scanimage,
                      { QStringLiteral("-d"), QStringLiteral("test:0"), QStringLiteral("--mode"),
                        QStringLiteral("Color"), QStringLiteral("--depth"), QStringLiteral("8"),
                        QStringLiteral("--resolution"), QString::number(dpi), QStringLiteral("--format=pnm") });
        if (!process.waitForFinished(60000) || process.exitCode() != 0) return {};
        return QImage(QString::fromStdString(output.string())).convertToFormat(QImage::Format_RGB888);
    }

    TempFolder tempFolder_;
    ScopedEnvironment tmp_;
    RecordingPrinterFixture fixture;
    QuietHost host_;
    std::vector<std::string> prompts;
    bool promptAnswer = true;
    DocumentPromptTextHook previousPrompt_;
};

struct ReadFailure {
    const char* status;
    const char* words;
};

void PrintTo(const ReadFailure& failure, std::ostream* out) { *out << failure.status; }

class ScannerKindsCopyFailure : public ScannerKindsCopy, public ::testing::WithParamInterface<ReadFailure> { };

// The box's details carry the scanner's own words, as SANE gives them; the
// page is abandoned and no cache file stays.
TEST_P(ScannerKindsCopyFailure, ShowsTheScannersWordsInTheBox)
{
    COPIVA_RUN_AS_SCANNER_KIND(std::string("read-status-code \"") + GetParam().status + "\"\n");
    for (const int copies : { 1, 3 }) {
        SCOPED_TRACE(copies);
        fixture.ClearErrorReasons();
        fixture.Spooler().log.clear();
        Copy(copies);
        EXPECT_EQ(
            fixture.ErrorReasons(),
            std::vector<std::string> { std::string("can not receive data from the scanner: ") + GetParam().words });
        EXPECT_EQ(fixture.Spooler().Count("AbortDoc"), 1) << "the document was abandoned";
        EXPECT_TRUE(prompts.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Statuses, ScannerKindsCopyFailure,
                         ::testing::Values(ReadFailure { "SANE_STATUS_JAMMED", "Document feeder jammed" },
                                           ReadFailure { "SANE_STATUS_COVER_OPEN", "Scanner cover is open" },
                                           ReadFailure { "SANE_STATUS_NO_DOCS", "Document feeder out of documents" },
                                           ReadFailure { "SANE_STATUS_IO_ERROR", "Error during device I/O" }));

// A hand-held scanner's page, of a length known only at its end, is printed
// whole, on the first copy and on the ones from the cache.
TEST_F(ScannerKindsCopy, AHandHeldScanIsPrintedWhole)
{
    if (QStandardPaths::findExecutable(QStringLiteral("scanimage")).isEmpty())
        GTEST_SKIP() << "scanimage is not installed";
    COPIVA_RUN_AS_SCANNER_KIND(std::string("hand-scanner true\n") + kColourPattern);
    const QImage scanned = Scanimage(240);
    ASSERT_FALSE(scanned.isNull());
    // 11 x 17 cm at 240 dpi.
    ASSERT_EQ(scanned.width(), 1039);
    ASSERT_EQ(scanned.height(), 1606);
    Copy(2);
    EXPECT_TRUE(fixture.ErrorReasons().empty()) << fixture.ErrorReasons().front();
    ASSERT_EQ(fixture.Spooler().pages, 2);
    const auto chain = BuildCopyColorChain(fixture.Settings(), {}, {}, 0);
    for (int page = 1; page <= 2; ++page) {
        SCOPED_TRACE(page);
        const QImage printed = StackedRows(fixture.Spooler().DrawsOnPage(page));
        ASSERT_EQ(printed.width(), scanned.width());
        ASSERT_EQ(printed.height(), scanned.height());
        int wrong = 0;
        for (int y = 0; y < scanned.height(); ++y) {
            std::vector<RgbPixel> row(std::size_t(scanned.width()) + 2);
            const uchar* rgb = scanned.constScanLine(y);
            for (int x = 0; x < scanned.width(); ++x)
                row[std::size_t(x)] = RgbPixel(rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]);
            if (chain) chain->Apply(reinterpret_cast<std::uint8_t*>(row.data()), scanned.width() * 3, 1);
            row.resize(std::size_t(scanned.width()));
            if (!RowEquals(printed, y, row) && ++wrong <= 3) ADD_FAILURE() << "row " << y << " differs";
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(ScannerKindsCopy, AThreePassScannerTellsWhyInTheBox)
{
    COPIVA_RUN_AS_SCANNER_KIND("three-pass true\n");
    Copy(1);
    EXPECT_EQ(fixture.ErrorReasons(),
              std::vector<std::string> { "can not start scanning: El escáner envía los colores uno tras otro, en "
                                         "tres pasadas, y este programa no admite esa forma de escanear." });
    EXPECT_TRUE(fixture.Spooler().draws.empty());
    EXPECT_EQ(fixture.Spooler().Count("AbortDoc"), 1);
}

// The test device's feeder holds ten pages, and pages again at the start
// after the one that found it empty, as when the user reloads it. Another
// program keeps the device open meanwhile, so that its count goes on.
TEST_F(ScannerKindsCopy, AFeederThatRunsEmptyAsksForADocumentThenCopies)
{
    COPIVA_RUN_AS_SCANNER_KIND(std::string("scan-source \"Automatic Document Feeder\"\n") + kColourPattern);
    TwainScanner other(TwainSourceContaining("frontend-tester"), nullptr);
    const auto scanPages = [&other](int pages) {
        for (int page = 0; page < pages; ++page) {
            other.Reset();
            other.SetResolution(IntPair(50, 50));
            other.SetScanArea(ScanRect(0, 0, 0.5, 0.5));
            ScanStrip* strip = other.StartScan();
            ASSERT_NE(strip, nullptr);
            while (!other.ReadStrip()) { }
        }
    };

    // The eleventh page: the prompt says the feeder is empty; Cancel ends the job.
    scanPages(10);
    promptAnswer = false;
    Copy(1);
    EXPECT_EQ(prompts, std::vector<std::string> { std::string(kEmptyFeederPromptText) });
    EXPECT_TRUE(fixture.Spooler().draws.empty());
    EXPECT_TRUE(fixture.ErrorReasons().empty());

    // Once more, and OK after loading the feeder: the copy is printed.
    scanPages(10);
    prompts.clear();
    promptAnswer = true;
    Copy(2);
    EXPECT_EQ(prompts, std::vector<std::string> { std::string(kEmptyFeederPromptText) });
    EXPECT_TRUE(fixture.ErrorReasons().empty());
    // Pages are counted over the documents: the one the empty feeder
    // abandoned had its first page started.
    std::set<int> printed;
    for (const auto& draw : fixture.Spooler().draws) printed.insert(draw.page);
    ASSERT_EQ(printed.size(), 2u);
    const QImage first = StackedRows(fixture.Spooler().DrawsOnPage(*printed.begin()));
    EXPECT_GT(first.height(), 200);
    EXPECT_EQ(StackedRows(fixture.Spooler().DrawsOnPage(*printed.rbegin())), first);
}

}
