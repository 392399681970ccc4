/*
 * Tests how rows of a Windows bitmap become an image and how that image is scaled for the page.
 * The first tests give each pixel a value that tells its row and column, so a wrong row order or
 * offset shows in the colour. The scaling tests use one-pixel black and white patterns, on which
 * averaging and nearest-neighbour sampling give clearly different results. BoxAverage computes the
 * expected average independently of the code under test.
 */
#include "platform/DibImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

using namespace platform;

namespace {

// A 3 x 4 bitmap (stride 12) whose pixel at memory row r, column c is
// blue = 10 r + c, green = 100, red = 200.
std::vector<unsigned char> Rows()
{
    // Three pixels of 3 bytes make 9, padded to a stride of 12. The filler 0xEE stays in the
    // padding, so reading it as a pixel would give a wrong colour.
    std::vector<unsigned char> bits(12 * 4, 0xEE);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) {
            // Bytes lie in the order blue, green, red. Row 2, column 1 holds blue 21, which names
            // its place.
            bits[r * 12 + c * 3 + 0] = static_cast<unsigned char>(10 * r + c);
            bits[r * 12 + c * 3 + 1] = 100;
            bits[r * 12 + c * 3 + 2] = 200;
        }
    return bits;
}

BitmapInfoHeader Header(int height)
{
    BitmapInfoHeader header;
    header.biWidth = 3;
    header.biHeight = height;
    return header;
}

}

TEST(DibRowsToImage, SourceRectangleFollowsTheRowOrder)
{
    const auto bits = Rows();
    struct Case {
        const char* what;
        int height, ySrc, rows;
        int firstMemoryRow; // memory row shown as the image's top row
        int step;
    };
    // With a positive height, memory row 0 is the bottom of the picture. Starting at 1 for two
    // rows takes memory rows 1 and 2, and row 2 is shown on top, hence first row 2 and step -1.
    // With a negative height the rows run downwards, so the same start shows row 1 first.
    const Case cases[] = {
        { "bottom-up whole", 4, 0, 4, 3, -1 },
        { "bottom-up lowest two rows", 4, 0, 2, 1, -1 },
        { "bottom-up counted from the bottom", 4, 1, 2, 2, -1 },
        { "top-down whole", -4, 0, 4, 0, 1 },
        { "top-down from row one", -4, 1, 2, 1, 1 },
    };
    for (const Case& c : cases) {
        const QImage image = DibRowsToImage(bits.data(), Header(c.height), 1, c.ySrc, 2, c.rows);
        ASSERT_FALSE(image.isNull()) << c.what;
        ASSERT_EQ(image.size(), QSize(2, c.rows)) << c.what;
        for (int y = 0; y < c.rows; ++y) {
            const int memoryRow = c.firstMemoryRow + c.step * y;
            // The source rectangle starts at column 1, so image column 0 is expected to hold
            // memory column 1.
            EXPECT_EQ(image.pixel(0, y), qRgb(200, 100, 10 * memoryRow + 1)) << c.what << " row " << y;
            EXPECT_EQ(image.pixel(1, y), qRgb(200, 100, 10 * memoryRow + 2)) << c.what << " row " << y;
        }
    }
}

TEST(DibRowsToImage, RefusesWhatTheRowsDoNotHold)
{
    const auto bits = Rows();
    BitmapInfoHeader eightBit = Header(4);
    eightBit.biBitCount = 8;
    BitmapInfoHeader compressed = Header(4);
    compressed.biCompression = 1;
    struct Case {
        const char* what;
        BitmapInfoHeader header;
        int x, y, w, h;
    };
    // The rectangles that overrun do so by one: rows 2 + 3 = 5 of 4, and columns 2 + 2 = 4 of 3.
    const Case cases[] = {
        { "8 bits per pixel", eightBit, 0, 0, 3, 4 },        { "compressed", compressed, 0, 0, 3, 4 },
        { "rows beyond the bitmap", Header(4), 0, 2, 3, 3 }, { "columns beyond the bitmap", Header(4), 2, 0, 2, 1 },
        { "negative origin", Header(4), -1, 0, 1, 1 },       { "empty rectangle", Header(4), 0, 0, 0, 1 },
        { "zero height bitmap", Header(0), 0, 0, 1, 1 },
    };
    for (const Case& c : cases)
        EXPECT_TRUE(DibRowsToImage(bits.data(), c.header, c.x, c.y, c.w, c.h).isNull()) << c.what;
    EXPECT_TRUE(DibRowsToImage(nullptr, Header(4), 0, 0, 1, 1).isNull());
}

