/*
 * Takes cubes through the text and the binary file format and back, and pins the exact layout of
 * both. Most tests build a cube, save it through a writer into a temporary folder, then load it
 * into a fresh cube and compare header and values. Others write damaged content by hand and check
 * which error code comes back. The two formats answer damage differently: text files separate
 * missing lines from bad values, while the binary cases all give CB_BAD_VALUE. A final mutation
 * loop feeds altered files to both readers.
 */
#include "imaging/CubeFiles.h"

#include "testsupport/MutationLoop.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Binary mode keeps line ends as they are on disk, so the text comparisons see what the writer
// wrote. A file that cannot be opened gives an empty string, which then fails in the caller's
// comparison.
std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

// The span only looks into the local text, so the bytes are copied out before it goes away.
std::vector<std::byte> ReadBytes(const fs::path& path)
{
    auto text = ReadText(path);
    auto bytes = std::as_bytes(std::span(text.data(), text.size()));
    return { bytes.begin(), bytes.end() };
}

// The stream is a temporary that is flushed and closed at the end of the statement, so a reader
// opened right afterwards sees the whole file. An existing file is replaced, which lets the tests
// reuse one name.
void WriteBytes(const fs::path& path, std::span<const std::byte> bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void WriteText(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

// A 9-grid cube of Lab-like values with a full header.
CColorCubeF64 LabCube(int channels = 3)
{
    CColorCubeF64 cube(channels, CubeGridSize { 9 });
    for (int i = 0; i < cube.GetEntryCount(); ++i) {
        // The values are picked to survive both formats. All are multiples of 0.25, so hundredths
        // hold them exactly, and the largest size, 254, becomes 25400 and still fits a signed
        // 16-bit number.
        double v[4] = { i % 101 + 0.25, (i % 240) - 120.5, 120.0 - (i % 200), double(i % 255) };
        // The span hands over only as many of the four values as the cube has channels.
        cube.SetEntryDoubles(i, std::span(v, channels));
    }
    cube.SetDescription("printer 360 dpi, glossy");
    cube.SetVersion(2, 1);
    cube.SetInputSpace(CColorSpace(CS_RGB));
    cube.SetOutputSpace(CColorSpace(CS_LAB));
    const double white[3] = { 95.047, 100.0, 108.883 };
    cube.SetPaperWhite(white);
    cube.SetLightnessRange(3.5, 96.25);
    return cube;
}

// Compares everything the files keep apart from the entries. White and lightness get a tolerance
// of 0.01 because both formats store two decimals: 95.047 comes back as 95.05 from text and as
// 95.04 from binary.
void ExpectSameHeader(const CColorCube& a, const CColorCube& b)
{
    EXPECT_EQ(a.GetDescription(), b.GetDescription());
    EXPECT_EQ(a.GetVersion(), b.GetVersion());
    EXPECT_EQ(a.GetInputSpace().GetType(), b.GetInputSpace().GetType());
    EXPECT_EQ(a.GetOutputSpace().GetType(), b.GetOutputSpace().GetType());
    EXPECT_EQ(a.GetEntryCount(), b.GetEntryCount());
    EXPECT_EQ(a.GetChannels(), b.GetChannels());
    double wa[3], wb[3], a0, a1, b0, b1;
    a.GetPaperWhite(wa);
    b.GetPaperWhite(wb);
    a.GetLightnessRange(&a0, &a1);
    b.GetLightnessRange(&b0, &b1);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(wa[c], wb[c], 0.01);
    EXPECT_NEAR(a0, b0, 0.01);
    EXPECT_NEAR(a1, b1, 0.01);
}

// Compares entry by entry and stops at the first difference, so one fault does not flood the log.
// An ASSERT leaves only this helper; the calling test goes on. Channel counts are not compared
// here, which is why the round trips call ExpectSameHeader first.
void ExpectSameValues(const CColorCube& a, const CColorCube& b, double tolerance)
{
    ASSERT_EQ(a.GetEntryCount(), b.GetEntryCount());
    for (int i = 0; i < a.GetEntryCount(); ++i) {
        double va[4], vb[4];
        ASSERT_EQ(a.GetEntryDoubles(i, va), CB_OK);
        ASSERT_EQ(b.GetEntryDoubles(i, vb), CB_OK);
        for (int c = 0; c < a.GetChannels(); ++c)
            ASSERT_NEAR(va[c], vb[c], tolerance) << "entry " << i << " channel " << c;
    }
}

TEST(CubeTextFile, WritesTheHeaderLinesAndReadsThemBack)
{
    TempFolder folder;
    auto path = folder / "cube.txt";
    auto cube = LabCube();
    CCubeTextWriter writer(path);
    ASSERT_EQ(cube.Save(writer), CB_OK);

    std::istringstream lines(ReadText(path));
    std::string line;
    std::vector<std::string> head;
    // Nine lines cover the six header lines, the entry count, the channel count and the first
    // entry, whose order the reader depends on.
    for (int i = 0; i < 9 && std::getline(lines, line); ++i) head.push_back(line);
    EXPECT_EQ(head,
              (std::vector<std::string> { "//Description printer 360 dpi, glossy", "//Version 2.1", "//Input Coord RGB",
                                          "//Output Coord Lab", "//White Paper 95.05 100.00 108.88",
                                          "//MinMaxL 3.50 96.25", "729", "3", "0.250000 -120.500000 120.000000" }));

    CColorCubeF64 back;
    CCubeTextReader reader(path);
    ASSERT_EQ(back.Load(reader), CB_OK);
    ExpectSameHeader(cube, back);
    // The file holds just the name "Lab", so this range can only come from the colour space type
    // that the reader sets from it.
    EXPECT_EQ(back.GetOutputSpace().GetRange(1), (CColorSpace::Range { -120, 120 }));
    // Entries are written with six decimals, so the tolerance can be far tighter than the one for
    // the header.
    ExpectSameValues(cube, back, 1e-4);
}

TEST(CubeTextFile, DefaultLightnessRangeIsWrittenWithTwoDecimals)
{
    TempFolder folder;
    CColorCubeU8 cube(4, CubeGridSize { 2 });
    CCubeTextWriter writer(folder / "c.txt");
    ASSERT_EQ(cube.Save(writer), CB_OK);
    // The leading line break ties the match to the start of a line. A fresh cube's entries are
    // zero, and byte entries are written without decimals, unlike those of a double cube.
    EXPECT_NE(ReadText(folder / "c.txt").find("\n//MinMaxL 0.00 100.00\n8\n4\n0 0 0 0\n"), std::string::npos);
}

TEST(CubeTextFile, ByteAndFourChannelCubesRoundTrip)
{
    TempFolder folder;
    CColorCubeU8 cube(4, CubeGridSize { 3 });
    for (int i = 0; i < 27; ++i) {
        // Whole numbers from 0 to 255 pass through byte storage and text unchanged, so the
        // comparison below can be exact.
        const double v[4] = { double(i), double(255 - i), double(i * 9 % 256), 128 };
        cube.SetEntryDoubles(i, v);
    }
    CCubeTextWriter writer(folder / "c.txt");
    ASSERT_EQ(cube.Save(writer), CB_OK);
    CColorCubeU8 back;
    CCubeTextReader reader(folder / "c.txt");
    ASSERT_EQ(back.Load(reader), CB_OK);
    EXPECT_EQ(std::vector<std::uint8_t>(back.Values().begin(), back.Values().end()),
              std::vector<std::uint8_t>(cube.Values().begin(), cube.Values().end()));
}

// The smallest complete file, with the irregularities a reader has to accept: an unknown comment,
// a blank line between header lines, a colour space name in the wrong case, and a carriage return
// after the last number.
const char* kSmallCube = "//Description small\n"
                         "//Comment ignored\n"
                         "\n"
                         "//Version 1.2\n"
                         "//Input Coord Lab\n"
                         "//Output Coord lab\n"
                         "//White Paper 96.4 100 82.5\n"
                         "//MinMaxL 0 100\n"
                         "1\n"
                         "3\n"
                         "1 2 3\r\n";

TEST(CubeTextFile, HeaderReadsKeywordsAndIgnoresOtherComments)
{
    TempFolder folder;
    WriteText(folder / "c.txt", kSmallCube);
    CColorCubeF64 cube;
    CCubeTextReader reader(folder / "c.txt");
    ASSERT_EQ(cube.Load(reader), CB_OK);
    EXPECT_EQ(cube.GetDescription(), "small");
    EXPECT_EQ(cube.GetVersion(), 0x0102);
    EXPECT_EQ(cube.GetInputSpace().GetType(), CS_LAB);
    EXPECT_EQ(cube.GetInputSpace().GetChannels(), 3);
    EXPECT_EQ(cube.GetInputSpace().GetRange(0), (CColorSpace::Range { 0, 100 }));
    // The lower-case "lab" is not recognised, but this does not fail the load; the output space
    // just stays unknown.
    EXPECT_EQ(cube.GetOutputSpace().GetType(), CS_UNKNOWN);
    EXPECT_EQ(cube.GetEntryCount(), 1);
    EXPECT_EQ(cube.Values()[2], 3);
}

TEST(CubeTextFile, DamagedFilesAreRefusedWithTheirCode)
{
    // The expected codes follow one rule. CB_INPUT_FILE means a count, a channel number or an
    // entry line is missing or is no readable int; CB_BAD_VALUE means the line was there but its
    // content is not acceptable. So 99999999999 overflows an int and gives the first, while 0 and
    // -8 parse and give the second. 2000000000 fits an int, but the entry lines run out.
    struct Case {
        const char* what;
        std::string text;
        CBErr answer;
    } cases[] = {
        { "version without a dot", "//Version 2\n1\n3\n1 2 3\n", CB_BAD_VALUE },
        { "version beyond a byte", "//Version 300.1\n1\n3\n1 2 3\n", CB_BAD_VALUE },
        { "two paper-white numbers", "//White Paper 1 2\n1\n3\n1 2 3\n", CB_BAD_VALUE },
        { "one lightness number", "//MinMaxL 5\n1\n3\n1 2 3\n", CB_BAD_VALUE },
        { "header only", "//Description x\n", CB_INPUT_FILE },
        { "empty file", "", CB_INPUT_FILE },
        { "count is no number", "many\n3\n1 2 3\n", CB_INPUT_FILE },
        { "channel count missing", "1\n", CB_INPUT_FILE },
        { "count beyond an int", "99999999999\n3\n1 2 3\n", CB_INPUT_FILE },
        { "count of zero", "0\n3\n", CB_BAD_VALUE },
        { "negative count", "-8\n3\n", CB_BAD_VALUE },
        { "five channels", "1\n5\n1 2 3 4 5\n", CB_BAD_VALUE },
        { "more entries than lines", "2000000000\n3\n1 2 3\n", CB_INPUT_FILE },
        { "an entry line with two numbers", "2\n3\n1 2 3\n4 5\n", CB_BAD_VALUE },
        { "an entry with two signs", "1\n3\n--5 1 2\n", CB_BAD_VALUE },
        { "a paper white with two signs", "//White Paper +-5 1 2\n1\n3\n1 2 3\n", CB_BAD_VALUE },
        { "a count with two signs", "+-1\n3\n1 2 3\n", CB_INPUT_FILE },
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(folder / "c.txt", c.text);
        CColorCubeF64 cube;
        CCubeTextReader reader(folder / "c.txt");
        EXPECT_EQ(cube.Load(reader), c.answer);
    }
    CColorCubeF64 cube;
    CCubeTextReader missing(folder / "none.txt");
    EXPECT_EQ(cube.Load(missing), CB_INPUT_FILE);
    // The writer's constructor cannot report the missing parent folder; the error appears when
    // Save opens the file.
    CCubeTextWriter nowhere(folder / "no" / "such" / "c.txt");
    EXPECT_EQ(LabCube().Save(nowhere), CB_OUTPUT_FILE);
}

TEST(CubeTextFile, ProgressRunsFromBeginToEnd)
{
    struct Recorder : CCubeProgress {
        std::vector<int> steps;
        int begins = 0, ends = 0;
        void Begin() override { ++begins; }
        void Step(int percent) override { steps.push_back(percent); }
        void End() override { ++ends; }
    } progress;
    TempFolder folder;
    WriteText(folder / "c.txt", "4\n3\n1 2 3\n1 2 3\n1 2 3\n1 2 3\n");
    CColorCubeF64 cube;
    CCubeTextReader reader(folder / "c.txt");
    ASSERT_EQ(cube.Load(reader, &progress), CB_OK);
    // Each step is the share done before its entry is read, i * 100 / 4, so 100 is never reported.
    // A display has to take End, not Step(100), as the sign of completion.
    EXPECT_EQ(progress.steps, (std::vector<int> { 0, 25, 50, 75 }));
    EXPECT_EQ(progress.begins, 1);
    EXPECT_EQ(progress.ends, 1);
}

TEST(CubeBinaryFile, NineGridFileHasThePartsSizeAndLayout)
{
    TempFolder folder;
    auto cube = LabCube();
    CCubeBinaryWriter writer(folder / "c.bin");
    ASSERT_EQ(cube.Save(writer), CB_OK);
    auto bytes = ReadBytes(folder / "c.bin");
    // The header takes 83 bytes and each value two: 83 + 729 * 3 * 2 = 4457.
    ASSERT_EQ(bytes.size(), 4457u);
    // Numbers of more than one byte are stored low byte first, so the checks below join them as
    // at(i) | at(i + 1) << 8.
    auto at = [&](std::size_t i) { return std::to_integer<int>(bytes[i]); };
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), "printer 360 dpi, glossy");
    // The description has a fixed field of 64 bytes, and its last one stays zero so that the text
    // can be read as a C string, as the line above does.
    EXPECT_EQ(at(63), 0);
    EXPECT_EQ(at(64), 2); // major first
    EXPECT_EQ(at(65), 1);
    EXPECT_EQ(at(66), CS_RGB);
    EXPECT_EQ(at(67), CS_LAB);
    EXPECT_EQ(at(68) | at(69) << 8, 9504); // 95.047 x 100, truncated
    EXPECT_EQ(at(74) | at(75) << 8, 729);
    EXPECT_EQ(at(78), 3);
    // The lightness range is kept in hundredths, like the white: 3.5 becomes 350 and 96.25 becomes
    // 9625.
    EXPECT_EQ(at(79) | at(80) << 8, 350);
    EXPECT_EQ(at(81) | at(82) << 8, 9625);
    // Values start at byte 83, so 85 is the second channel of entry 0. The two bytes join to a
    // positive int, and the cast to 16 bits brings the sign back.
    EXPECT_EQ(std::int16_t(at(85) | at(86) << 8), -12050); // entry 0, a = -120.5
}

