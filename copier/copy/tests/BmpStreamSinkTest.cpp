/*
 * Checks the bytes that BmpStreamSink puts out: the header fields, the order and content of the
 * rows, and what happens when the stream stops taking bytes. Scans run through a ScannerHandle
 * over a PatternScanner, whose pixels depend on their position alone, so ExpectedRow can rebuild
 * each line without the sink. The first two tests inspect a string in memory; the last writes to a
 * FullDisk buffer with limited room.
 */
#include "BmpStreamSink.h"

#include "FailingStreams.h"
#include "PatternScanner.h"
#include "scanner/ScannerHandle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <streambuf>

namespace {

// Adds up the bytes lowest first, so 0x42 0x4D reads as 0x4D42. The cast to unsigned char keeps
// bytes above 0x7F from spreading their sign into the higher bits.
std::uint32_t LittleEndianAt(const std::string& bytes, std::size_t offset, int size)
{
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i) value |= std::uint32_t(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
    return value;
}

std::string ScanToBmp(PatternScanner::Script script)
{
    std::ostringstream out(std::ios::binary);
    BmpStreamSink sink(&out);
    ScannerHandle handle(std::make_unique<PatternScanner>(std::move(script)));
    handle.Scan(sink);
    return out.str();
}

// The bytes of image line y as the cache must hold them: the pixels, then
// the row padding the strip buffer carries (zero).
std::string ExpectedRow(int width, int y)
{
    // Rounds the row up to a multiple of four: 13 pixels are 39 bytes and take 40, so one zero
    // byte follows them.
    const std::size_t stride = (std::size_t(width) * 3 + 3) & ~std::size_t(3);
    std::string row(stride, '\0');
    for (int x = 0; x < width; ++x) {
        const RgbPixel p = PatternPixel(x, y);
        std::memcpy(&row[3 * x], p.bytes, 3);
    }
    return row;
}

TEST(BmpStreamSink, HeaderBytes)
{
    struct Field {
        std::size_t offset;
        int size;
        std::uint32_t value;
    };
    struct Case {
        int width, height, first, second;
        std::vector<Field> fields;
    };
    // 1000 pixels fill 3000 bytes without padding, while 101 pixels are 303 bytes padded to 304.
    // Resolutions per metre are cut, not rounded: 50 x 10000 / 254 is 1968.5 and is stored as
    // 1968.
    const Case cases[] = {
        { 1000,
          800,
          300,
          150,
          { { 0, 2, 0x4D42 },
            { 2, 4, 3000 * 800 + 54 },
            { 6, 2, 0 },
            { 8, 2, 0 },
            { 10, 4, 54 },
            { 14, 4, 40 },
            { 18, 4, 1000 },
            { 22, 4, 800 },
            { 26, 2, 1 },
            { 28, 2, 24 },
            { 30, 4, 0 },
            { 34, 4, 0 },
            { 38, 4, 5905 },  // horizontal: the resolution's Second, 150 x 10000 / 254
            { 42, 4, 11811 }, // vertical: its First, 300 x 10000 / 254
            { 46, 4, 0 },
            { 50, 4, 0 } } },
        { 101,
          10,
          50,
          50,
          { { 2, 4, 304 * 10 + 54 }, { 18, 4, 101 }, { 22, 4, 10 }, { 38, 4, 1968 }, { 42, 4, 1968 } } },
        { 4, 3, 72, 72, { { 2, 4, 12 * 3 + 54 }, { 38, 4, 2834 }, { 42, 4, 2834 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        PatternScanner::Script script;
        script.width = c.width;
        script.height = c.height;
        script.stripRows = 100;
        script.resolution = IntPair(c.first, c.second);
        const std::string bmp = ScanToBmp(script);
        // The size field at offset 2 must equal the length of the stream, which ties the header to
        // the rows that were really written.
        ASSERT_EQ(bmp.size(), std::size_t(LittleEndianAt(bmp, 2, 4)));
        for (const Field& f : c.fields) {
            SCOPED_TRACE(f.offset);
            EXPECT_EQ(LittleEndianAt(bmp, f.offset, f.size), f.value);
        }
    }
}

TEST(BmpStreamSink, RowsStandInScanOrderAndOnlyTheAnnouncedImageIsKept)
{
    struct Case {
        const char* what;
        PatternScanner::Script script;
    };
    // The last three cases deliver rows outside the announced image or twice; size and content
    // must come out as if they had not.
    const Case cases[] = {
        { "strips of seven", { .width = 13, .height = 30, .stripRows = 7 } },
        { "one strip", { .width = 5, .height = 4, .stripRows = 100 } },
        { "rows past the bottom", { .width = 13, .height = 30, .stripRows = 7, .overrun = 5 } },
        { "rows above the top", { .width = 13, .height = 30, .stripRows = 7, .firstLine = -3 } },
        { "a strip delivered twice", { .width = 13, .height = 30, .stripRows = 7, .repeatFirstStrip = true } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bmp = ScanToBmp(c.script);
        const std::size_t stride = (std::size_t(c.script.width) * 3 + 3) & ~std::size_t(3);
        ASSERT_EQ(bmp.size(), 54 + stride * c.script.height);
        for (int y = 0; y < c.script.height; ++y)
            ASSERT_EQ(bmp.substr(54 + stride * y, stride), ExpectedRow(c.script.width, y)) << "line " << y;
    }
}

TEST(BmpStreamSink, WriteFailuresNeverStopTheScanAndStayInTheStream)
{
    // The output is cut before its first byte, inside the 14-byte file header, right after both
    // headers, and five bytes into the fourth row, 5 pixels having a stride of 16.
    for (std::size_t room : { std::size_t(0), std::size_t(10), std::size_t(54), std::size_t(54 + 16 * 3 + 5) }) {
        SCOPED_TRACE(room);
        FullDisk disk(room);
        std::ostream out(&disk);
        BmpStreamSink sink(&out);
        auto scanner
            = std::make_unique<PatternScanner>(PatternScanner::Script { .width = 5, .height = 9, .stripRows = 2 });
        // The handle takes over the scanner, so this plain pointer may be used only while the
        // handle lives.
        PatternScanner* pattern = scanner.get();
        ScannerHandle handle(std::move(scanner));
        handle.Scan(sink);
        // Nine rows in strips of two need five reads, the last of a single row.
        EXPECT_EQ(pattern->stripsRead, 5); // the whole page was read
        EXPECT_EQ(pattern->aborts, 0);
        EXPECT_TRUE(out.fail());
        EXPECT_EQ(disk.written.size(), std::min<std::size_t>(room, 54 + 8 * 9));
        // After a failed file header no info header is tried.
        if (room < 14) {
            EXPECT_EQ(disk.attempted, 14u);
        }
    }
}

}
