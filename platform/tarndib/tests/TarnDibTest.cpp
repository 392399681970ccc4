/*
 * Checks CTarnDib itself: its row layout, taking over packed DIB blocks, copying, pasting and the
 * reader and writer calls. MakeDib builds blocks byte by byte, and the refusal test spoils them in
 * one way at a time for Attach and AttachResource. Attach takes ownership of a heap block, while
 * AttachResource uses bytes that stay with the caller. RecordingWriter logs the order of the calls
 * it gets. Pixels are addressed from the top, memory rows from the bottom.
 */
#include "platform/TarnDib.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Bgr {
    int blue, green, red;
    friend bool operator==(const Bgr&, const Bgr&) = default;
};

// Pixel (x, y) counted from the top, as the image stores it: memory row H - 1 - y.
Bgr PixelAt(const CTarnDib& dib, int x, int y)
{
    const unsigned char* p = dib.getLineStart(dib.getHeight() - 1 - y) + 3 * x;
    return { p[0], p[1], p[2] };
}

void SetPixel(CTarnDib& dib, int x, int y, Bgr c)
{
    unsigned char* p = dib.getLineStart(dib.getHeight() - 1 - y) + 3 * x;
    p[0] = static_cast<unsigned char>(c.blue);
    p[1] = static_cast<unsigned char>(c.green);
    p[2] = static_cast<unsigned char>(c.red);
}

void Fill(CTarnDib& dib, Bgr c)
{
    for (int y = 0; y < dib.getHeight(); ++y)
        for (int x = 0; x < dib.getWidth(); ++x) SetPixel(dib, x, y, c);
}

// Writes the low byte first whatever the host's byte order: 40 in 4 bytes becomes 28 00 00 00 in
// hex. Bits above the requested bytes are dropped.
void PutLe(std::vector<std::byte>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::byte>(value >> (8 * i)));
}

// A packed DIB (optionally with its file header) of a bottom-up image whose
// pixel bytes are their own offset within the rows, so misplaced rows show.
struct DibLayout {
    // The defaults describe a valid image, so a test names only what it changes. Designated
    // initialisers must follow the order of declaration, so swapping fields can break the tests
    // that set several.
    int width = 3, height = 2, bits = 24, planes = 1, compression = 0;
    std::uint32_t coloursUsed = 0, pelsPerMetre = 11811; // 300 dpi
    bool fileHeader = false;
    int cutBytes = 0; // bytes taken off the end
};

std::vector<std::byte> MakeDib(const DibLayout& layout)
{
    // Rounds up to a multiple of 4: 3 pixels of 24 bits are 9 bytes and take 12.
    const std::size_t stride = (std::size_t(layout.width) * layout.bits / 8 + 3) & ~std::size_t(3);
    // For 8 bits a count of 0 stands for the full 256, yet the field itself is still written as 0.
    const std::size_t colours = layout.bits == 8 ? (layout.coloursUsed ? layout.coloursUsed : 256) : 0;
    // A negative height still gets all its rows, so such a block is refused for its sign and not
    // for its length.
    const std::size_t rows = static_cast<std::size_t>(std::abs(layout.height));
    std::vector<std::byte> out;
    if (layout.fileHeader) {
        out.push_back(std::byte('B'));
        out.push_back(std::byte('M'));
        // 54 is the 14-byte file header plus the 40-byte info header. The total size comes here,
        // the offset of the pixels after the zeros.
        PutLe(out, static_cast<std::uint32_t>(54 + colours * 4 + stride * rows), 4);
        PutLe(out, 0, 4);
        PutLe(out, static_cast<std::uint32_t>(54 + colours * 4), 4);
    }
    PutLe(out, 40, 4);
    PutLe(out, static_cast<std::uint32_t>(layout.width), 4);
    PutLe(out, static_cast<std::uint32_t>(layout.height), 4);
    PutLe(out, static_cast<std::uint32_t>(layout.planes), 2);
    PutLe(out, static_cast<std::uint32_t>(layout.bits), 2);
    PutLe(out, static_cast<std::uint32_t>(layout.compression), 4);
    PutLe(out, 0, 4);
    PutLe(out, layout.pelsPerMetre, 4);
    PutLe(out, layout.pelsPerMetre, 4);
    PutLe(out, layout.coloursUsed, 4);
    PutLe(out, 0, 4);
    for (std::size_t i = 0; i < colours; ++i) // entry i: blue i, green 255 - i, red 7
        PutLe(out, static_cast<std::uint32_t>(i | (255 - i) << 8 | 7 << 16), 4);
    for (std::size_t i = 0; i < stride * rows; ++i) out.push_back(static_cast<std::byte>(i));
    // Trims from the end, so pixels go first, and the palette only when the cut is longer than the
    // rows.
    out.resize(out.size() - layout.cutBytes);
    return out;
}

