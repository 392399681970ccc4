/*
 * Checks the order in which ScannerHandle calls a scanner and a sink, its cached resolution and
 * its ownership, then the Scanner defaults, the exception texts and the BMP headers.
 * ScriptedScanner and RecordingSink append to one shared vector of call names, so its order is the
 * order in which the handle reached them. Each test declares that vector before the objects that
 * record into it, because they hold it by reference. The header tests write a real temporary file
 * and read its bytes back.
 */
#include "scanner/ScannerExceptions.h"
#include "scanner/ScannerHandle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// A scanner that delivers `lines` lines in strips of at most 100 and records
// every call it gets.
class ScriptedScanner : public Scanner {
public:
    ScriptedScanner(int lines, std::vector<std::string>& calls, bool throwOnRead = false)
        : lines_(lines), calls_(calls), throwOnRead_(throwOnRead)
    {
    }

    std::string GetName() override { return "scripted"; }
    std::string GetRomVersion() override { return {}; }
    void GetResolutions(std::vector<IntPair>& list) override { list.push_back(IntPair(300)); }
    void SetResolution(const IntPair&) override { calls_.push_back("SetResolution"); }
    void SetMagnification(double) override { }
    void Reset() override { }
    ScanRect GetMaxScanArea() override { return { 0, 0, 8.5, 11.7 }; }
    void SetScanArea(const ScanRect&) override { }
    void SetDraftMode(bool) override { }
    void GetZoomRange(double*, double*, double*) override { }

    ScanStrip* StartScan() override
    {
        calls_.push_back("StartScan");
        // A negative line count plays a scan that does not start; the handle must then leave the
        // sink alone.
        if (lines_ < 0) return nullptr;
        ScanStrip* strip = NewStrip(100, 8, IntPair(300));
        // Only the area is set here, not the first and end line, so the strip still counts 0 lines
        // when the sink's Begin sees it.
        SetStripArea(IntRect(0, 0, 8, lines_));
        // Rewinding here lets one scanner be scanned repeatedly.
        next_ = 0;
        return strip;
    }

    bool ReadStrip() override
    {
        calls_.push_back("ReadStrip");
        // Thrown after the call is logged, so the log still shows the read that failed.
        if (throwOnRead_) throw ScannerException("Can't read from the scanner");
        // With 250 lines the counts are 100, 100 and 50; the third brings next_ to 250 and answers
        // true. With 100 lines the first read is already the last, so no empty strip follows.
        const int count = std::min(100, lines_ - next_);
        SetStripFirstLine(next_);
        SetStripEndLine(next_ + count);
        next_ += count;
        return next_ >= lines_;
    }

    void AbortScan() override { calls_.push_back("AbortScan"); }

private:
    int lines_;
    int next_ = 0;
    std::vector<std::string>& calls_;
    bool throwOnRead_;
};

// Records what it is given and answers from a script (true once the script runs out).
class RecordingSink : public ScanSink {
public:
    RecordingSink(std::vector<std::string>& calls, bool beginAnswer, std::vector<bool> writeAnswers)
        : calls_(calls), beginAnswer_(beginAnswer), writeAnswers_(std::move(writeAnswers))
    {
    }

    bool Begin(ScanStrip* strip) override
    {
        calls_.push_back("Begin");
        beginArea = strip->GetArea();
        beginLines = strip->LineCount();
        return beginAnswer_;
    }

    bool Write(ScanStrip* strip) override
    {
        calls_.push_back("Write " + std::to_string(strip->FirstLine()) + "+" + std::to_string(strip->LineCount()));
        // Refused writes count too, since the counter moves before the answer is looked up.
        const size_t index = writes++;
        return index < writeAnswers_.size() ? writeAnswers_[index] : true;
    }

    IntRect beginArea;
    // Starts at -1 so that a Begin that saw 0 lines differs from a Begin that was not called.
    int beginLines = -1;
    size_t writes = 0;

private:
    std::vector<std::string>& calls_;
    bool beginAnswer_;
    std::vector<bool> writeAnswers_;
};

// One scripted scan and the exact call log it must leave; an empty writeAnswers accepts every
// strip.
struct ScanCase {
    const char* name;
    int lines;
    bool beginAnswer;
    std::vector<bool> writeAnswers;
    std::vector<std::string> expected;
};

class ScanSequence : public ::testing::TestWithParam<ScanCase> { };

