/*
 * Builds small bitmaps with known pixel values and checks what CDib, the packed-block functions,
 * the file functions, the dither and the bitmap view make of them. The fixtures write the row
 * number into red and the column number into green, so a flipped, shifted or channel-swapped pixel
 * shows up as a wrong number. Blocks are a 40-byte info header, an optional colour table and
 * bottom-up rows padded to four bytes; files put 14 more bytes in front. Tests therefore patch
 * header fields at fixed offsets, adding 14 when they work on file bytes. Drawing is checked
 * through a device that records the source pixels it is handed.
 */
#include "imaging/DibTargetView.h"
#include "imaging/PackedDib.h"

#include "platform/ByteStream.h"
#include "testsupport/MutationLoop.h"
#include "testsupport/TempFolder.h"
#include "DrawingOnlyContext.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

// Reads the raw bytes to the end of the stream, with no whitespace skipping or newline
// translation. A file that cannot be opened gives an empty vector, so callers check the size or a
// field afterwards.
std::vector<std::byte> FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> chars { std::istreambuf_iterator<char>(in), {} };
    auto bytes = std::as_bytes(std::span(chars.data(), chars.size()));
    return { bytes.begin(), bytes.end() };
}

// Reads one 32-bit header field. The offset must not lie beyond the end of the span, because
// subspan requires that.
std::uint32_t Field32(std::span<const std::byte> bytes, std::size_t at)
{
    std::uint32_t v = 0;
    platform::ByteReader(bytes.subspan(at)).U32(v);
    return v;
}

// Makes source rows in the order AppendRows converts from: top row first, red byte first. The
// stride may be the padded DIB stride or exactly 3 * width; padding bytes stay zero. Width and
// height must stay within 256 for each row and column number to fit its byte.
std::vector<std::byte> RgbRows(int width, int height, std::size_t stride)
{
    std::vector<std::byte> rows(stride * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            rows[y * stride + 3 * x] = std::byte(y);     // red: the row
            rows[y * stride + 3 * x + 1] = std::byte(x); // green: the column
            rows[y * stride + 3 * x + 2] = std::byte(200);
        }
    return rows;
}

TEST(PackedDib, CreateLaysOutTheBlockAndAttachReadsItBack)
{
    CDib dib;
    ASSERT_TRUE(dib.Create(10, 10, 24));
    // Ten pixels take 30 bytes, rounded up to a multiple of four: 32. The block is then 40 + 10 *
    // 32 = 360 bytes.
    EXPECT_EQ(dib.GetStride(), 32);
    EXPECT_EQ(dib.GetBlockSize(), 360u);
    EXPECT_EQ(Field32(dib.Block(), 20), 360u); // the image-size field holds the block size
    // Detach gives the block away and leaves the source invalid, so one object at a time holds it.
    CDib attached(dib.Detach());
    EXPECT_FALSE(dib.IsValid());
    ASSERT_TRUE(attached.IsValid());
    EXPECT_EQ(attached.GetBlockSize(), 360u);
    EXPECT_EQ(attached.GetWidth(), 10);

    CDib grey;
    ASSERT_TRUE(grey.Create(5, 2, 8));
    // An 8-bit image gets a full table of 256 entries of four bytes, 1024 in total, between the
    // header and the rows.
    EXPECT_EQ(PackedDibColorCount(grey.Block()), 256);
    EXPECT_EQ(PackedDibPaletteSize(grey.Block()), 1024);
    // Five one-byte pixels are padded to a stride of 8, and there are two rows.
    EXPECT_EQ(grey.GetBlockSize(), 40u + 1024 + 2 * 8);
    EXPECT_EQ(PackedDibBits(grey.Block()).size(), 16u);

    // In turn: zero width, negative height, and two unsupported depths. A failed Create must leave
    // the object invalid, not half built.
    for (auto [w, h, bits] : { std::tuple { 0, 5, 24 }, { 5, -1, 24 }, { 5, 5, 16 }, { 5, 5, 0 } }) {
        CDib bad;
        EXPECT_FALSE(bad.Create(w, h, bits)) << w << " " << h << " " << bits;
        EXPECT_FALSE(bad.IsValid());
    }
}

