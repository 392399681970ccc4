/*
 * Follows a page through the copy cache: WriteScan sends a scan into the stream by way of a
 * BmpStreamSink, FinishWriting reports whether it all arrived, and CopyCacheReader hands it back
 * in strips. Writing and reading share the cache's one stream, so a written page is finished
 * before a reader is made. The reader tests work on strings that are patched or cut short, and the
 * disk tests make real writes fail through /dev/full and a file size limit.
 */
#include "CopyCacheFile.h"

#include "BmpStreamSink.h"
#include "FailingStreams.h"
#include "PatternScanner.h"
#include "platform/TempFile.h"
#include "scanner/ScannerHandle.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sstream>
#include <streambuf>
#include <sys/resource.h>

namespace {

PatternScanner::Script Page(int width, int height) { return { .width = width, .height = height, .stripRows = 100 }; }

// The first copy's side of a tee: the scan goes through a BMP sink into the stream.
void WriteScan(std::ostream& out, const PatternScanner::Script& script)
{
    BmpStreamSink sink(&out);
    ScannerHandle handle(std::make_unique<PatternScanner>(script));
    handle.Scan(sink);
}

std::string CacheBytes(const PatternScanner::Script& script)
{
    std::ostringstream out(std::ios::binary);
    WriteScan(out, script);
    return out.str();
}

bool RowIsPattern(const ScanStrip& strip, int row, int line)
{
    for (int x = 0; x < strip.GetWidth(); ++x)
        if (!(strip.RowPtr(row)[x] == PatternPixel(x, line))) return false;
    return true;
}

TEST(CopyCacheFile, HoldsTheScanForFurtherCopiesInStripsOfTen)
{
    TempFolder folder;
    const auto name = platform::CreateTempFile("lm", folder.Path());
    ASSERT_TRUE(name);
    EXPECT_EQ(name->filename().string().substr(0, 2), "lm");
    {
        CopyCacheFile cache(*name);
        ASSERT_TRUE(cache.IsOpen());
        EXPECT_TRUE(cache.GetFullPath().is_absolute());
        WriteScan(cache.GetStream(), Page(101, 25));
        ASSERT_TRUE(cache.FinishWriting());
        EXPECT_EQ(std::filesystem::file_size(*name), 54u + 304u * 25u);

        // Every further copy reads the same page again.
        for (int copy = 2; copy <= 3; ++copy) {
            SCOPED_TRACE(copy);
            // Nothing but a new reader is made between the copies, so it has to find the headers
            // again in a stream that the last copy read to its end.
            CopyCacheReader reader(cache.GetStream(), 101, 25);
            ASSERT_TRUE(reader.IsGood());
            auto strip = reader.MakeStrip(10);
            std::vector<int> counts;
            std::vector<double> progress;
            int line = 0;
            while (int rows = reader.ReadStrip(*strip)) {
                counts.push_back(rows);
                progress.push_back(reader.Progress());
                // A strip's header carries the rows just read, so the last one says 5, while
                // GetHeader keeps the page's 25.
                EXPECT_EQ(reader.StripHeader(rows).biHeight, rows);
                EXPECT_EQ(reader.StripHeader(rows).biWidth, 101);
                for (int r = 0; r < rows; ++r, ++line) ASSERT_TRUE(RowIsPattern(*strip, r, line)) << "line " << line;
            }
            EXPECT_EQ(counts, (std::vector<int> { 10, 10, 5 }));
            EXPECT_EQ(progress, (std::vector<double> { 0.4, 0.8, 1.0 }));
            EXPECT_TRUE(reader.AtEnd());
            EXPECT_TRUE(reader.IsGood());
            EXPECT_EQ(reader.GetHeader().biHeight, 25);
        }
    }
    // The cache deletes its file when it is destroyed, so this check has to stand outside its
    // scope.
    EXPECT_FALSE(std::filesystem::exists(*name));
}

TEST(CopyCacheFile, StartsEmptyAndIsDeletedAlsoWhenNothingWasWritten)
{
    TempFolder folder;
    const auto name = folder / "lmA1B2.tmp";
    {
        // The unnamed stream closes at the end of this statement, so the old text is in the file
        // before the cache opens and empties it.
        std::ofstream(name) << "left from before";
        CopyCacheFile cache(name);
        EXPECT_EQ(std::filesystem::file_size(name), 0u);
        CopyCacheReader reader(cache.GetStream(), 10, 10);
        EXPECT_EQ(reader.GetStatus(), CopyCacheReader::Status::BadHeader);
    }
    EXPECT_FALSE(std::filesystem::exists(name));
}

TEST(CopyCacheFile, ACacheThatCannotBeOpenedReportsItInsteadOfHoldingAPage)
{
    TempFolder folder;
    // The folder "missing" does not exist, so opening fails. Writing, finishing and reading must
    // still be possible to call, and the last two must report the failure.
    CopyCacheFile cache(folder / "missing" / "lm0001.tmp");
    EXPECT_FALSE(cache.IsOpen());
    WriteScan(cache.GetStream(), Page(6, 12));
    EXPECT_FALSE(cache.FinishWriting());
    CopyCacheReader reader(cache.GetStream(), 6, 12);
    EXPECT_FALSE(reader.IsGood());
}

// The cache's headers claiming 0x7FFFFFFF x 0x7FFFFFFF pixels.
std::string Largest(std::string bytes)
{
    // Width and height stand at offsets 18 and 22, lowest byte first, so FF FF FF 7F reads as
    // 0x7FFFFFFF.
    for (const std::size_t at : { 18u, 22u }) {
        bytes[at] = bytes[at + 1] = bytes[at + 2] = char(0xFF);
        bytes[at + 3] = char(0x7F);
    }
    return bytes;
}

TEST(CopyCacheReader, ABadCacheHandsOutNoRows)
{
    using Status = CopyCacheReader::Status;
    const std::string good = CacheBytes(Page(6, 12)); // stride 20
    auto patched = [&](std::size_t offset, std::uint8_t value) {
        std::string bytes = good;
        bytes[offset] = static_cast<char>(value);
        return bytes;
    };
    struct Case {
        const char* what;
        std::string bytes;
        int width, height;
        Status status;
    };
    // The good cache is 54 + 20 x 12 = 294 bytes, or 0x126, so clearing the byte at offset 2 makes
    // the header claim 256. Headers that contradict the request or themselves give BadHeader;
    // sound headers with too few row bytes behind them give Truncated.
    const Case cases[] = {
        { "the scan it was made of", good, 6, 12, Status::Good },
        { "another width", good, 7, 12, Status::BadHeader },
        { "another height", good, 6, 11, Status::BadHeader },
        { "no bitmap", patched(0, 'X'), 6, 12, Status::BadHeader },
        { "8 bits", patched(28, 8), 6, 12, Status::BadHeader },
        { "pixels elsewhere", patched(10, 60), 6, 12, Status::BadHeader },
        { "file size wrong", patched(2, 0), 6, 12, Status::BadHeader },
        { "compressed", patched(30, 1), 6, 12, Status::BadHeader },
        { "headers only", good.substr(0, 54), 6, 12, Status::Truncated },
        { "last row short", good.substr(0, good.size() - 1), 6, 12, Status::Truncated },
        { "half a header", good.substr(0, 30), 6, 12, Status::BadHeader },
        { "nothing", "", 6, 12, Status::BadHeader },
        { "an empty scan", good, 0, 0, Status::BadHeader },
        { "a header of the largest image", Largest(good), 0x7FFFFFFF, 0x7FFFFFFF, Status::BadHeader },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream in(c.bytes, std::ios::binary);
        CopyCacheReader reader(in, c.width, c.height);
        EXPECT_EQ(reader.GetStatus(), c.status);
        auto strip = reader.MakeStrip(10);
        int rows = 0;
        // The bound makes a reader that keeps returning rows fail the count below instead of
        // hanging the test.
        for (int guard = 0; guard < 100; ++guard) {
            const int read = reader.ReadStrip(*strip);
            if (read == 0) break;
            rows += read;
        }
        EXPECT_EQ(rows, c.status == Status::Good ? 12 : 0);
        // The call that returned 0 must also have emptied the strip, so that no rows of an earlier
        // read could be printed again.
        EXPECT_EQ(strip->LineCount(), 0);
    }
}

TEST(CopyCacheReader, AReadErrorEndsTheCopyWithoutSpinning)
{
    const std::string bytes = CacheBytes(Page(6, 30));
    // The device fails after 15 of the 30 rows, halfway through the second strip. The first ten
    // rows come out, and the five whole rows before the error are not handed out.
    FailingDevice device(bytes, 54 + 20 * 15);
    std::istream in(&device);
    CopyCacheReader reader(in, 6, 30);
    ASSERT_TRUE(reader.IsGood()); // the device cannot tell its length
    auto strip = reader.MakeStrip(10);
    EXPECT_EQ(reader.ReadStrip(*strip), 10);
    EXPECT_EQ(reader.ReadStrip(*strip), 0);
    EXPECT_EQ(reader.GetStatus(), CopyCacheReader::Status::ReadError);
    EXPECT_EQ(reader.ReadStrip(*strip), 0);
}

TEST(ReadCacheStrip, ReadsWholeRowsOnly)
{
    const std::string rows(20 * 3 + 7, 'x'); // three rows of stride 20 and part of a fourth
    struct Case {
        int maxRows;
        int expected;
    };
    // The limit caps the read, and zero or a negative limit reads nothing. With a limit of ten,
    // the three whole rows count and the seven bytes after them do not.
    for (const Case c : { Case { 10, 3 }, Case { 2, 2 }, Case { 0, 0 }, Case { -1, 0 } }) {
        SCOPED_TRACE(c.maxRows);
        std::istringstream in(rows);
        ScanStrip strip(10, 6, IntPair(0));
        strip.SetFirstLine(4);
        ReadCacheStrip(in, strip, c.maxRows);
        EXPECT_EQ(strip.FirstLine(), 0);
        EXPECT_EQ(strip.LineCount(), c.expected);
    }
    std::istringstream in(rows);
    ScanStrip strip(10, 6, IntPair(0));
    EXPECT_TRUE(ReadCacheStrip(in, strip).eof());
    EXPECT_EQ(strip.LineCount(), 3);
}

TEST(CopyCacheFile, AFullDiskIsDetectedAndTheFileStillGoes)
{
    TempFolder folder;
    // Writes to /dev/full fail for lack of space. The cache gets only a link to it, so its
    // clean-up must remove the link and leave the device alone.
    const auto link = folder / "lmFULL.tmp";
    std::error_code error;
    std::filesystem::create_symlink("/dev/full", link, error);
    if (error || !std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    {
        CopyCacheFile cache(link);
        ASSERT_TRUE(cache.IsOpen());
        WriteScan(cache.GetStream(), Page(101, 25));
        EXPECT_FALSE(cache.FinishWriting());
    }
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}

// Files may grow to `bytes` only, within this scope: writes past it fail
// as on a full disk (the signal that would end the process is ignored).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        // Only the soft limit is lowered. The hard one stays as it was, so an unprivileged process
        // may raise the soft one again in the destructor.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The limit is lifted before the old handler returns, so no write can meet the limit while
        // the signal could end the process.
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_ {};
    void (*oldHandler_)(int) = nullptr;
};

TEST(CopyCacheFile, ADiskThatFillsUpMidPageGivesNoFurtherCopies)
{
    TempFolder folder;
    const auto name = folder / "lmHALF.tmp";
    CopyCacheFile cache(name);
    {
        // Leaves room for the headers and 200 of the 800 rows, at 3000 bytes a row.
        FileSizeLimit limit(54 + 3000 * 200);
        WriteScan(cache.GetStream(), Page(1000, 800));
        EXPECT_FALSE(cache.FinishWriting());
    }
    EXPECT_LT(std::filesystem::file_size(name), 54u + 3000u * 800u);
    // The headers fitted under the limit and still announce 800 rows, so the reader finds the page
    // too short rather than the header bad.
    CopyCacheReader reader(cache.GetStream(), 1000, 800);
    EXPECT_EQ(reader.GetStatus(), CopyCacheReader::Status::Truncated);
    auto strip = reader.MakeStrip(10);
    EXPECT_EQ(reader.ReadStrip(*strip), 0);
}

}
