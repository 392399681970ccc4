/*
 * Checks scaling, reduction to the fixed palette and conversion to QImage with images whose
 * results can be worked out by hand. CTarnDib serves as both the reader and the writer, so the
 * conversions run without any file. The helpers address pixels from the top left, while
 * getLineStart counts rows from the bottom. Colours are passed as blue, green, red, the byte order
 * of a 24-bit pixel, whereas qRgb takes red first.
 */
#include "platform/TarnDib.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// For 24-bit images only: the step of 3 bytes per pixel is fixed. Values are cut to one byte.
void SetPixel(CTarnDib& dib, int x, int y, int blue, int green, int red)
{
    unsigned char* p = dib.getLineStart(dib.getHeight() - 1 - y) + 3 * x;
    p[0] = static_cast<unsigned char>(blue);
    p[1] = static_cast<unsigned char>(green);
    p[2] = static_cast<unsigned char>(red);
}

// Returns blue, green, red, so [0] is blue and [2] is red in the tests below.
std::array<int, 3> PixelAt(const CTarnDib& dib, int x, int y)
{
    const unsigned char* p = dib.getLineStart(dib.getHeight() - 1 - y) + 3 * x;
    return { p[0], p[1], p[2] };
}

std::unique_ptr<CTarnDib> Flat(QSize size, int blue, int green, int red)
{
    auto dib = std::make_unique<CTarnDib>(size, 24);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) SetPixel(*dib, x, y, blue, green, red);
    return dib;
}

TEST(TarnResize, FlatColoursStayExactAtEveryScale)
{
    // Covers the unchanged size, uneven shrinking, a single pixel and an exact doubling. The
    // weights of a pixel add up to the full area each time, so rounding must not move a channel by
    // even 1.
    const QSize sizes[] = { { 425, 585 }, { 7, 3 }, { 1, 1 }, { 196, 270 }, { 850, 1170 } };
    const auto source = Flat(QSize(425, 585), 17, 200, 99);
    for (const QSize& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        CTarnDib target(size, 24);
        ASSERT_EQ(Resize(source.get(), &target, size.width(), size.height()), RWErr::Ok);
        ASSERT_EQ(target.getSize(), size);
        for (QPoint probe : { QPoint(0, 0), QPoint(size.width() - 1, size.height() - 1), QPoint(size.width() / 2, 0) })
            EXPECT_EQ(PixelAt(target, probe.x(), probe.y()), (std::array<int, 3> { 17, 200, 99 }));
    }
}

TEST(TarnResize, EachTargetPixelIsTheAreaAverageOfWhatItCovers)
{
    // A 4 x 1 ramp shrunk to 3 x 1: target pixels cover 4/3 source pixels.
    CTarnDib ramp(QSize(4, 1), 24);
    const int values[] = { 0, 90, 180, 240 };
    for (int x = 0; x < 4; ++x) SetPixel(ramp, x, 0, values[x], 0, 0);
    CTarnDib three(QSize(3, 1), 24);
    ASSERT_EQ(Resize(&ramp, &three, 3, 1), RWErr::Ok);
    // (3 x 0 + 1 x 90) / 4, (2 x 90 + 2 x 180) / 4, (1 x 180 + 3 x 240) / 4
    EXPECT_EQ(PixelAt(three, 0, 0)[0], 23);
    EXPECT_EQ(PixelAt(three, 1, 0)[0], 135);
    EXPECT_EQ(PixelAt(three, 2, 0)[0], 225);

    // Top and bottom keep their places through the bottom-up rows.
    CTarnDib tall(QSize(1, 4), 24);
    for (int y = 0; y < 4; ++y) SetPixel(tall, 0, y, 0, 0, y == 0 ? 255 : 0);
    CTarnDib two(QSize(1, 2), 24);
    ASSERT_EQ(Resize(&tall, &two, 1, 2), RWErr::Ok);
    // The red top row is averaged with a black one: 127.5, rounded to 128. If the rows were
    // flipped, the 128 would appear at y = 1.
    EXPECT_EQ(PixelAt(two, 0, 0)[2], 128);
    EXPECT_EQ(PixelAt(two, 0, 1)[2], 0);

    // Enlarging repeats a pixel over the area it covers.
    auto one = Flat(QSize(1, 1), 1, 2, 3);
    CTarnDib big(QSize(3, 2), 24);
    ASSERT_EQ(Resize(one.get(), &big, 3, 2), RWErr::Ok);
    EXPECT_EQ(PixelAt(big, 2, 1), (std::array<int, 3> { 1, 2, 3 }));
}