TEST(PackedDib, AppendsStopAtTheRealRoomOfTheBlock)
{
    CDib dib;
    ASSERT_TRUE(dib.Create(10, 10, 24));
    std::vector<std::byte> data(300, std::byte { 7 });
    // The rows have room for 10 * 32 = 320 bytes. The first append takes 300, the second is cut to
    // the 20 that remain, and the third finds the block full.
    EXPECT_EQ(dib.AppendRows(data, CDib::kAsIs), 300u);
    EXPECT_EQ(dib.AppendRows(data, CDib::kAsIs), 20u);
    EXPECT_EQ(dib.AppendRows(data, CDib::kAsIs), 0u);

    // A block from elsewhere whose image-size field says 0 (as it may for
    // uncompressed rows): the room is the block's own.
    CDib source;
    source.Create(10, 10, 24);
    auto block = source.Detach();
    platform::ByteWriter zero;
    zero.U32(0);
    // Offset 20 in the info header is the image-size field.
    std::copy_n(zero.Data().begin(), 4, block.begin() + 20);
    CDib attached(std::move(block));
    ASSERT_TRUE(attached.IsValid());
    // The room comes from the block's length, 360 - 40 = 320, so 1000 offered bytes are cut to
    // that. The block is then full, and a flipping append takes nothing either.
    EXPECT_EQ(attached.AppendRows(std::vector<std::byte>(1000), CDib::kAsIs), 320u);
    EXPECT_EQ(attached.AppendRows(data, CDib::kFlipRows), 0u);
}

TEST(PackedDib, RowsTurnBottomUpAndBlueGreenRed)
{
    const int width = 5, height = 4;
    CDib chunked, whole;
    ASSERT_TRUE(chunked.Create(width, height, 24));
    ASSERT_TRUE(whole.Create(width, height, 24));
    const auto stride = std::size_t(chunked.GetStride()); // 16
    auto padded = RgbRows(width, height, stride);
    // kFlipRows gets source rows that already have the DIB stride, so 4 * 16 bytes go in and 64
    // are reported.
    EXPECT_EQ(chunked.AppendRows(padded, CDib::kFlipRows), 64u);
    auto unpadded = RgbRows(width, height, width * 3);
    // kWholeImage gets tightly packed rows of 15 bytes. The result counts bytes stored, padding
    // included: 64, although the source has only 60.
    EXPECT_EQ(whole.AppendRows(unpadded, CDib::kWholeImage), 64u);
    for (CDib* dib : { &chunked, &whole }) {
        auto bits = dib->LockBits();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // PixelOffset counts y from the top of the image, although the rows are stored
                // bottom-up. The bytes found there are blue, green, red, hence 200, column, row.
                auto at = std::size_t(dib->PixelOffset(x, y));
                ASSERT_EQ(std::to_integer<int>(bits[at]), 200);
                ASSERT_EQ(std::to_integer<int>(bits[at + 1]), x);
                ASSERT_EQ(std::to_integer<int>(bits[at + 2]), y);
            }
        QImage image = dib->ToImage();
        EXPECT_EQ(image.pixel(3, 1), qRgb(1, 3, 200));
    }

    // A whole image from fewer source bytes than it needs takes only the
    // rows that are there.
    CDib part;
    part.Create(width, height, 24);
    // The source has 2 * 15 + 4 = 34 bytes: two complete rows and a remainder of 4 that is
    // dropped. Two stored rows of 16 make 32.
    EXPECT_EQ(part.AppendRows(std::span(unpadded).first(2 * width * 3 + 4), CDib::kWholeImage), 2 * stride);
}