// Attach takes over its block, so each call needs a copy of its own; the vector stays available
// for comparison.
std::unique_ptr<std::byte[]> Block(const std::vector<std::byte>& bytes)
{
    auto block = std::make_unique<std::byte[]>(bytes.size());
    std::memcpy(block.get(), bytes.data(), bytes.size());
    return block;
}

TEST(TarnDibGeometry, RowsArePaddedToFourBytesAndBadSizesGiveAnEmptyImage)
{
    struct Case {
        int width, height, bits;
        bool empty;
        int stride;
    };
    // 101 pixels make 303 bytes, padded to 304, while 4 pixels fill 12 and need no padding. The
    // last size would take 30 billion bytes, more than 32 bits can count. For the empty cases the
    // stride is not checked.
    const Case cases[] = {
        { 5, 3, 24, false, 16 },         { 4, 3, 24, false, 12 }, { 101, 2, 24, false, 304 },
        { 1000, 1, 24, false, 3000 },    { 5, 3, 8, false, 8 },   { 0, 3, 24, true, 0 },
        { 3, 0, 24, true, 0 },           { -4, 3, 24, true, 0 },  { 3, 3, 16, true, 0 },
        { 100000, 100000, 24, true, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " x " << c.bits);
        CTarnDib dib(QSize(c.width, c.height), c.bits);
        EXPECT_EQ(dib.IsEmpty(), c.empty);
        if (c.empty) continue;
        EXPECT_EQ(dib.getStride(), c.stride);
        // 2 % height picks row 2 of three, and row 0 where there are only one or two rows, so the
        // index stays in range.
        EXPECT_EQ(dib.getLineStart(2 % c.height), dib.getBits() + (2 % c.height) * c.stride);
        EXPECT_EQ(dib.getSize(), QSize(c.width, c.height));
    }
}

TEST(TarnDibGeometry, MemoryRowZeroIsTheBottomOfTheImage)
{
    CTarnDib dib(QSize(2, 3), 24);
    Fill(dib, { 0, 0, 0 });
    SetPixel(dib, 1, 0, { 1, 2, 3 }); // top row
    // Of three rows, memory row 2 is the top one; 3 bytes in is the pixel at x = 1.
    const unsigned char* top = dib.getLineStart(2) + 3;
    EXPECT_EQ(top[0], 1);
    EXPECT_EQ(top[2], 3);
    QImage shown;
    ASSERT_TRUE(dib.CreateBitmap(shown));
    EXPECT_EQ(shown.pixel(1, 0), qRgb(3, 2, 1));
    EXPECT_EQ(shown.pixel(1, 2), qRgb(0, 0, 0));
}