TEST(TarnResize, ScalesEightBitImagesThroughTheirPaletteAndRefusesNonsense)
{
    CTarnDib indexed(QSize(2, 2), 8);
    // Sets each byte to index 215, padding included. The result is white only if Resize looks the
    // index up in the palette; averaging the indices would give 215.
    std::memset(indexed.getBits(), 215, indexed.getStride() * 2); // white in the fixed palette
    CTarnDib target(QSize(1, 1), 24);
    ASSERT_EQ(Resize(&indexed, &target, 1, 1), RWErr::Ok);
    EXPECT_EQ(PixelAt(target, 0, 0), (std::array<int, 3> { 255, 255, 255 }));

    CTarnDib empty;
    EXPECT_NE(Resize(&empty, &target, 1, 1), RWErr::Ok);
    auto source = Flat(QSize(2, 2), 0, 0, 0);
    CTarnDib refused(QSize(2, 2), 24);
    EXPECT_EQ(Resize(source.get(), &refused, 0, 5), RWErr::BadHeader);
    EXPECT_TRUE(refused.IsEmpty()); // an aborted target holds no half image
}

TEST(TarnPalette, FixedPaletteIsTheCubeThenGreys)
{
    QList<QRgb> palette;
    ASSERT_TRUE(getTarnFixedPalette(&palette));
    ASSERT_EQ(palette.size(), 256);
    EXPECT_EQ(palette[0], qRgb(0, 0, 0));
    EXPECT_EQ(palette[215], qRgb(255, 255, 255));
    EXPECT_EQ(palette[36 * 5], qRgb(255, 0, 0));
    EXPECT_EQ(palette[6 * 2 + 1], qRgb(0, 102, 51));
    for (int i = 216; i < 256; ++i) {
        EXPECT_EQ(qRed(palette[i]), qGreen(palette[i]));
        EXPECT_EQ(qGreen(palette[i]), qBlue(palette[i]));
        // Strictly rising greys mean no duplicates. The first has only to be above black, since
        // entry 215 before it is white.
        EXPECT_GT(qRed(palette[i]), i == 216 ? 0 : qRed(palette[i - 1]));
    }
    EXPECT_FALSE(getTarnFixedPalette(nullptr));
}

TEST(TarnPalette, Direct24to8MapsOntoTheFixedPalette)
{
    // A negative index means that only greyness and closeness are checked.
    struct Case {
        int blue, green, red, dither, index;
    };
    // The dithered cube colours sit exactly on levels, so no threshold can round them up and the
    // index is certain. Blue 30 without dither gives (30 + 25) / 51 = 1, one entry past 180.
    const Case cases[] = {
        { 0, 0, 0, 1, 0 },        { 255, 255, 255, 1, 215 },
        { 0, 0, 255, 1, 180 },    { 51, 102, 153, 1, 3 * 36 + 2 * 6 + 1 },
        { 0, 0, 255, 0, 180 },    { 30, 0, 255, 0, 181 }, // nearest level without dither
        { 128, 128, 128, 1, -1 },                         // a grey takes the nearest grey entry
    };
    QList<QRgb> palette;
    getTarnFixedPalette(&palette);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.red << "," << c.green << "," << c.blue << " dither " << c.dither);
        auto source = Flat(QSize(5, 3), c.blue, c.green, c.red);
        CTarnDib target(QSize(5, 3), 8);
        ASSERT_EQ(Direct24to8(source.get(), &target, nullptr, c.dither), RWErr::Ok);
        ASSERT_EQ(target.getBitsPerPixel(), 8);
        const int index = target.getLineStart(1)[2];
        if (c.index >= 0) {
            EXPECT_EQ(index, c.index);
        } else {
            EXPECT_EQ(qRed(palette[index]), qBlue(palette[index]));
            // Neighbouring greys are at most 6 apart, so the nearest is no more than 3 away.
            EXPECT_LE(std::abs(qRed(palette[index]) - c.red), 3);
        }
    }
}

