/*
 * Checks how the data tree's text and binary formats are read and written: lines and numbers
 * first, then the capability, mode name and scanner files built from them, and last the offsets
 * and sizes of binary records. Input is either assembled in the test or loaded from a golden file,
 * and Bytes hands text to the parsers as a byte span. Writer output is compared with a golden file
 * as a whole, and for capability and scanner files it is then parsed again, so writer and reader
 * are held to the same layout. The damaged inputs pin down which lines must be present and which
 * may be absent.
 */
#include "imaging/ProfileDataFormats.h"

#include "DataTreeTestFiles.h"

#include <gtest/gtest.h>

#include <array>
#include <clocale>

using namespace datatree;

namespace {

std::vector<std::string> AllLines(std::string_view text)
{
    TextLines lines(text);
    // Empty lines are kept as empty strings, so the size of the result is the number of ended
    // lines and can be compared with a file's expected line count.
    std::vector<std::string> out;
    while (auto line = lines.Next()) out.emplace_back(*line);
    return out;
}

TEST(TextLinesTest, AcceptsEveryLineEndAndDropsAnUnendedLine)
{
    struct Case {
        std::string_view text;
        std::vector<std::string> lines;
    };
    // CR LF counts as one line end: "a\r\n\r\nb\n" has one empty line between a and b, not three.
    // A 0xFF byte ends the data, so the b before it has no line end and is dropped like any
    // unended line. That literal is split in two because a hex escape takes every hex digit that
    // follows, and the c would become part of it.
    const Case cases[] = {
        { "a\r\nb\r\n", { "a", "b" } },
        { "a\nb\n", { "a", "b" } },
        { "a\rb\r", { "a", "b" } },
        { "a\r\n\r\nb\n", { "a", "", "b" } },
        { "a\rb\nc\r\n", { "a", "b", "c" } },
        { "a\r\nlast", { "a" } },
        { "a\r\nb\xFF"
          "c\r\n",
          { "a" } },
        { "", {} },
    };
    for (const Case& c : cases) EXPECT_EQ(AllLines(c.text), c.lines) << c.text;
}

TEST(TextLinesTest, NumbersFollowTheCRules)
{
    struct Case {
        std::string_view line;
        std::int16_t value;
    };
    // Reading stops at the first character that does not belong to the number, and text with no
    // number gives 0. Values outside 16 bits are clamped, not wrapped: 99999 gives 32767, where
    // keeping the low 16 bits would give -31073. The long negative number does not fit 64 bits
    // either, so the clamp has to survive an overflow in the conversion itself.
    const Case cases[] = {
        { "12", 12 },
        { "  -7x", -7 },
        { "+5", 5 },
        { "abc", 0 },
        { "", 0 },
        { "99999", 32767 },
        { "-99999999999999999999", -32768 },
        { "300 300", 300 },
    };
    for (const Case& c : cases) {
        std::string text = std::string(c.line) + "\r\n";
        TextLines lines(text);
        EXPECT_EQ(ParseShortLine(lines), c.value) << c.line;
    }
    // A missing line is told apart from an unreadable one: "abc" with a line end gives the value
    // 0, while "12" without one gives no value at all.
    TextLines missing("12");
    EXPECT_FALSE(ParseShortLine(missing));
}

TEST(TextLinesTest, DecimalsAreReadInTheCLocaleWhateverTheProcessLocale)
{
    // Copied into a string because a later setlocale call may overwrite the text that the returned
    // pointer refers to.
    std::string old = std::setlocale(LC_NUMERIC, nullptr);
    // Spanish writes a decimal comma, so a conversion that obeyed the process locale would stop at
    // the point and read "8.5" as 8.
    std::setlocale(LC_NUMERIC, "es_ES.UTF-8");
    struct Case {
        std::string_view line;
        double value;
    };
    // "inf" and "nan" must give 0 although the C library's strtod accepts both words; a size in
    // inches has to stay finite.
    const Case cases[]
        = { { "8.5", 8.5 }, { " 11", 11.0 }, { "+2.25in", 2.25 }, { "inf", 0.0 }, { "nan", 0.0 }, { "x", 0.0 } };
    for (const Case& c : cases) {
        std::string text = std::string(c.line) + "\n";
        TextLines lines(text);
        EXPECT_EQ(ParseDoubleLine(lines), c.value) << c.line;
    }
    EXPECT_EQ(FormatInches(8.5), "8.5");
    // The locale belongs to the whole process, so it is put back for the tests that run after this
    // one. The checks above are EXPECT, not ASSERT, so a failed one still reaches this line.
    std::setlocale(LC_NUMERIC, old.c_str());
}

TEST(FormatInchesTest, SixSignificantDigitsWithoutTrailingZeros)
{
    // Six digits are counted from the first significant one, not from the decimal point:
    // 11.69291338 becomes 11.6929, with four decimals.
    const std::pair<double, std::string_view> cases[] = {
        { 8.5, "8.5" }, { 11.0, "11" }, { 8.48, "8.48" }, { 11.69291338, "11.6929" }, { 0.1, "0.1" }, { 14.0, "14" },
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(FormatInches(value), text);
}

TEST(CapsFileTest, WriterMatchesTheGoldenFileAndReadsBackAsVersion2)
{
    std::string written = WriteCapsFile("Tintora Jet 500");
    EXPECT_EQ(written, ReadText(GoldenFile("caps_v2.dat")));
    EXPECT_EQ(AllLines(written).size(), 25u);

    PrinterCaps caps;
    ASSERT_TRUE(ParsePrinterCaps(Bytes(written), caps));
    EXPECT_EQ(caps.GetFormatVersion(), 2);
    EXPECT_EQ(caps.GetName(), "Tintora Jet 500");
    EXPECT_EQ(caps.reservedBeforePaper, 1);
    EXPECT_EQ(caps.standardPaper, 1);
    EXPECT_EQ(caps.reservedAfterPaper, 0);
    EXPECT_EQ(caps.flags[0], 113);
    EXPECT_EQ(caps.flags[3], 4);
    EXPECT_EQ(caps.GetMediaCount(), 0);
    EXPECT_EQ(caps.GetDefaultMedia(), 0);
}

TEST(CapsFileTest, Version2KeepsNoMediaEvenWhenItListsNames)
{
    // After the version mark come the name, three numbers and sixteen flags, then a count of 2,
    // default 1 and the two names. The parse succeeds, yet both count and default are expected to
    // be 0.
    std::string text = "*V2.0*\r\nP\r\n1\r\n1\r\n0\r\n";
    for (int i = 0; i < 16; ++i) text += "0\r\n";
    text += "2\r\n1\r\nA\r\nB\r\n";
    PrinterCaps caps;
    ASSERT_TRUE(ParsePrinterCaps(Bytes(text), caps));
    EXPECT_EQ(caps.GetMediaCount(), 0);
    EXPECT_EQ(caps.GetDefaultMedia(), 0);
}

// Builds a capability file without a version mark, which is what makes the reader take it as
// version 1. The number of name lines is given apart from the declared count, so a case can
// declare 30000 media and supply 8. Names are numbered from 0, so a name tells its own index.
std::string Version1Caps(std::string_view paper, std::string_view count, std::string_view defaultMedia, int names,
                         std::string_view lineEnd = "\r\n")
{
    std::string text = "Tintora Jet 300" + std::string(lineEnd) + "1" + std::string(lineEnd);
    text += std::string(paper) + std::string(lineEnd) + "0" + std::string(lineEnd);
    for (int i = 0; i < 16; ++i) text += "1" + std::string(lineEnd);
    text += std::string(count) + std::string(lineEnd) + std::string(defaultMedia) + std::string(lineEnd);
    for (int i = 0; i < names; ++i) text += "Medio " + std::to_string(i) + std::string(lineEnd);
    return text;
}

TEST(CapsFileTest, Version1CountsDefaultsAndPaperAreKeptInRange)
{
    struct Case {
        std::string_view paper, count, defaultMedia;
        int names;
        int wantPaper, wantCount, wantDefault;
    };
    // The count is held to 0..8, and a declared 30000 parses with 8 name lines, so the limit
    // applies before names are demanded. The default is an index below the count: with 3 media, 2
    // would be the last valid one, and 3, 9 and -1 all fall back to 0. Paper 69 is kept while 70
    // and -2 become 0.
    const Case cases[] = {
        { "9", "3", "1", 3, 9, 3, 1 },   { "9", "12", "2", 12, 9, 8, 2 }, { "9", "30000", "2", 8, 9, 8, 2 },
        { "9", "3", "9", 3, 9, 3, 0 },   { "9", "3", "3", 3, 9, 3, 0 },   { "9", "3", "-1", 3, 9, 3, 0 },
        { "9", "-4", "0", 0, 9, 0, 0 },  { "70", "1", "0", 1, 0, 1, 0 },  { "-2", "1", "0", 1, 0, 1, 0 },
        { "69", "1", "0", 1, 69, 1, 0 },
    };
    for (const Case& c : cases) {
        PrinterCaps caps;
        ASSERT_TRUE(ParsePrinterCaps(Bytes(Version1Caps(c.paper, c.count, c.defaultMedia, c.names)), caps)) << c.count;
        EXPECT_EQ(caps.GetFormatVersion(), 1);
        EXPECT_EQ(caps.standardPaper, c.wantPaper) << c.paper;
        EXPECT_EQ(caps.GetMediaCount(), c.wantCount) << c.count;
        EXPECT_EQ(caps.GetDefaultMedia(), c.wantDefault) << c.defaultMedia;
        // With no media the index would be -1, which turns into a huge unsigned value. Otherwise
        // the last kept name shows that names stay at their own index: a count of 12 cut to 8 ends
        // with "Medio 7".
        if (c.wantCount > 0) {
            EXPECT_EQ(caps.mediaNames[static_cast<std::size_t>(c.wantCount - 1)],
                      "Medio " + std::to_string(c.wantCount - 1));
        }
    }
}

TEST(CapsFileTest, GoldenVersion1FileWithLineFeeds)
{
    PrinterCaps caps;
    ASSERT_TRUE(ParsePrinterCaps(ReadBytes(GoldenFile("caps_v1.dat")), caps));
    EXPECT_EQ(caps.GetName(), "Tintora Jet 300");
    EXPECT_EQ(caps.standardPaper, 9);
    EXPECT_EQ(caps.GetMediaCount(), 3);
    EXPECT_EQ(caps.GetDefaultMedia(), 1);
    EXPECT_EQ(caps.mediaNames[2], "Transparencia");
    // This value follows the names and is optional: the golden file supplies 7, and a file that
    // ends after its names leaves 0.
    EXPECT_EQ(caps.reservedAfterMedia, 7);
}

TEST(CapsFileTest, MissingLinesFailButAMissingFurtherValueDoesNot)
{
    std::string whole = Version1Caps("1", "2", "0", 2);
    PrinterCaps caps;
    EXPECT_TRUE(ParsePrinterCaps(Bytes(whole), caps));
    EXPECT_EQ(caps.reservedAfterMedia, 0);
    // Every cut before the last name line loses a line that must be there.
    std::size_t lastNameStart = whole.rfind("Medio 1");
    // Cut 0 is the empty file. The longest cut leaves "Med" of the last name without a line end,
    // which does not count as a line, so the second of the two declared names is still missing.
    for (std::size_t cut = 0; cut <= lastNameStart + 3; ++cut) {
        PrinterCaps partial;
        EXPECT_FALSE(ParsePrinterCaps(Bytes(std::string_view(whole).substr(0, cut)), partial)) << cut;
    }
}

TEST(ModeNamesTest, GoldenFileRoundTripAndCapacity)
{
    std::vector<std::string> names = { "Normal", "Foto brillante", "Transparencia" };
    EXPECT_EQ(WriteModeNames(names), ReadText(GoldenFile("modes.mod")));
    EXPECT_EQ(ParseModeNames(ReadBytes(GoldenFile("modes.mod"))), names);

    std::string many;
    // Eleven names are offered and the default limit keeps the first eight.
    for (int i = 0; i < 11; ++i) many += "M" + std::to_string(i) + "\n";
    EXPECT_EQ(ParseModeNames(Bytes(many)).size(), 8u);
    // A whole file's last line counts without its line break; the first
    // bytes of a longer file may have cut it, and a 0xFF byte ends the data.
    EXPECT_EQ(ParseModeNames(Bytes("A\r\nB")), std::vector<std::string>({ "A", "B" }));
    // The same bytes lose B here, because the start of a longer file cannot show whether B is a
    // whole name or the beginning of one.
    EXPECT_EQ(ParseModeNames(Bytes("A\r\nB"), 8, TextExtent::FirstBytes), std::vector<std::string>({ "A" }));
    EXPECT_EQ(ParseModeNames(Bytes("A\r\nB\xFF")), std::vector<std::string>({ "A" }));
    EXPECT_EQ(ParseModeNames(Bytes("A\r\n")), std::vector<std::string>({ "A" }));
    // The result is only the text to add, not the new file. An unended last line is closed first,
    // since B followed directly by C would read back as the single name "BC".
    EXPECT_EQ(AppendModeName(Bytes("A\r\nB"), "C"), "\r\nC\r\n");
    EXPECT_EQ(AppendModeName(Bytes("A\r\n"), "C"), "C\r\n");
    EXPECT_EQ(AppendModeName({}, "C"), "C\r\n");
}

TEST(ScannerFileTest, WriterMatchesGoldenFilesForFlatbedAndTwainScanners)
{
    // The identity holds runs of three spaces, which must come back unchanged when the file is
    // parsed below.
    ScannerDescription flatbed { "Kaldo FB 600",
                                 "KALDO   FB600 SCANNER   1.0",
                                 { { 100, 100 }, { 200, 200 }, { 300, 300 }, { 600, 600 } },
                                 8.5,
                                 11.0,
                                 false };
    std::string flatbedText = WriteScannerFile(flatbed);
    EXPECT_EQ(flatbedText, ReadText(GoldenFile("kfb600.dat")));
    // Seven lines plus one per resolution; two more for a TWAIN scanner.
    EXPECT_EQ(AllLines(flatbedText).size(), 11u);

    ScannerDescription twain {
        "Kaldo Twain", "Kaldo TWAIN Source", { { 75, 75 }, { 150, 150 }, { 300, 300 }, { 600, 600 } },
        8.5,           11.69291338,          true
    };
    std::string twainText = WriteScannerFile(twain);
    EXPECT_EQ(twainText, ReadText(GoldenFile("ktwain.dat")));
    EXPECT_EQ(AllLines(twainText).size(), 13u);

    ScannerCapsRecord record;
    ASSERT_TRUE(ParseScannerFile(Bytes(flatbedText), record));
    EXPECT_EQ(record.GetName(), "Kaldo FB 600");
    EXPECT_EQ(record.identity, "KALDO   FB600 SCANNER   1.0");
    // Resolutions go in as pairs and come back as one number each; both halves of every pair here
    // are equal.
    EXPECT_EQ(record.resolutions, std::vector<std::int16_t>({ 100, 200, 300, 600 }));
    EXPECT_EQ(record.GetFirstModeFlag(), 1);
    EXPECT_EQ(record.GetSecondModeFlag(), 1);
    EXPECT_DOUBLE_EQ(record.width, 8.5);
    EXPECT_DOUBLE_EQ(record.height, 11.0);
    EXPECT_FALSE(record.UsesTwain());
    EXPECT_EQ(record.extraTextFlag, 0);

    // The record still holds the flatbed's values, so this parse has to replace them.
    ASSERT_TRUE(ParseScannerFile(Bytes(twainText), record));
    EXPECT_TRUE(record.UsesTwain());
    EXPECT_EQ(record.twainSourceName, "Kaldo TWAIN Source");
    EXPECT_EQ(record.extraTextFlag, 0);
    // The height went in as 11.69291338 but was written with six significant digits, so the round
    // trip gives the rounded value.
    EXPECT_DOUBLE_EQ(record.height, 11.6929);
}

TEST(ScannerFileTest, OptionalTailLinesAndTheirFlags)
{
    // The eight lines that must be present with one resolution: name, identity, count, the
    // resolution, two mode flags, width and height.
    const std::string head = "S\r\nID\r\n1\r\n300\r\n1\r\n0\r\n8.5\r\n11\r\n";
    struct Case {
        std::string tail;
        int extraFlag;
        int twainFlag;
        std::string_view source;
    };
    // The first tail line sets the extra text flag when it is not empty, and the second names the
    // source. An unended source line is dropped and leaves both name and flag unset. In the last
    // case a zero byte follows the source line: the name is still read, but the flag stays 0. That
    // string needs its explicit length of 11, as its constructor would otherwise stop before the
    // zero byte.
    const Case cases[] = {
        { "", 0, 0, "" },
        { "\r\nSource\r\n", 0, 1, "Source" },
        { "notes\r\nSource\r\n", 1, 1, "Source" },
        { "notes\r\n", 1, 0, "" },
        { "\r\nSource", 0, 0, "" },
        { std::string("\r\nSource\r\n\0", 11), 0, 0, "Source" },
    };
    for (const Case& c : cases) {
        ScannerCapsRecord record;
        ASSERT_TRUE(ParseScannerFile(Bytes(head + c.tail), record));
        EXPECT_EQ(record.extraTextFlag, c.extraFlag);
        EXPECT_EQ(record.twainFlag, c.twainFlag);
        EXPECT_EQ(record.twainSourceName, c.source);
    }
}

TEST(ScannerFileTest, DamagedDescriptionsFailOrReadNoResolutions)
{
    const std::string whole = "S\r\nID\r\n2\r\n300\r\n600\r\n1\r\n0\r\n8.5\r\n11\r\n";
    // The longest cut removes the final CR LF and leaves "11" unended. One byte more would keep
    // the CR, which alone ends a line, and the description would be complete.
    for (std::size_t cut = 0; cut < whole.size() - 1; ++cut) {
        ScannerCapsRecord record;
        EXPECT_FALSE(ParseScannerFile(Bytes(std::string_view(whole).substr(0, cut)), record)) << cut;
    }
    ScannerCapsRecord record;
    // A negative count reads no resolution lines, so the next line is already the first mode flag.
    // A count of 30000 with a single resolution runs out of lines and fails.
    ASSERT_TRUE(ParseScannerFile(Bytes("S\r\nID\r\n-5\r\n1\r\n0\r\n8.5\r\n11\r\n"), record));
    EXPECT_TRUE(record.resolutions.empty());
    EXPECT_FALSE(ParseScannerFile(Bytes("S\r\nID\r\n30000\r\n300\r\n"), record));
}

TEST(ProfileRecordTest, GoldenFileHoldsRecordsAtTheirOffsets)
{
    std::vector<std::uint8_t> bytes = ReadBytes(GoldenFile("profiles.dat"));
    ASSERT_EQ(bytes.size(), 3 * kProfileRecordSize);
    // Two records of 2443 bytes precede the third. A record is 256 bytes followed by 9 x 9 x 9
    // nodes of three bytes, with the last index running fastest: node (1, 2, 3) is number 81 + 18
    // + 3 = 102 and starts at 256 + 306 = 562. Node (8, 8, 8) starts at 2440 and ends the record
    // exactly.
    EXPECT_EQ(ProfileRecordOffset(2), 4886u);
    EXPECT_EQ(ProfileNodeOffset(0, 0, 0), 256u);
    EXPECT_EQ(ProfileNodeOffset(8, 8, 8), 256u + 3 * 728);
    EXPECT_EQ(ProfileNodeOffset(1, 2, 3), 256u + 3 * (81 + 18 + 3));
    for (int k = 0; k < 3; ++k) {
        std::size_t start = ProfileRecordOffset(k);
        EXPECT_EQ(bytes[start + 10], (10 + k) & 255);
        // Node bytes in the golden file follow from their distance past the curve and from the
        // record number, so reading a neighbouring node or another record gives a different value.
        std::size_t node = ProfileNodeOffset(1, 2, 3) - kCurveSize;
        EXPECT_EQ(bytes[start + ProfileNodeOffset(1, 2, 3)], (node * 7 + k * 31) & 255);
    }
}

TEST(SettingsRecordTest, SizeComesFromTheHeaderAndMustHoldItsFields)
{
    std::vector<std::uint8_t> golden = ReadBytes(GoldenFile("settings.dm"));
    EXPECT_EQ(SettingsRecordSize(golden), 200u);
    struct Case {
        std::uint16_t size, extra;
        std::size_t headerBytes;
        std::optional<std::size_t> want;
    };
    // The record size is the sum of both fields, as in 148 + 52 = 200. A size below 40 would end
    // before the fields themselves do and is refused whatever the extra part says, and so is a
    // header cut to 39 bytes. The largest sum, 131070, does not fit 16 bits and must not wrap.
    const Case cases[] = {
        { 148, 52, 148, 200 },         { 40, 0, 40, 40 },
        { 0, 0, 148, std::nullopt },   { 0, 300, 148, std::nullopt },
        { 39, 10, 148, std::nullopt }, { 148, 0, 39, std::nullopt },
        { 65535, 65535, 148, 131070 },
    };
    for (const Case& c : cases) {
        // The fields are stored low byte first in a full-length header, which is shortened only
        // afterwards, so these writes stay in range even for the case that keeps 39 bytes.
        std::vector<std::uint8_t> header(148, 0);
        header[36] = c.size & 0xFF;
        header[37] = c.size >> 8;
        header[38] = c.extra & 0xFF;
        header[39] = c.extra >> 8;
        header.resize(c.headerBytes);
        EXPECT_EQ(SettingsRecordSize(header), c.want) << c.size << " " << c.extra;
    }
}

}