TEST(CubeBinaryFile, RoundTripsKeepHeaderAndEveryChannel)
{
    TempFolder folder;
    for (int channels : { 3, 4 }) {
        SCOPED_TRACE(channels);
        auto cube = LabCube(channels);
        CCubeBinaryWriter writer(folder / "c.bin");
        ASSERT_EQ(cube.Save(writer), CB_OK);
        EXPECT_EQ(fs::file_size(folder / "c.bin"), 83u + 2u * 729 * channels);
        CColorCubeF64 back;
        CCubeBinaryReader reader(folder / "c.bin");
        ASSERT_EQ(back.Load(reader), CB_OK);
        ExpectSameHeader(cube, back);
        ExpectSameValues(cube, back, 0.01);
    }
}

TEST(CubeBinaryFile, ByteCubeLoadsItsValues)
{
    TempFolder folder;
    CColorCubeU8 cube(3, CubeGridSize { 3 });
    for (int i = 0; i < 27; ++i) {
        // Byte storage drops fractions, so a value that came back even slightly under 200 would
        // show up as 199. The exact comparison guards against that; the largest value, 255, is
        // stored as 25500 and fits 16 bits.
        const double v[3] = { double(i * 9), 200, 255 };
        cube.SetEntryDoubles(i, v);
    }
    CCubeBinaryWriter writer(folder / "c.bin");
    ASSERT_EQ(cube.Save(writer), CB_OK);
    CColorCubeU8 back;
    CCubeBinaryReader reader(folder / "c.bin");
    ASSERT_EQ(back.Load(reader), CB_OK);
    EXPECT_EQ(std::vector<std::uint8_t>(back.Values().begin(), back.Values().end()),
              std::vector<std::uint8_t>(cube.Values().begin(), cube.Values().end()));
}