TEST(StretchSource, HalftoneAveragesWhenShrinkingAndOnlyThen)
{
    // One-pixel black and white columns: nearest-neighbour at 80 % keeps
    // pure black and white, averaging gives greys.
    QImage stripes(50, 4, QImage::Format_RGB888);
    for (int y = 0; y < stripes.height(); ++y)
        for (int x = 0; x < stripes.width(); ++x) stripes.setPixelColor(x, y, x % 2 ? Qt::white : Qt::black);
    const auto greys = [](const QImage& image) {
        int count = 0;
        for (int x = 0; x < image.width(); ++x) {
            const int level = qGray(image.pixel(x, 0));
            // Counts only clear greys, so slight deviations from pure black or white do not pass
            // as averaging.
            if (level > 40 && level < 215) ++count;
        }
        return count;
    };
    const QImage shrunk = StretchSource(stripes, 40, 3, HALFTONE);
    EXPECT_EQ(shrunk.size(), QSize(40, 3));
    // Each target pixel covers 50 / 40 = 1.25 columns, so exact averages lie between 51 and 204
    // and all 40 would count as grey. Asking for 20 leaves room for another averaging filter.
    EXPECT_GE(greys(shrunk), 20);
    // The source has to come back unchanged when another mode shrinks, when halftone enlarges, and
    // when the size stays the same.
    for (const auto& [width, height, mode] :
         { std::tuple { 40, 3, COLORONCOLOR }, std::tuple { 100, 8, HALFTONE }, std::tuple { 50, 4, HALFTONE } })
        EXPECT_TRUE(StretchSource(stripes, width, height, mode) == stripes) << width << " " << mode;
}

namespace {

// A one-pixel black and white checkerboard, as the page's rows arrive.
QImage Checkerboard(int width, int height)
{
    QImage board(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) board.setPixelColor(x, y, (x + y) % 2 ? Qt::white : Qt::black);
    return board;
}

// The exact average of the source over destination pixel (x, y): each
// source pixel weighs as much of it as the pixel's box covers.
double BoxAverage(const QImage& source, int destWidth, int destHeight, int x, int y)
{
    const double sx = double(source.width()) / destWidth, sy = double(source.height()) / destHeight;
    const double left = x * sx, right = (x + 1) * sx, top = y * sy, bottom = (y + 1) * sy;
    double sum = 0.0, area = 0.0;
    // Starts at the source pixel that holds the box's corner. The size limits matter at the last
    // box, whose computed edge may round to just beyond the image.
    for (int j = int(top); j < bottom && j < source.height(); ++j)
        for (int i = int(left); i < right && i < source.width(); ++i) {
            // The weight is the overlap in x times the overlap in y. For a box from 1.25 to 2.5,
            // column 1 counts 0.75 and column 2 counts 0.5.
            const double w = (std::min(right, i + 1.0) - std::max(left, double(i)))
                * (std::min(bottom, j + 1.0) - std::max(top, double(j)));
            sum += w * qRed(source.pixel(i, j));
            area += w;
        }
    // Dividing by the summed weights keeps the average right even where the limits cut a box.
    return sum / area;
}

}

// HALFTONE below 100 % gives every page pixel the average of what it
// covers: a one-pixel checkerboard becomes an even grey, not the black and
// white speckle of a bilinear filter.
TEST(StretchSource, HalftoneGivesEachPixelTheAverageOfItsArea)
{
    const QImage board = Checkerboard(100, 100);
    struct Case {
        int width, height;
        int spread; // the most any pixel's box average lies from 127.5
    };
    // Going from 100 to 62, a box is 1.613 pixels wide and black and white differ by at most 0.387
    // of that, a share of 0.24. Over both axes this gives 0.24 * 0.24 * 127.5, about 7.3, so 8. At
    // 50 each box holds two black and two white pixels, so the spread is 0; at 41 the same sum
    // gives about 4.1, so 5.
    for (const Case& c : { Case { 50, 50, 0 }, Case { 62, 62, 8 }, Case { 62, 63, 8 }, Case { 41, 41, 5 } }) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const QImage shrunk = StretchSource(board, c.width, c.height, HALFTONE);
        ASSERT_EQ(shrunk.size(), QSize(c.width, c.height));
        int worst = 0, farthest = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const QRgb pixel = shrunk.pixel(x, y);
                EXPECT_TRUE(qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel)) << x << ", " << y;
                const double expected = BoxAverage(board, c.width, c.height, x, y);
                // Rounded up, so a difference of 1.2 counts as 2 and the limit of 2 below is
                // strict.
                worst = std::max(worst, int(std::ceil(std::abs(qRed(pixel) - expected))));
                farthest = std::max(farthest, int(std::ceil(std::abs(qRed(pixel) - 127.5))));
            }
        EXPECT_LE(worst, 2) << "levels from the box average";
        // The pattern's own spread plus the 2 levels allowed for the scaling itself.
        EXPECT_LE(farthest, c.spread + 2) << "levels from the mean";
    }
}
