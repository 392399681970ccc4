/*
 * Sends drawn 120 dpi pages through a simulated scanner into a patch sink and checks where it
 * finds the chart's origin, which pixels of a patch it samples and how it walks down the rows.
 * Measure is the common path: it prepares a cube, runs one scan and copies the sink's results out
 * before the sink goes. Thin marks probe the edges of the sampled squares, and dark blocks on
 * white paper probe the origin search.
 */
#include "ChartFixtures.h"
#include "MeasuredCube.h"
#include "PatchSink.h"

#include "scanner/ScannerHandle.h"

#include <gtest/gtest.h>

namespace {

constexpr int kOriginLine = 40;
constexpr int kOriginPixel = 30;
const Rgb kPatch { 60, 60, 60 };
// Differs from kPatch in blue alone, so a sampled mark shows up in channel 2.
const Rgb kMark { 60, 60, 180 };

QImage WhitePage(int width = 960, int height = 1308)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(Qt::white);
    return image;
}

// The right and bottom edges are exclusive, and whatever falls outside the image is dropped.
void FillRect(QImage& image, int left, int top, int right, int bottom, const Rgb& colour)
{
    for (int y = std::max(0, top); y < std::min(bottom, image.height()); ++y)
        for (int x = std::max(0, left); x < std::min(right, image.width()); ++x) SetPixel(image, x, y, colour);
}

// 22 rows of 17 patches of 0.38 inch at a pitch of 0.43 inch, at 120 dpi.
QImage PatchPage(const Rgb& colour = kPatch)
{
    QImage image = WhitePage();
    for (int r = 0; r < 22; ++r)
        for (int c = 0; c < 17; ++c) {
            const int top = kOriginLine + static_cast<int>(r * 0.43 * 120);
            // The pitch is 51.6 pixels, truncated for each column from the origin so that no error
            // builds up: offsets 0, 51, 103 and, for column 16, 825.
            const int left = kOriginPixel + static_cast<int>(c * 0.43 * 120);
            FillRect(image, left, top, left + 45, top + 45, colour);
        }
    return image;
}

struct Measurement {
    MeasuredCube cube;
    bool originFound = false;
    int originLine = 0, originPixel = 0, row = 0;
};

// Results go out through m because ASSERT_EQ can only be used in a function that returns void.
void Measure(const QImage& image, Measurement& m, int page = 0, IntPair resolution = IntPair(120))
{
    ASSERT_EQ(1, m.cube.CreateRgb(9));
    m.cube.SetLayout(17, 22);
    PatchSink sink(&m.cube);
    // The page decides which nodes the patches fill, so it is set before the first line arrives.
    sink.SetPage(page);
    ScannerHandle handle(ImageScanner(image, resolution));
    handle.Scan(sink);
    m.originFound = sink.OriginFound();
    m.originLine = sink.OriginLine();
    m.originPixel = sink.OriginPixel();
    m.row = sink.Row();
}

Rgb Node(const MeasuredCube& cube, int node) { return { cube.At(0, node), cube.At(1, node), cube.At(2, node) }; }

TEST(PatchSinkTest, EveryPatchOfAPageIsMeasured)
{
    // A scanner that reports zero for one or both directions must give the same measurements as
    // one that reports 120.
    for (IntPair resolution : { IntPair(120), IntPair(0, 0), IntPair(120, 0) }) {
        Measurement m;
        Measure(PatchPage(), m, 0, resolution);
        ASSERT_TRUE(m.originFound);
        EXPECT_EQ(kOriginLine, m.originLine);
        EXPECT_EQ(kOriginPixel, m.originPixel);
        EXPECT_EQ(374, m.cube.CountMeasured(0, 729));
        for (int node = 0; node < 374; ++node) ASSERT_EQ(kPatch, Node(m.cube, node)) << node;
    }
}

TEST(PatchSinkTest, PageTwoDropsThePositionsBeyondTheLastColour)
{
    Measurement m;
    Measure(PatchPage(), m, 1);
    // The image shows all 374 patches, but only 729 - 374 = 355 colours are left for this page;
    // the other 19 patches must not spill into page 0.
    EXPECT_EQ(355, m.cube.CountMeasured(374, 729));
    EXPECT_EQ(0, m.cube.CountMeasured(0, 374));
}

// One line or one pixel column of a patch marked: inside the sampled square
// it changes the measurement, outside it does not.
struct SampleCase {
    const char* what;
    bool line;  // a line (across the patch) or a pixel column (down it)
    int offset; // lines below the origin line, or pixels right of the origin pixel
    int node;   // the patch it falls in
    bool sampled;
};

class PatchSinkSampleTest : public ::testing::TestWithParam<SampleCase> { };

TEST_P(PatchSinkSampleTest, SampledSquareOfAPatch)
{
    const SampleCase& c = GetParam();
    QImage image = PatchPage();
    // A marked line crosses all 17 columns, while a marked pixel column stays within row 0.
    if (c.line)
        FillRect(image, kOriginPixel, kOriginLine + c.offset, kOriginPixel + 900, kOriginLine + c.offset + 1, kMark);
    else
        FillRect(image, kOriginPixel + c.offset, kOriginLine, kOriginPixel + c.offset + 1, kOriginLine + 45, kMark);
    Measurement m;
    Measure(image, m);
    // Offsets count from the origin, so a mark that moved it would make the sample check
    // meaningless.
    ASSERT_EQ(kOriginPixel, m.originPixel);
    ASSERT_EQ(kOriginLine, m.originLine);
    const Rgb seen = Node(m.cube, c.node);
    if (c.sampled)
        EXPECT_GT(seen[2], kPatch[2]) << c.what;
    else
        EXPECT_EQ(kPatch, seen) << c.what;
}