TEST_P(ScanSequence, CallsScannerAndSinkInOrder)
{
    const ScanCase& c = GetParam();
    std::vector<std::string> calls;
    ScannerHandle handle(std::make_unique<ScriptedScanner>(c.lines, calls));
    RecordingSink sink(calls, c.beginAnswer, c.writeAnswers);
    handle.Scan(sink);
    EXPECT_EQ(calls, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    ScannerHandle, ScanSequence,
    ::testing::Values(
        ScanCase { "BeginRefusedReadsNothing", 250, false, {}, { "StartScan", "Begin" } },
        ScanCase { "NoStripMeansNoSinkCall", -1, true, {}, { "StartScan" } },
        ScanCase { "ThreeStripsOf100_100_50",
                   250,
                   true,
                   {},
                   { "StartScan", "Begin", "ReadStrip", "Write 0+100", "ReadStrip", "Write 100+100", "ReadStrip",
                     "Write 200+50" } },
        ScanCase { "WriteRefusedMidScanAbortsOnce",
                   250,
                   true,
                   { false },
                   { "StartScan", "Begin", "ReadStrip", "Write 0+100", "AbortScan" } },
        ScanCase { "WriteRefusedOnSecondStrip",
                   250,
                   true,
                   { true, false },
                   { "StartScan", "Begin", "ReadStrip", "Write 0+100", "ReadStrip", "Write 100+100", "AbortScan" } },
        ScanCase { "WriteRefusedOnLastStripDoesNotAbort",
                   250,
                   true,
                   { true, true, false },
                   { "StartScan", "Begin", "ReadStrip", "Write 0+100", "ReadStrip", "Write 100+100", "ReadStrip",
                     "Write 200+50" } },
        ScanCase { "ExactlyOneStrip", 100, true, {}, { "StartScan", "Begin", "ReadStrip", "Write 0+100" } }),
    [](const auto& info) { return std::string(info.param.name); });

// A sink may size its output from the area in Begin, but there are no rows to take before the
// first ReadStrip.
TEST(ScannerHandle, BeginSeesTheAreaAndNoRows)
{
    std::vector<std::string> calls;
    ScannerHandle handle(std::make_unique<ScriptedScanner>(250, calls));
    RecordingSink sink(calls, false, {});
    handle.Scan(sink);
    EXPECT_EQ(sink.beginArea, IntRect(0, 0, 8, 250));
    EXPECT_EQ(sink.beginLines, 0);
}

TEST(ScannerHandle, ExceptionFromTheScannerPassesThroughWithoutAbort)
{
    std::vector<std::string> calls;
    ScannerHandle handle(std::make_unique<ScriptedScanner>(250, calls, true));
    RecordingSink sink(calls, true, {});
    EXPECT_THROW(handle.Scan(sink), ScannerException);
    EXPECT_EQ(calls, (std::vector<std::string> { "StartScan", "Begin", "ReadStrip" }));
}

// ThrowingSink keeps the base class's Begin, which has to accept the scan for Write to be reached.
// The first of three strips is unfinished business for the scanner, so a log ending in ReadStrip
// shows that the handle did not abort it.
TEST(ScannerHandle, ExceptionFromTheSinkPassesThrough)
{
    struct ThrowingSink : ScanSink {
        bool Write(ScanStrip*) override { throw ScannerCancelException("multiple print cancelled"); }
    } sink;
    std::vector<std::string> calls;
    ScannerHandle handle(std::make_unique<ScriptedScanner>(250, calls));
    EXPECT_THROW(handle.Scan(sink), ScannerCancelException);
    EXPECT_EQ(calls.back(), "ReadStrip");
}

// 150 lines make strips of 100 and 50, hence two writes per scan. The second StartScan replaces
// the strip of the first, and the handle must take the new pointer.
TEST(ScannerHandle, ScansAgainOnTheSameHandle)
{
    std::vector<std::string> calls;
    ScannerHandle handle(std::make_unique<ScriptedScanner>(150, calls));
    RecordingSink first(calls, true, {});
    handle.Scan(first);
    RecordingSink second(calls, true, {});
    handle.Scan(second);
    EXPECT_EQ(first.writes, 2u);
    EXPECT_EQ(second.writes, 2u);
}

TEST(ScannerHandle, ResolutionIsCachedWithoutAskingTheScanner)
{
    std::vector<std::string> calls;
    ScannerHandle handle(std::make_unique<ScriptedScanner>(10, calls));
    EXPECT_EQ(handle.GetResolution(), IntPair(0, 0));
    handle.SetResolution(IntPair(300, 300));
    EXPECT_EQ(handle.GetResolution(), IntPair(300, 300));
    // Neither GetResolution call leaves a trace; the single entry comes from passing the setting
    // on.
    EXPECT_EQ(calls, (std::vector<std::string> { "SetResolution" }));
}

TEST(ScannerHandle, DestroysItsScanner)
{
    struct Tracked : ScriptedScanner {
        Tracked(std::vector<std::string>& calls, bool& gone) : ScriptedScanner(1, calls), gone_(gone) { }
        // The override compiles only because Scanner's destructor is virtual, which deleting
        // through the handle's base pointer relies on.
        ~Tracked() override { gone_ = true; }
        bool& gone_;
    };
    std::vector<std::string> calls;
    bool gone = false;
    {
        // The inner block ends the handle's life before the flag is checked.
        ScannerHandle handle(std::make_unique<Tracked>(calls, gone));
    }
    EXPECT_TRUE(gone);
}

// ScriptedScanner overrides none of the grey and document queries, so the base answers show:
// SetGray(true) is ignored. GetResolutions appends rather than replaces, so 75 is joined by 300
// and the size is 2.
TEST(ScannerDefaults, GreyAndDocumentQueries)
{
    std::vector<std::string> calls;
    ScriptedScanner scanner(1, calls);
    scanner.SetGray(true);
    EXPECT_FALSE(scanner.IsGray());
    EXPECT_TRUE(scanner.IsDocumentLoaded());
    std::vector<IntPair> list { IntPair(75) };
    scanner.GetResolutions(list);
    EXPECT_EQ(list.size(), 2u);
}

TEST(ScannerExceptions, CancelIsAScannerExceptionAndKeepsItsText)
{
    try {
        throw ScannerCancelException("Scan cancelled.");
    } catch (const ScannerException& e) {
        EXPECT_STREQ(e.what(), "Scan cancelled.");
        // Catching by reference keeps the thrown type; a catch by value would slice it and this
        // cast would fail.
        EXPECT_NE(dynamic_cast<const ScannerCancelException*>(&e), nullptr);
    }
    EXPECT_STREQ(LibraryException("/x/HXDRV32C.DLL").what(), "can't open library /x/HXDRV32C.DLL");
    EXPECT_EQ(BidiException("Can't open scanner\r\n").GetMessage(), "Can't open scanner\r\n");
}

// The sizes a header must give for one image: fileSize counts the 54 header bytes and the padded
// rows, and endPosition is where the stream must stand afterwards.
struct BmpCase {
    int width;
    int height;
    std::uint32_t fileSize;
    std::streamoff endPosition;
};

class BmpHeader : public ::testing::TestWithParam<BmpCase> { };

// Joins four bytes, lowest first, whatever the byte order of the machine. Each goes through
// uint8_t because a signed char of 0x80 or more would otherwise spread its sign into the higher
// bytes. The caller keeps at + 3 inside the string.
std::uint32_t ReadU32(const std::string& bytes, size_t at)
{
    return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8
        | std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 | std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
}

TEST_P(BmpHeader, FieldsAndRoomForPixels)
{
    const BmpCase& c = GetParam();
    // The process id keeps test programs running side by side from sharing a file.
    const auto path = std::filesystem::temp_directory_path() / ("bmpheader-" + std::to_string(::getpid()));
    {
        std::ofstream out(path, std::ios::binary);
        WriteBmpHeader(out, c.width, c.height);
        EXPECT_TRUE(out.good());
        EXPECT_EQ(out.tellp(), c.endPosition);
    }
    // The writer has gone out of scope by now, so its buffered bytes are in the file.
    std::ifstream in(path, std::ios::binary);
    // Only the headers are read: the room for pixels was skipped by seeking, and the file need not
    // reach that far.
    std::string bytes(54, '\0');
    in.read(bytes.data(), 54);
    std::filesystem::remove(path);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(ReadU32(bytes, 2), c.fileSize);
    EXPECT_EQ(ReadU32(bytes, 6), 0u);
    EXPECT_EQ(ReadU32(bytes, 10), 54u);
    EXPECT_EQ(ReadU32(bytes, 14), 40u);
    EXPECT_EQ(ReadU32(bytes, 18), std::uint32_t(c.width));
    EXPECT_EQ(ReadU32(bytes, 22), std::uint32_t(c.height));
    // Two 16-bit fields read as one number: the 1 sits in the low half and the 24 in the high
    // half.
    EXPECT_EQ(ReadU32(bytes, 26), 1u | (24u << 16));
    for (size_t at = 30; at < 54; at += 4) EXPECT_EQ(ReadU32(bytes, at), 0u);
}

// Width 5 pads 15 bytes to 16, so two rows take 32 and the file 86. Width 4 needs no padding:
// three rows of 12 take 36, the file 90. Width 1000 gives 3000 and 3054.
INSTANTIATE_TEST_SUITE_P(ScannerHandle, BmpHeader,
                         ::testing::Values(BmpCase { 5, 2, 86, 54 + 32 }, BmpCase { 4, 3, 90, 54 + 36 },
                                           BmpCase { 1000, 1, 3054, 54 + 3000 }));

}