TEST(TarnPalette, DitherKeepsTheAverageColourOfAFlatArea)
{
    // The area holds the 4 x 4 pattern 16 times. Blue rounds up for 6 of 16 thresholds, green for
    // 9 and red for 15, giving averages near 19.1, 130.7 and 200.8.
    auto source = Flat(QSize(16, 16), 20, 130, 200);
    CTarnDib target(QSize(16, 16), 8);
    ASSERT_EQ(Direct24to8(source.get(), &target, nullptr, 1), RWErr::Ok);
    QList<QRgb> palette;
    getTarnFixedPalette(&palette);
    long blue = 0, green = 0, red = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const QRgb c = palette[target.getLineStart(y)[x]];
            blue += qBlue(c), green += qGreen(c), red += qRed(c);
        }
    // One threshold is worth 51 / 16, about 3.2, so the average is off by at most about half of
    // that.
    EXPECT_NEAR(blue / 256.0, 20, 3);
    EXPECT_NEAR(green / 256.0, 130, 3);
    EXPECT_NEAR(red / 256.0, 200, 3);
}

TEST(TarnDisplay, BitmapsForTrueColourAndPaletteDisplays)
{
    auto colourImage = Flat(QSize(4, 3), 0, 0, 250);
    CTarnDib& colour = *colourImage;
    SetPixel(colour, 3, 0, 10, 250, 10);
    QImage shown;
    ASSERT_TRUE(colour.CreateBitmap(shown));
    EXPECT_EQ(shown.size(), QSize(4, 3));
    EXPECT_EQ(shown.pixel(3, 0), qRgb(10, 250, 10));

    QList<QRgb> fixed;
    ASSERT_TRUE(colour.CreatePalette(fixed));
    QImage onPalette;
    ASSERT_TRUE(colour.CreateBitmap(onPalette, &fixed));
    EXPECT_EQ(onPalette.format(), QImage::Format_Indexed8);
    EXPECT_EQ(onPalette.pixelIndex(0, 2), 180);   // nearest of (250, 0, 0): pure red
    EXPECT_EQ(onPalette.pixelIndex(3, 0), 5 * 6); // (10, 250, 10): pure green

    const QRect part(2, 0, 2, 1);
    QImage cut;
    ASSERT_TRUE(colour.CreateBitmap(cut, nullptr, &part));
    EXPECT_EQ(cut.size(), QSize(2, 1));
    // Column 1 of the cut is column 3 of the image, the green pixel.
    EXPECT_EQ(cut.pixel(1, 0), qRgb(10, 250, 10));

    // An 8-bit image on the palette it is drawn with keeps its indices.
    CTarnDib indexed(QSize(2, 1), 8);
    indexed.getBits()[0] = 77;
    indexed.getBits()[1] = 230;
    QList<QRgb> own;
    ASSERT_TRUE(indexed.CreatePalette(own));
    QImage indices;
    // The list is the image's own palette, so both indices meet their own colour and skip the
    // search.
    ASSERT_TRUE(indexed.CreateBitmap(indices, &own));
    EXPECT_EQ(indices.pixelIndex(0, 0), 77);
    EXPECT_EQ(indices.pixelIndex(1, 0), 230);

    CTarnDib empty;
    EXPECT_FALSE(empty.CreateBitmap(shown));
    EXPECT_FALSE(empty.CreatePalette(own));
}

}