TEST(PackedDib, CopyRectIsClippedToBothImages)
{
    CDib source, target;
    ASSERT_TRUE(source.Create(6, 5, 24));
    ASSERT_TRUE(target.Create(4, 4, 24));
    auto stride = std::size_t(source.GetStride());
    source.AppendRows(RgbRows(6, 5, stride), CDib::kFlipRows);
    EXPECT_TRUE(source.CopyRect(3, 2, 10, 10, target)); // 3 x 3 of it exist
    auto bits = target.LockBits();
    auto pixel = [&](int x, int y) {
        auto at = std::size_t(target.PixelOffset(x, y));
        // Green and red give the source column and row that the pixel was copied from.
        return std::pair { std::to_integer<int>(bits[at + 1]), std::to_integer<int>(bits[at + 2]) };
    };
    EXPECT_EQ(pixel(0, 0), (std::pair { 3, 2 }));
    // Target (2, 2) comes from source (3 + 2, 2 + 2), the last pixel of the 6 x 5 image.
    EXPECT_EQ(pixel(2, 2), (std::pair { 5, 4 }));
    EXPECT_EQ(pixel(3, 3), (std::pair { 0, 0 })); // outside the source: untouched
    // A rectangle that runs past the far edge is clipped, but one that starts outside the image is
    // refused: column 6 is the first beyond the width, and -1 lies before it.
    EXPECT_FALSE(source.CopyRect(6, 0, 2, 2, target));
    EXPECT_FALSE(source.CopyRect(-1, 0, 2, 2, target));
}

TEST(PackedDib, CloneCopiesTheWholeBlock)
{
    CDib dib;
    dib.Create(3, 3, 24);
    // Three rows of 9 bytes padded to 12 make 36, so the append fills the rows exactly.
    dib.AppendRows(std::vector<std::byte>(36, std::byte { 9 }), CDib::kAsIs);
    auto clone = dib.Clone();
    ASSERT_TRUE(clone->IsValid());
    EXPECT_TRUE(std::equal(clone->Block().begin(), clone->Block().end(), dib.Block().begin(), dib.Block().end()));
}