TEST(TarnDibAttach, TakesWellFormedBlocksInPlace)
{
    for (bool fileHeader : { false, true }) {
        for (int bits : { 24, 8 }) {
            SCOPED_TRACE(testing::Message() << bits << " bits, file header " << fileHeader);
            const auto bytes = MakeDib({ .width = 3, .height = 2, .bits = bits, .fileHeader = fileHeader });
            auto block = Block(bytes);
            // Taken before the move, to show later that neither Attach nor Detach copied the
            // block.
            const std::byte* address = block.get();
            CTarnDib dib;
            ASSERT_TRUE(dib.Attach(std::move(block), bytes.size()));
            EXPECT_EQ(dib.getSize(), QSize(3, 2));
            EXPECT_EQ(dib.getBitsPerPixel(), bits);
            // 11811 dots per metre are 299.9994 dpi, so the conversion has to round, not truncate.
            EXPECT_EQ(dib.getDPI(), QSize(300, 300));
            // Second stored row starts at the stride: its first byte is its offset.
            EXPECT_EQ(dib.getLineStart(1)[0], dib.getStride());
            EXPECT_EQ(reinterpret_cast<const std::byte*>(dib.getLineStart(1)) + 0,
                      address + bytes.size() - dib.getStride());
            if (bits == 8) {
                ASSERT_EQ(dib.getPalette().size(), 256u);
                EXPECT_EQ(dib.getPalette()[5], (TarnRgbQuad { 5, 250, 7, 0 }));
            }
            auto back = dib.Detach();
            EXPECT_EQ(back.get(), address);
            EXPECT_TRUE(dib.IsEmpty());
        }
    }
}

TEST(TarnDibAttach, TheLargestResolutionFieldStillDisplays)
{
    // The largest value 4 bytes can hold, about twice what an int can; the resolution shown must
    // still be positive.
    const auto bytes = MakeDib({ .pelsPerMetre = 0xFFFFFFFF });
    CTarnDib dib;
    ASSERT_TRUE(dib.Attach(Block(bytes), bytes.size()));
    QImage image;
    ASSERT_TRUE(dib.CreateBitmap(image));
    EXPECT_GT(image.dotsPerMeterX(), 0);
    EXPECT_GT(image.dotsPerMeterY(), 0);
}