TEST(CubeBinaryFile, DamagedHeadersAreRefusedBeforeAllocating)
{
    TempFolder folder;
    CCubeBinaryWriter writer(folder / "good.bin");
    ASSERT_EQ(LabCube().Save(writer), CB_OK);
    const auto good = ReadBytes(folder / "good.bin");

    // Returns a copy of the good file with some bytes replaced from the given offset on, so each
    // case differs from a loadable file in one field only.
    auto withField = [&](std::size_t at, std::initializer_list<int> values) {
        auto bytes = good;
        for (int v : values) bytes[at++] = std::byte(v);
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<std::byte> bytes;
    } cases[] = {
        { "no entries", withField(74, { 0, 0, 0, 0 }) },
        { "negative count", withField(74, { 0xFF, 0xFF, 0xFF, 0xFF }) },
        { "count beyond the file", withField(74, { 0x00, 0x00, 0x00, 0x40 }) },
        { "one entry more than the file holds", withField(74, { 0xDA, 0x02 }) },
        { "no channels", withField(78, { 0 }) },
        { "200 channels", withField(78, { 200 }) },
        { "header cut short", std::vector<std::byte>(good.begin(), good.begin() + 80) },
        { "last value cut short", std::vector<std::byte>(good.begin(), good.end() - 1) },
        { "empty file", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(folder / "bad.bin", c.bytes);
        CColorCubeF64 cube;
        CCubeBinaryReader reader(folder / "bad.bin");
        EXPECT_EQ(cube.Load(reader), CB_BAD_VALUE);
    }
    CColorCubeF64 empty;
    CCubeBinaryWriter emptyWriter(folder / "empty.bin");
    // A cube that was never allocated is refused on writing as well, so Save does not report
    // success for a file that could not be loaded again.
    EXPECT_EQ(empty.Save(emptyWriter), CB_BAD_VALUE);
}

TEST(CubeBinaryFile, ValuesBeyondSixteenBitsAreClampedNotWrapped)
{
    TempFolder folder;
    CColorCubeF64 cube(3, CubeGridSize { 1 });
    // In hundredths 400 is 40000, above the 16-bit limit of 32767, so it is stored as that limit
    // and reads back as 327.67. Wrapping would have turned it into -255.36. The lower limit is one
    // step further out, at -327.68.
    const double v[3] = { 400, -400, 327.67 };
    cube.SetEntryDoubles(0, v);
    CCubeBinaryWriter writer(folder / "c.bin");
    ASSERT_EQ(cube.Save(writer), CB_OK);
    CColorCubeF64 back;
    CCubeBinaryReader reader(folder / "c.bin");
    ASSERT_EQ(back.Load(reader), CB_OK);
    EXPECT_DOUBLE_EQ(back.Values()[0], 327.67);
    EXPECT_DOUBLE_EQ(back.Values()[1], -327.68);
    EXPECT_DOUBLE_EQ(back.Values()[2], 327.67);
}

TEST(CubeFilesFuzz, ReadersSurviveDamagedFiles)
{
    TempFolder folder;
    std::vector<std::vector<std::byte>> binarySeeds, textSeeds;
    for (int channels : { 3, 4 }) {
        CColorCubeF64 cube(channels, CubeGridSize { 3 });
        // At 70 characters the text is longer than the binary description field of 64 bytes, so
        // the seeds also cover a description that has to be shortened.
        cube.SetDescription(std::string(70, 'd'));
        CCubeBinaryWriter binary(folder / "seed.bin");
        ASSERT_EQ(cube.Save(binary), CB_OK);
        binarySeeds.push_back(ReadBytes(folder / "seed.bin"));
        CCubeTextWriter text(folder / "seed.txt");
        ASSERT_EQ(cube.Save(text), CB_OK);
        textSeeds.push_back(ReadBytes(folder / "seed.txt"));
    }
    auto path = folder / "fuzz";
    RunMutationLoop(binarySeeds, 3000, [&](const std::vector<std::byte>& data) {
        WriteBytes(path, data);
        CColorCubeF64 doubles;
        CColorCubeU8 bytes;
        CCubeBinaryReader reader(path);
        if (doubles.Load(reader) == CB_OK) {
            // A file that loads must really contain what its header claims: 83 bytes plus two for
            // each value. The sum is done in size_t so that large damaged counts cannot overflow
            // an int.
            EXPECT_LE(std::size_t(doubles.GetEntryCount()) * doubles.GetChannels() * 2 + 83, data.size());
        }
        // The result is ignored, since a damaged file may load or fail; what counts is that the
        // call returns. Loading twice through one reader also shows that it can be opened again
        // after Close.
        bytes.Load(reader);
    });
    RunMutationLoop(textSeeds, 2000, [&](const std::vector<std::byte>& data) {
        WriteBytes(path, data);
        CColorCubeF64 doubles;
        CColorCubeU8 bytes;
        CCubeTextReader reader(path);
        doubles.Load(reader);
        bytes.Load(reader);
    });
}

}