// Each pair of cases brackets one edge. Column 0 is sampled from pixel 18 to 27, ten pixels, but
// columns 1 and 16 over nine (70 to 78, 844 to 852), since the pitch is not a whole number of
// pixels.
INSTANTIATE_TEST_SUITE_P(
    Edges, PatchSinkSampleTest,
    ::testing::Values(
        SampleCase { "row 0 line 17", true, 17, 0, false }, SampleCase { "row 0 line 18", true, 18, 0, true },
        SampleCase { "row 0 line 27", true, 27, 0, true }, SampleCase { "row 0 line 28", true, 28, 0, false },
        SampleCase { "column 0 pixel 17", false, 17, 0, false }, SampleCase { "column 0 pixel 18", false, 18, 0, true },
        SampleCase { "column 0 pixel 27", false, 27, 0, true }, SampleCase { "column 0 pixel 28", false, 28, 0, false },
        SampleCase { "column 1 pixel 69", false, 69, 1, false }, SampleCase { "column 1 pixel 70", false, 70, 1, true },
        SampleCase { "column 1 pixel 78", false, 78, 1, true }, SampleCase { "column 1 pixel 79", false, 79, 1, false },
        SampleCase { "column 16 pixel 843", false, 843, 16, false },
        SampleCase { "column 16 pixel 844", false, 844, 16, true },
        SampleCase { "column 16 pixel 852", false, 852, 16, true },
        SampleCase { "column 16 pixel 853", false, 853, 16, false }));

struct OriginCase {
    int run;   // dark pixels per line
    int lines; // lines with the run
    int start; // where the run begins
    bool found;
};

class PatchSinkOriginTest : public ::testing::TestWithParam<OriginCase> { };

TEST_P(PatchSinkOriginTest, LeftEdgeNeedsThirteenPixelsOnThirteenLines)
{
    const OriginCase& c = GetParam();
    QImage image = WhitePage();
    FillRect(image, c.start, 100, c.start + c.run, 100 + c.lines, { 0, 0, 0 });
    Measurement m;
    Measure(image, m);
    EXPECT_EQ(c.found, m.originFound);
    if (c.found) {
        // The origin is the first line of the block, not the thirteenth, at which the block
        // becomes long enough to count.
        EXPECT_EQ(100, m.originLine);
        EXPECT_EQ(c.start, m.originPixel);
    }
}

// Twelve pixels or twelve lines are one too few. A run may touch the left border, but must lie
// within the first 120 pixels: 13 pixels from 107 end at 119, from 108 they end at 120.
INSTANTIATE_TEST_SUITE_P(Runs, PatchSinkOriginTest,
                         ::testing::Values(OriginCase { 12, 40, 30, false }, OriginCase { 13, 12, 30, false },
                                           OriginCase { 13, 13, 30, true }, OriginCase { 40, 40, 0, true },
                                           OriginCase { 13, 40, 107, true }, OriginCase { 13, 40, 108, false }));

TEST(PatchSinkTest, OriginPixelIsTheLeftmostRunStart)
{
    QImage image = WhitePage();
    FillRect(image, 40, 100, 80, 105, { 0, 0, 0 });
    // These three lines reach furthest left and alone decide the result, although the search
    // starts on a run at 40 and later lines begin at 37.
    FillRect(image, 33, 105, 80, 108, { 0, 0, 0 });
    FillRect(image, 37, 108, 80, 120, { 0, 0, 0 });
    Measurement m;
    Measure(image, m);
    ASSERT_TRUE(m.originFound);
    EXPECT_EQ(33, m.originPixel);
}

TEST(PatchSinkTest, RowsAdvanceWithTheirBandsEvenWhenNothingCouldBeMeasured)
{
    // Lines too short to close even the first column: no patch measured, but
    // the row count still walks down the page instead of sticking at row 0.
    const QImage narrow = PatchPage().copy(0, 0, kOriginPixel + 25, 1308);
    // The image is 55 pixels wide: 25 dark pixels a line are enough for the origin, but the
    // sampled square of column 0 reaches pixel 30 + 27 = 57.
    Measurement m;
    Measure(narrow, m);
    ASSERT_TRUE(m.originFound);
    EXPECT_EQ(22, m.row);
    EXPECT_EQ(0, m.cube.CountMeasured(0, 729));
}

TEST(PatchSinkTest, LinesAfterTheLastRowAreIgnored)
{
    QImage image = PatchPage();
    // A dark band below the chart (where the label goes) changes nothing.
    FillRect(image, 0, 1200, 960, 1308, { 0, 0, 0 });
    Measurement m;
    Measure(image, m);
    EXPECT_EQ(22, m.row);
    // Node 373 is the last patch of the page, the one nearest the band.
    EXPECT_EQ(kPatch, Node(m.cube, 373));
}

}