TEST(TarnDibAttach, RefusesBlocksThatDoNotHoldAWholeImage)
{
    struct Case {
        const char* what;
        DibLayout layout;
    };
    // Each block has just the named defect. The cut palette loses 10 bytes: the 4 of its only row
    // and 6 of the palette.
    const Case cases[] = {
        { "last row cut short", { .cutBytes = 1 } },
        { "file header, last row cut", { .fileHeader = true, .cutBytes = 1 } },
        { "palette cut", { .width = 2, .height = 1, .bits = 8, .cutBytes = 10 } },
        { "two planes", { .planes = 2 } },
        { "compressed", { .compression = 1 } },
        { "16 bits", { .bits = 16 } },
        { "300 colours", { .bits = 8, .coloursUsed = 300 } },
        { "zero width", { .width = 0 } },
        { "negative height", { .height = -2 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto bytes = MakeDib(c.layout);
        // Starts with an image of its own, so the checks also show that a refused block does not
        // leave the old one in place.
        CTarnDib dib(QSize(4, 4), 24);
        EXPECT_FALSE(dib.Attach(Block(bytes), bytes.size()));
        EXPECT_TRUE(dib.IsEmpty());
        EXPECT_FALSE(dib.AttachResource(bytes));
        EXPECT_TRUE(dib.IsEmpty());
    }
    CTarnDib dib;
    EXPECT_FALSE(dib.Attach(nullptr, 100));
    std::vector<std::byte> header(10);
    EXPECT_FALSE(dib.AttachResource(header));
}

TEST(TarnDibAttach, ResourcePixelsStayInTheResourceAndAreNeverWrittenBack)
{
    const auto bytes = MakeDib({ .width = 3, .height = 2, .fileHeader = true });
    CTarnDib dib;
    ASSERT_TRUE(dib.AttachResource(bytes));
    // With no palette in a 24-bit block the pixels start at 54; equal addresses show that they
    // were not copied.
    EXPECT_EQ(reinterpret_cast<const std::byte*>(dib.getBits()), bytes.data() + 54);

    // Written through the writer protocol, the image gets pixels of its own.
    CTarnDib source(QSize(3, 2), 24);
    Fill(source, { 9, 9, 9 });
    ASSERT_EQ(source.saveToWriter(&dib), RWErr::Ok);
    EXPECT_NE(reinterpret_cast<const std::byte*>(dib.getBits()), bytes.data() + 54);
    // The first pixel byte was written as its offset, 0, and must still be that, not 9.
    EXPECT_EQ(bytes[54], std::byte(0));
    EXPECT_EQ(PixelAt(dib, 2, 1), (Bgr { 9, 9, 9 }));
    EXPECT_EQ(dib.Detach(), nullptr);
}

TEST(TarnDibCopy, CopiesPixelsPaletteAndResolution)
{
    CTarnDib source(QSize(3, 2), 24);
    source.setDPI(QSize(50, 72));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) SetPixel(source, x, y, { x, y, 100 });
    const CTarnDib same(source, source.getSize());
    ASSERT_FALSE(same.IsEmpty());
    EXPECT_EQ(same.getDPI(), QSize(50, 72));
    // Compares whole rows of 12 bytes, 9 of pixels and 3 of padding, so the padding must match
    // too.
    EXPECT_EQ(std::memcmp(same.getBits(), source.getBits(), 2 * 12), 0);

    const CTarnDib larger(source, QSize(4, 3));
    // Pixels keep their distance from the top left. As rows are stored from the bottom, y = 1
    // moves from memory row 0 to row 1 in the taller image.
    EXPECT_EQ(PixelAt(larger, 2, 1), (Bgr { 2, 1, 100 }));
    EXPECT_EQ(PixelAt(larger, 3, 2), (Bgr { 0, 0, 0 }));

    CTarnDib indexed(QSize(2, 2), 8);
    const CTarnDib indexedCopy(indexed, indexed.getSize());
    EXPECT_EQ(indexedCopy.getBitsPerPixel(), 8);
    EXPECT_TRUE(
        std::equal(indexedCopy.getPalette().begin(), indexedCopy.getPalette().end(), TarnFixedPalette().begin()));
}

TEST(TarnDibPaste, CopiesTheRectangleClippedToBothImages)
{
    CTarnDib source(QSize(4, 4), 24);
    // Each colour names its own position, and red 1 tells a pasted pixel from the black of a new
    // image.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) SetPixel(source, x, y, { x, y, 1 });
    struct Case {
        QPoint to;
        QRect from;
        QPoint probe;
        Bgr expected;
    };
    const Case cases[] = {
        { { 0, 0 }, { 1, 2, 2, 2 }, { 0, 0 }, { 1, 2, 1 } }, // a cut at the origin
        { { 0, 0 }, { 1, 2, 2, 2 }, { 1, 1 }, { 2, 3, 1 } },
        { { 0, 0 }, { 1, 2, 2, 2 }, { 2, 0 }, { 0, 0, 0 } }, // outside the cut: untouched
        { { 2, 2 }, { 0, 0, 4, 4 }, { 2, 2 }, { 0, 0, 1 } }, // clipped by the target
        { { 2, 2 }, { 0, 0, 4, 4 }, { 1, 1 }, { 0, 0, 0 } },
        { { 0, 0 }, { -1, -1, 2, 2 }, { 0, 0 }, { 0, 0, 0 } }, // clipped by the source: (0,0) lands at (1,1)
        { { 0, 0 }, { -1, -1, 2, 2 }, { 1, 1 }, { 0, 0, 1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.probe.x() << "," << c.probe.y());
        CTarnDib target(QSize(3, 3), 24);
        // Clipping is not a failure: a partial paste returns true.
        ASSERT_TRUE(target.PasteRectFrom(c.to, source, c.from));
        EXPECT_EQ(PixelAt(target, c.probe.x(), c.probe.y()), c.expected);
    }
    CTarnDib indexed(QSize(3, 3), 8);
    EXPECT_FALSE(indexed.PasteRectFrom({ 0, 0 }, source, { 0, 0, 2, 2 }));
}

// A writer that records the protocol and refuses from a given row on.
class RecordingWriter : public CWriter {
public:
    // The default of -1 does not match any count, because rowsWritten starts at 0 and only grows.
    explicit RecordingWriter(long refuseAt = -1) : refuseAt_(refuseAt) { }
    RWErr wtr_open() override
    {
        calls.push_back("open");
        return RWErr::Ok;
    }
    RWErr wtr_write_header(const TarnBmpHeader* h) override
    {
        header = *h;
        calls.push_back("header");
        return RWErr::Ok;
    }
    RWErr wtr_write_palette(const TarnRgbQuad*, long count) override
    {
        calls.push_back("palette " + std::to_string(count));
        return RWErr::Ok;
    }
    RWErr wtr_write(const void*, long rows) override
    {
        // Tests the count before the new rows are added, so refuseAt_ rows are accepted and the
        // next write fails. The count must land on that number exactly.
        if (rowsWritten == refuseAt_) return RWErr::EndOfData;
        rowsWritten += rows;
        return RWErr::Ok;
    }
    RWErr wtr_close() override
    {
        calls.push_back("close");
        return RWErr::Ok;
    }
    void wtr_abort(RWErr) override { calls.push_back("abort"); }

    // Row writes are not logged here but counted in rowsWritten, so the expected lists do not
    // depend on the image height.
    std::vector<std::string> calls;
    TarnBmpHeader header;
    long rowsWritten = 0;

private:
    long refuseAt_;
};

TEST(TarnDibStreams, SaveToWriterFollowsTheProtocolAndAbortsOnRefusal)
{
    CTarnDib colour(QSize(5, 4), 24);
    RecordingWriter writer;
    EXPECT_EQ(colour.saveToWriter(&writer), RWErr::Ok);
    EXPECT_EQ(writer.calls, (std::vector<std::string> { "open", "header", "close" }));
    EXPECT_EQ(writer.rowsWritten, 4);
    EXPECT_EQ(writer.header.Stride(), 16);

    CTarnDib indexed(QSize(5, 4), 8);
    RecordingWriter refusing(2);
    EXPECT_EQ(indexed.saveToWriter(&refusing), RWErr::EndOfData);
    // Two rows were accepted; after the refusal abort takes the place of close.
    EXPECT_EQ(refusing.calls, (std::vector<std::string> { "open", "header", "palette 256", "abort" }));

    CTarnDib empty;
    RecordingWriter unused;
    EXPECT_EQ(empty.saveToWriter(&unused), RWErr::BadHeader);
}

TEST(TarnDibStreams, ReaderAndWriterKeepToTheImage)
{
    CTarnDib dib(QSize(2, 2), 24);
    // Room for three rows of stride 8, one more than the image has.
    std::vector<unsigned char> row(8 * 3, 0xAB);
    EXPECT_EQ(dib.rdr_read(row.data(), 1), RWErr::NotOpen);
    EXPECT_EQ(dib.wtr_write(row.data(), 1), RWErr::NotOpen);

    ASSERT_EQ(dib.wtr_open(), RWErr::Ok);
    TarnBmpHeader header;
    header.width = 2;
    header.height = 2;
    const unsigned char* before = dib.getBits();
    ASSERT_EQ(dib.wtr_write_header(&header), RWErr::Ok);
    EXPECT_EQ(dib.getBits(), before); // same size: the pixels are kept
    EXPECT_EQ(dib.wtr_write(row.data(), 2), RWErr::Ok);
    EXPECT_EQ(dib.wtr_write(row.data(), 1), RWErr::EndOfData);
    EXPECT_EQ(dib.wtr_close(), RWErr::Ok);

    ASSERT_EQ(dib.rdr_open(), RWErr::Ok);
    std::vector<unsigned char> read(3 * 8, 0);
    // Asks for one row too many. The failed call does not use up any rows, as the next read still
    // gets both.
    EXPECT_EQ(dib.rdr_read(read.data(), 3), RWErr::EndOfData);
    EXPECT_EQ(dib.rdr_read(read.data(), 2), RWErr::Ok);
    EXPECT_EQ(read[0], 0xAB);
    // The last padding byte of row 1: whole rows of 8 bytes are stored and returned, not only the
    // 6 of the pixels.
    EXPECT_EQ(read[2 * 8 - 1], 0xAB);
    EXPECT_EQ(read[2 * 8], 0); // the third buffer row was not touched
    // Both rows have been read by now, so the next read needs the position back at the start.
    EXPECT_EQ(dib.rdr_rewind(), RWErr::Ok);
    EXPECT_EQ(dib.rdr_read(read.data(), 1), RWErr::Ok);

    header.bitsPerPixel = 12;
    ASSERT_EQ(dib.wtr_open(), RWErr::Ok);
    EXPECT_EQ(dib.wtr_write_header(&header), RWErr::BadHeader);
}

}