TEST(PackedDib, DibFilesRoundTripAndBadFilesAreRefused)
{
    TempFolder folder;
    CDib dib;
    ASSERT_TRUE(dib.Create(7, 3, 24));
    dib.AppendRows(RgbRows(7, 3, std::size_t(dib.GetStride())), CDib::kFlipRows);
    ASSERT_TRUE(WriteDibFile(dib.Block(), folder / "a.bmp"));
    auto file = FileBytes(folder / "a.bmp");
    // Seven pixels take 21 bytes, padded to 24, so the file has 14 + 40 + 72 = 126 bytes.
    ASSERT_EQ(file.size(), 14u + 40 + 3 * 24);
    EXPECT_EQ(Field32(file, 2), file.size());
    // Offset 10 of the file says where the rows start. Without a colour table that is 14 + 40; the
    // 8-bit file below adds its 1024 table bytes.
    EXPECT_EQ(Field32(file, 10), 54u);
    EXPECT_EQ(Field32(file, 14 + 20), 72u); // the real image size in the file
    auto back = ReadDibFile(folder / "a.bmp");
    ASSERT_TRUE(back);
    // The comparison starts after the 40-byte header, because the size field differs between the
    // two forms: Create stores the block size, the file stores the size of the rows.
    EXPECT_TRUE(std::equal(back->begin() + 40, back->end(), dib.Block().begin() + 40, dib.Block().end()));

    CDib grey;
    grey.Create(3, 2, 8);
    ASSERT_TRUE(WriteDibFile(grey.Block(), folder / "g.bmp"));
    EXPECT_EQ(Field32(FileBytes(folder / "g.bmp"), 10), 14u + 40 + 1024);
    EXPECT_TRUE(ReadDibFile(folder / "g.bmp"));

    // Each call edits a fresh copy of the good file, so a case carries its own damage and nothing
    // from the others.
    auto damaged = [&](auto edit) {
        auto bytes = file;
        edit(bytes);
        return bytes;
    };
    // Stores the value low byte first, as the header fields are laid out.
    auto set32 = [](std::vector<std::byte>& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = std::byte(v >> (8 * i));
    };
    // Offsets are file offsets: 14 header size, 18 width, 22 height, 26 planes and depth together,
    // 46 colour count. The value 1 | 16 << 16 thus keeps one plane and sets 16 bits. A height of
    // 3000 would need 72000 row bytes where the file has 72.
    struct Case {
        const char* what;
        std::vector<std::byte> bytes;
    } cases[] = {
        { "not BM", damaged([](auto& b) { b[0] = std::byte { 'X' }; }) },
        { "cut in the file header", std::vector<std::byte>(file.begin(), file.begin() + 10) },
        { "cut in the info header", std::vector<std::byte>(file.begin(), file.begin() + 30) },
        { "last row cut short", std::vector<std::byte>(file.begin(), file.end() - 1) },
        { "header of 41 bytes", damaged([&](auto& b) { set32(b, 14, 41); }) },
        { "height beyond the rows", damaged([&](auto& b) { set32(b, 22, 3000); }) },
        { "negative width", damaged([&](auto& b) { set32(b, 18, 0xFFFFFFF0); }) },
        { "huge width", damaged([&](auto& b) { set32(b, 18, 0x7FFFFFFF); }) },
        { "16 bits per pixel", damaged([&](auto& b) { set32(b, 26, 1 | 16 << 16); }) },
        { "rows before the header's end", damaged([&](auto& b) { set32(b, 10, 20); }) },
        { "a colour table beyond the file", damaged([&](auto& b) { set32(b, 14 + 32, 200); }) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the reader opens it.
        std::ofstream(folder / "bad.bmp", std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
        EXPECT_FALSE(ReadDibFile(folder / "bad.bmp"));
    }
    EXPECT_FALSE(ReadDibFile(folder / "none.bmp"));
    EXPECT_FALSE(WriteDibFile({}, folder / "x.bmp"));
}

// Rows that no operation here can read are refused where a block comes in,
// so that offsets, copies and drawing never leave the rows the block holds.
TEST(PackedDib, TopDownAndRunLengthImagesAreRefused)
{
    TempFolder folder;
    CDib dib;
    ASSERT_TRUE(dib.Create(4, 3, 24));
    ASSERT_TRUE(WriteDibFile(dib.Block(), folder / "a.bmp"));
    const auto file = FileBytes(folder / "a.bmp");
    auto set32 = [](std::vector<std::byte>& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = std::byte(v >> (8 * i));
    };
    auto topDown = file;
    // A negative height marks rows stored top-down.
    set32(topDown, 14 + 8, std::uint32_t(-3));
    // A 24-bit image marked run-length with no stated size: nothing of its
    // rows needs to be in the block.
    std::vector<std::byte> runLength(file.begin(), file.begin() + 14 + 40);
    // Offset 16 of the info header is the compression field: 1 is RLE8, 2 is RLE4.
    set32(runLength, 14 + 16, 1);
    set32(runLength, 14 + 20, 0);
    auto rle4On24 = file;
    set32(rle4On24, 14 + 16, 2);
    set32(rle4On24, 14 + 20, 12);
    for (const auto* bytes : { &topDown, &runLength, &rle4On24 }) {
        SCOPED_TRACE(bytes == &topDown ? "top-down" : bytes == &runLength ? "RLE8 of size 0" : "RLE4 on 24 bits");
        EXPECT_FALSE(ReadDibBytes(*bytes));
        CDib attached;
        // Attach takes the block without the 14-byte file header.
        EXPECT_FALSE(attached.Attach(PackedDibBlock(bytes->begin() + 14, bytes->end())));
        EXPECT_FALSE(attached.IsValid());
        CDib target;
        ASSERT_TRUE(target.Create(4, 3, 24));
        // A failed Attach leaves an object that can still be called: copying from it must fail
        // even though the target is good.
        EXPECT_FALSE(attached.CopyRect(0, 0, 4, 3, target));
        EXPECT_TRUE(PackedDibBits(std::span(*bytes).subspan(14)).empty());
    }

    // An 8-bit run-length block keeps its stated rows for whoever decodes
    // them, but is not a CDib.
    CDib grey;
    ASSERT_TRUE(grey.Create(4, 2, 8));
    auto block = grey.Detach();
    platform::ByteWriter fields;
    fields.U32(1);
    fields.U32(6);
    std::copy_n(fields.Data().begin(), 8, block.begin() + 16);
    // The stated 6 bytes are returned instead of the 2 * 4 = 8 that uncompressed rows would take.
    EXPECT_EQ(PackedDibBits(block).size(), 6u);
    EXPECT_FALSE(CDib(block).IsValid());
}

TEST(PackedDib, ReadersSurviveDamagedBlocks)
{
    TempFolder folder;
    std::vector<std::vector<std::byte>> seeds;
    // One seed per depth that Create accepts, so mutations start from files with and without
    // colour tables and with pixels smaller than a byte.
    for (int bits : { 24, 8, 4, 1 }) {
        CDib dib;
        ASSERT_TRUE(dib.Create(9, 4, bits));
        ASSERT_TRUE(WriteDibFile(dib.Block(), folder / "seed.bmp"));
        seeds.push_back(FileBytes(folder / "seed.bmp"));
    }
    RunMutationLoop(seeds, 4000, [](const std::vector<std::byte>& file) {
        // The minimum keeps subspan within range when a mutated file is shorter than the file
        // header; the block is then empty.
        std::span<const std::byte> block = std::span(file).subspan(std::min<std::size_t>(14, file.size()));
        // The results are ignored: these calls must merely cope with any bytes, whether or not the
        // block would be accepted.
        PackedDibWidth(block);
        PackedDibColorCount(block);
        PackedDibBits(block);
        QList<QRgb> palette;
        CreatePackedDibPalette(block, palette);
        auto read = ReadDibBytes(file);
        CDib dib(PackedDibBlock(block.begin(), block.end()));
        // Once a damaged block is accepted, every operation on it has to stay within its rows, so
        // they are run with whatever dimensions the header now states.
        if (dib.IsValid()) {
            dib.AppendRows(file, CDib::kFlipRows);
            dib.AppendRows(file, CDib::kWholeImage);
            dib.ToImage();
            CDib target;
            target.Create(3, 3, 24);
            dib.CopyRect(1, 1, 5, 5, target);
        }
        if (read) {
            // The file reader must not be more lenient than CDib: a block it returns has to
            // attach.
            EXPECT_TRUE(CDib(std::move(*read)).IsValid());
        }
    });
}

// A device that keeps the source pixels of its one drawing, top row first.
class SourceRecorder : public DrawingOnlyContext {
public:
    // Reads the rows as 24-bit whatever depth the header states, so indexed images must arrive
    // already converted. With ySrc 0 and srcHeight 2, output row 0 is taken from stored row 1. The
    // returned row count is what the tests expect back from DrawPackedDib.
    int StretchDIBits(int, int, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth, int srcHeight,
                      const void* bits, const platform::BitmapInfoHeader& header) override
    {
        destination = QSize(destWidth, destHeight);
        const auto* rows = static_cast<const unsigned char*>(bits);
        // Rounds the row length up to a multiple of four: width 5 gives (15 + 3) & ~3 = 16.
        const int stride = (header.biWidth * 3 + 3) & ~3;
        pixels = QImage(srcWidth, srcHeight, QImage::Format_RGB32);
        for (int y = 0; y < srcHeight; ++y)
            for (int x = 0; x < srcWidth; ++x) {
                // Bottom-up rows: the source's top row is ySrc + srcHeight - 1.
                const unsigned char* p = rows + (ySrc + srcHeight - 1 - y) * stride + 3 * (xSrc + x);
                pixels.setPixel(x, y, qRgb(p[2], p[1], p[0]));
            }
        return srcHeight;
    }
    QImage pixels;
    QSize destination;
};

// An indexed block: `indices` per row, top row first, packed at `bits`.
PackedDibBlock IndexedBlock(int bits, int width, const std::vector<std::vector<int>>& indices,
                            const std::vector<QRgb>& colours)
{
    CDib dib;
    // EXPECT is used because the ASSERT macros need a function that returns void.
    EXPECT_TRUE(dib.Create(width, int(indices.size()), bits));
    auto block = dib.Detach();
    // Writes no more entries than the depth has: at one bit only the first two colours go in, and
    // a longer list cannot run into the rows.
    for (std::size_t i = 0; i < std::min(colours.size(), std::size_t(1) << bits); ++i) {
        block[40 + 4 * i] = std::byte(qBlue(colours[i]));
        block[40 + 4 * i + 1] = std::byte(qGreen(colours[i]));
        block[40 + 4 * i + 2] = std::byte(qRed(colours[i]));
    }
    // Rounds the row's bits up to whole 32-bit words. Width 5 gives 4 bytes at one or four bits,
    // and 8 bytes at eight bits.
    const std::size_t stride = std::size_t((width * bits + 31) / 32 * 4);
    const std::size_t rowsAt = 40 + 4 * (std::size_t(1) << bits);
    for (std::size_t y = 0; y < indices.size(); ++y)
        for (int x = 0; x < width; ++x) {
            auto& byte = block[rowsAt + (indices.size() - 1 - y) * stride + std::size_t(x * bits / 8)];
            // The leftmost pixel sits in the highest bits: at four bits x = 0 shifts by 4 and x =
            // 1 by 0; at one bit x = 0 shifts by 7. OR-ing relies on rows that start as zero and
            // on indices that fit the depth.
            byte |= std::byte(indices[y][std::size_t(x)] << (8 - bits * (x % (8 / bits) + 1)));
        }
    return block;
}

TEST(PackedDib, DrawShowsTheSourceRectangleCountedFromTheTop)
{
    CDib dib;
    ASSERT_TRUE(dib.Create(5, 4, 24));
    dib.AppendRows(RgbRows(5, 4, std::size_t(dib.GetStride())), CDib::kFlipRows);
    SourceRecorder device;
    EXPECT_EQ(DrawPackedDib(device, QRect(10, 10, 30, 20), dib.Block(), QRect(1, 2, 3, 2)), 2);
    EXPECT_EQ(device.destination, QSize(30, 20));
    ASSERT_EQ(device.pixels.size(), QSize(3, 2));
    EXPECT_EQ(device.pixels.pixel(0, 0), qRgb(2, 1, 200)); // red is the row, green the column
    // Column 1 + 2 and row 2 + 1 of the image, so both green and red are 3.
    EXPECT_EQ(device.pixels.pixel(2, 1), qRgb(3, 3, 200));
    // A source that leaves the image is refused, not read beyond it.
    EXPECT_EQ(DrawPackedDib(device, QRect(0, 0, 5, 5), dib.Block(), QRect(3, 3, 3, 3)), 0);
    EXPECT_EQ(DrawPackedDib(device, QRect(0, 0, 5, 5), {}, QRect(0, 0, 1, 1)), 0);
}

TEST(PackedDib, IndexedImagesDrawThroughTheirColourTableAndTheRealisedPalette)
{
    const std::vector<QRgb> colours = { qRgb(0, 0, 0), qRgb(250, 10, 10), qRgb(10, 240, 10), qRgb(12, 12, 230) };
    const std::vector<std::vector<int>> indices = { { 0, 1, 2, 3, 1 }, { 3, 2, 1, 0, 2 }, { 1, 1, 3, 3, 0 } };
    for (int bits : { 8, 4, 1 }) {
        SCOPED_TRACE(bits);
        // One bit holds only indices 0 and 1.
        auto rows = indices;
        if (bits == 1)
            for (auto& row : rows)
                for (int& i : row) i &= 1;
        const PackedDibBlock block = IndexedBlock(bits, 5, rows, colours);
        SourceRecorder device;
        // Starting at column 1 puts the left edge inside a byte at four bits and one bit, so the
        // unpacking must handle a start that is not byte-aligned.
        EXPECT_EQ(DrawPackedDib(device, QRect(0, 0, 8, 6), block, QRect(1, 0, 4, 3)), 3);
        ASSERT_EQ(device.pixels.size(), QSize(4, 3));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(device.pixels.pixel(x, y), colours[std::size_t(rows[y][x + 1])] | 0xFF000000)
                    << x << "," << y;
    }
    // A palette of pure colours, as a palette device realises it: every
    // colour is drawn as the nearest the palette holds.
    const QList<QRgb> pure = { qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255) };
    SourceRecorder device;
    // Each colour lies closest to the pure one with the same index, for example (12, 12, 230) to
    // (0, 0, 255), so the expected pixel can be looked up by the original index.
    EXPECT_EQ(DrawPackedDib(device, QRect(0, 0, 5, 3), IndexedBlock(8, 5, indices, colours), QRect(0, 0, 5, 3), &pure),
              3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(device.pixels.pixel(x, y), pure[indices[y][x]] | 0xFF000000);
}

TEST(OrderedDither, ThresholdsAndPhase)
{
    // Twelve rows of grey 128: the first row is processed last, with matrix row 0.
    const int bytesPerRow = 12 * 3;
    std::vector<std::uint8_t> rows(12 * bytesPerRow, 128);
    OrderedDither dither;
    EXPECT_EQ(dither.DitherApply(rows, bytesPerRow, 12), 1);
    // A value above its threshold becomes 255 and one below becomes 0, so grey 128 passes 86 here
    // and fails 170 at pixel 3.
    EXPECT_EQ(rows[0], 255); // threshold 86
    EXPECT_EQ(rows[1], 255);
    EXPECT_EQ(rows[3 * 3], 0); // threshold 170
    // The last row went first, with matrix row 11: 134 at pixel 0, 125 at pixel 3.
    const std::size_t last = 11 * bytesPerRow;
    EXPECT_EQ(rows[last], 0);
    EXPECT_EQ(rows[last + 9], 255);

    // The phase carries over: one more row uses matrix row 11 again.
    std::vector<std::uint8_t> one(bytesPerRow, 130);
    dither.DitherApply(one, bytesPerRow, 1);
    EXPECT_EQ(one[0], 0);
    // The single row moved the phase on by one; DitherInit takes it back, so the next row meets
    // 134 again.
    dither.DitherInit();
    std::vector<std::uint8_t> again(bytesPerRow, 130);
    dither.DitherApply(again, bytesPerRow, 1);
    EXPECT_EQ(again[0], 0);

    // More rows than the buffer holds: only its own are touched.
    std::vector<std::uint8_t> short_(bytesPerRow, 128);
    // Asking for 50 rows of a one-row buffer still answers 1; the row count is limited by the
    // buffer.
    EXPECT_EQ(dither.DitherApply(short_, bytesPerRow, 50), 1);
}

TEST(DibTargetView, PaintsTheBitmapOverItsClientArea)
{
    CDib dib;
    ASSERT_TRUE(dib.Create(2, 2, 24));
    // Two pixels take 6 bytes, padded to 8 per row.
    std::vector<std::byte> rows(2 * 8);
    rows[0] = std::byte { 255 };         // top-left pixel red (source is red, green, blue)
    rows[8 + 3 + 2] = std::byte { 255 }; // bottom-right blue
    dib.AppendRows(rows, CDib::kFlipRows);
    // Declared after the bitmap it points to, so the view is destroyed first.
    CDibTargetView view;
    // Each bitmap pixel is stretched over 20 x 10 view pixels, so (5, 5) and (35, 15) lie well
    // inside the top-left and bottom-right ones.
    view.resize(40, 20);
    view.SetDib(&dib);
    QImage shot = view.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(5, 5)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(shot.pixel(35, 15)), QColor(0, 0, 255));
    EXPECT_EQ(view.DetachDib(), &dib);
}

}
