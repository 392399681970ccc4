/*
 * Pins down what the imaging value types promise their callers. The raster cases check that rows
 * are padded to a multiple of four bytes, that iterators skip this padding, and that impossible
 * sizes end the process. The others cover pixel byte order, the state of new strips and grey
 * buffers, rectangle arithmetic, holders with and without a buffer, and the default answers of a
 * sink. Each test builds its own objects, so they share no state and can run in any order.
 */
#include "imaging/Geometry.h"
#include "imaging/Holders.h"
#include "imaging/Raster.h"
#include "imaging/RgbPixel.h"
#include "imaging/ScanSink.h"
#include "imaging/ScanStrip.h"

#include <gtest/gtest.h>

namespace {

// One expected layout: `stride` is the row's bytes (three per pixel, or one) rounded up to a
// multiple of four, and `padding` is what the rounding added.
struct StrideCase {
    int width;
    bool pixels; // RgbPixel, else bytes
    std::uint32_t stride;
    std::uint32_t padding;
};

class RasterStride : public ::testing::TestWithParam<StrideCase> { };

TEST_P(RasterStride, RowsArePaddedToFourBytes)
{
    const auto& c = GetParam();
    if (c.pixels) {
        Raster<RgbPixel> raster(2, c.width, RgbPixel(1, 2, 3));
        EXPECT_EQ(raster.Stride(), c.stride);
        EXPECT_EQ(raster.Padding(), c.padding);
    } else {
        Raster<unsigned char> raster(2, c.width, 7);
        EXPECT_EQ(raster.Stride(), c.stride);
        EXPECT_EQ(raster.Padding(), c.padding);
    }
}

// Five pixels take 15 bytes, so the stride is 16 with 1 spare byte; 101 pixels take 303 and round
// to 304. Width 0 must stay 0 rather than gain a padded word.
INSTANTIATE_TEST_SUITE_P(Raster, RasterStride,
                         ::testing::Values(StrideCase { 5, true, 16, 1 }, StrideCase { 5, false, 8, 3 },
                                           StrideCase { 4, true, 12, 0 }, StrideCase { 1, true, 4, 1 },
                                           StrideCase { 0, true, 0, 0 }, StrideCase { 3, false, 4, 1 },
                                           StrideCase { 1000, true, 3000, 0 }, StrideCase { 101, true, 304, 1 }));

TEST(Raster, IteratorVisitsEveryElementOnceAndStopsAtEnd)
{
    Raster<RgbPixel> raster(3, 5, RgbPixel(0, 0, 0));
    int visited = 0;
    for (auto it = raster.Begin(); it != raster.End(); ++it) {
        auto* pixel = &*it;
        // The offset within the row tells pixel from padding: five pixels fill bytes 0 to 14 of
        // each 16-byte row, so a remainder of 15 would be the padding byte.
        const auto offset = reinterpret_cast<std::byte*>(pixel) - raster.Bits();
        EXPECT_LT(offset % raster.Stride(), 15) << "landed in the padding";
        // Numbering the visits from 1 leaves the order in the pixels, which the checks after the
        // loop read back.
        pixel->SetRed(static_cast<std::uint8_t>(++visited));
    }
    EXPECT_EQ(visited, 15);
    // Row 2 starts at 2 x 16 = 32 bytes. Its last pixel was visit 2 x 5 + 5 = 15, and the first of
    // row 1 was visit 6.
    EXPECT_EQ(reinterpret_cast<std::byte*>(raster.RowPtr(2)), raster.Bits() + 32);
    EXPECT_EQ(raster.RowPtr(2)[4].Red(), 15);
    EXPECT_EQ(raster.RowPtr(1)[0].Red(), 6);
}

TEST(Raster, PostIncrementAnswersTheOldPosition)
{
    Raster<unsigned char> raster(1, 2, 9);
    auto it = raster.Begin();
    auto old = it++;
    EXPECT_EQ(old, raster.Begin());
    EXPECT_NE(it, raster.Begin());
    ++it;
    EXPECT_EQ(it, raster.End());
}

TEST(Raster, FillsEveryElementAndZeroesPadding)
{
    Raster<RgbPixel> raster(4, 5, RgbPixel(10, 20, 30));
    for (std::uint32_t r = 0; r < raster.Rows(); ++r) {
        for (auto pixel : raster.Row(r)) EXPECT_EQ(pixel, RgbPixel(10, 20, 30));
        // Byte 15 is the one padding byte of each 16-byte row.
        EXPECT_EQ(raster.Bits()[r * raster.Stride() + 15], std::byte { 0 });
    }
}

TEST(Raster, EmptyRasterHasBeginAtEnd)
{
    Raster<RgbPixel> raster(0, 5, RgbPixel(0, 0, 0));
    EXPECT_EQ(raster.Begin(), raster.End());
}

using RasterDeathTest = ::testing::Test;

TEST(RasterDeathTest, ImpossibleSizesEndLikeExhaustedMemory)
{
    // Stride x rows overflows 32 bits; a negative size never becomes a small one.
    EXPECT_EXIT({ Raster<RgbPixel> r(-1, 10, RgbPixel(0, 0, 0)); }, ::testing::ExitedWithCode(1), "out of memory");
    // EXPECT_EXIT runs each statement in a child process, so the exit does not end the test run.
    // Here the width alone, at three bytes a pixel, exceeds 32 bits.
    EXPECT_EXIT({ Raster<RgbPixel> r(10, 0x7FFFFFFF, RgbPixel(0, 0, 0)); }, ::testing::ExitedWithCode(1),
                "out of memory");
    // A row of 0x10000 pixels is 0x30000 bytes, and 0x10000 of them make 0x300000000, whose low 32
    // bits are 0: an unchecked product would ask for an empty block.
    EXPECT_EXIT({ ScanStrip s(0x10000, 0x10000, IntPair(300)); }, ::testing::ExitedWithCode(1), "out of memory");
    EXPECT_EXIT({ ScanStrip s(100, -5, IntPair(300)); }, ::testing::ExitedWithCode(1), "out of memory");
}

TEST(RgbPixel, ByteOrderOfThisBuild)
{
    // Three different values, so that swapped channels cannot pass unnoticed.
    RgbPixel pixel(0x11, 0x22, 0x33);
#if COPIVA_PIXELS_ARE_RGB
    EXPECT_EQ(pixel.bytes[0], 0x11);
    EXPECT_EQ(pixel.bytes[2], 0x33);
#else
    EXPECT_EQ(pixel.bytes[0], 0x33) << "the copier's rows are DIB rows: blue first";
    EXPECT_EQ(pixel.bytes[2], 0x11);
#endif
    EXPECT_EQ(pixel.bytes[1], 0x22);
    pixel.SetBlue(0x44);
    EXPECT_EQ(pixel.Blue(), 0x44);
    EXPECT_EQ(pixel.Red(), 0x11);
}

TEST(ScanStrip, NewStripHoldsNoLines)
{
    ScanStrip strip(100, 5, IntPair(150, 150));
    EXPECT_EQ(strip.FirstLine(), 0);
    EXPECT_EQ(strip.LineCount(), 0);
    EXPECT_EQ(strip.GetArea(), IntRect());
    EXPECT_EQ(strip.GetResolution(), IntPair(150));
    EXPECT_EQ(strip.GetWidth(), 5);
    EXPECT_EQ(strip.GetRowCapacity(), 100);
    EXPECT_EQ(strip.Stride(), 16u);
    strip.SetFirstLine(200);
    // The count is end minus first, 250 - 200 = 50.
    strip.SetEndLine(250);
    EXPECT_EQ(strip.LineCount(), 50);
}

TEST(GreyLineBuffer, StartsZeroed)
{
    GreyLineBuffer buffer(3, 7);
    for (auto it = buffer.Begin(); it != buffer.End(); ++it) EXPECT_EQ(*it, 0);
    EXPECT_EQ(buffer.Stride(), 8u);
}

TEST(Geometry, WidthsHeightsAndSetters)
{
    IntRect rect(10, 20, 110, 70);
    EXPECT_EQ(rect.Width(), 100);
    EXPECT_EQ(rect.Height(), 50);
    // Only the right edge moves; left, top and bottom must keep their values.
    rect.SetRight(15);
    EXPECT_EQ(rect, IntRect(10, 20, 15, 70));

    DoubleRect paper;
    paper.left = 1.0;
    // The width is laid off from the left edge: 1.0 + 2.5 = 3.5.
    EXPECT_DOUBLE_EQ(paper.SetWidth(2.5).right, 3.5);
    EXPECT_DOUBLE_EQ(paper.SetHeight(4.0).bottom, 4.0);
    EXPECT_DOUBLE_EQ(paper.Width(), 2.5);

    ScanRect area(0.5, 0.25, 8.5, 11.0);
    EXPECT_DOUBLE_EQ(area.Width(), 8.0);
    EXPECT_DOUBLE_EQ(area.Height(), 10.75);

    EXPECT_EQ(IntPair(7), IntPair(7, 7));
    EXPECT_EQ(IntPair(), IntPair(0, 0));
}

TEST(Holders, NullHoldersAndReset)
{
    {
        // The inner scope also destroys both holders while they are null.
        BufferHolder empty;
        GreyLineHolder none;
        EXPECT_EQ(empty.Get(), nullptr);
        EXPECT_EQ(none.Get(), nullptr);
    }
    GreyLineHolder holder(std::make_unique<GreyLineBuffer>(2, 2));
    EXPECT_EQ(holder->Rows(), 2u);
    holder.Reset(std::make_unique<GreyLineBuffer>(5, 3));
    EXPECT_EQ(holder->Rows(), 5u);
    holder.Reset();
    EXPECT_EQ(holder.Get(), nullptr);
    BufferHolder block(std::size_t(64));
    EXPECT_NE(block.Get(), nullptr);
}

TEST(ScanSink, DefaultsGoOn)
{
    ScanSink sink;
    ScanStrip strip(1, 1, IntPair(1));
    EXPECT_TRUE(sink.Begin(&strip));
    EXPECT_TRUE(sink.Write(&strip));
}

}
