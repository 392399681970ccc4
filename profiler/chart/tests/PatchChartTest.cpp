/*
 * Follows a patch chart from its row bitmaps to a built profile, with simulated surfaces and
 * scanners in place of hardware. The first tests pin the pixel layout, the colour numbering and
 * the page labels. The scan tests draw a page at 120 dpi, hand that image back as a scan and look
 * at the measured cube. The last tests read, write and build the profile, which needs all 729
 * nodes measured first. Pages, rows, columns and nodes count from zero.
 */
#include "ChartFixtures.h"
#include "PatchChart.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

Rgb ChartColour(int index)
{
    int rgb[3];
    PatchChart::ColourValues(index, rgb);
    return { rgb[0], rgb[1], rgb[2] };
}

TEST(PatchChartTest, RowBitmapPatchesAre38Or37PixelsWide)
{
    struct Span {
        int column, begin, end;
    };
    // Ends are exclusive. By exact arithmetic column 5 would end at (5 * 0.43 + 0.38) * 100 = 253;
    // the expected 252 is what truncating a double just below 253 gives, so that patch is 37 wide.
    const Span spans[] = { { 0, 0, 38 }, { 1, 43, 81 }, { 5, 215, 252 }, { 7, 301, 338 }, { 16, 688, 726 } };
    const QImage bitmap = PatchChart::RowBitmap(0, 1);
    ASSERT_EQ(825, bitmap.width());
    ASSERT_EQ(38, bitmap.height());
    const Rgb white { 255, 255, 255 };
    for (const Span& s : spans) {
        // Row 1 of page 0 follows the 17 colours of row 0, so column 5 shows colour 22.
        const Rgb colour = ChartColour(17 + s.column);
        for (int y : { 0, 37 }) {
            EXPECT_EQ(colour, PixelOf(bitmap, s.begin, y)) << "column " << s.column;
            EXPECT_EQ(colour, PixelOf(bitmap, s.end - 1, y)) << "column " << s.column;
            EXPECT_EQ(white, PixelOf(bitmap, s.end, y)) << "column " << s.column;
            if (s.begin > 0) {
                EXPECT_EQ(white, PixelOf(bitmap, s.begin - 1, y)) << "column " << s.column;
            }
        }
    }
    EXPECT_EQ(white, PixelOf(bitmap, 824, 0));
}

TEST(PatchChartTest, ColoursOfThePages)
{
    struct Case {
        int page, row, column, index;
        Rgb rgb;
    };
    // Positions run row by row, 374 to a page: page 1, row 20, column 13 is 374 + 340 + 13 = 727.
    // Positions past the last colour repeat 728, which is white. The index read in base 9 gives
    // the red, green and blue levels: 374 is 4, 5, 5, hence 128, 160, 160.
    const Case cases[] = {
        { 0, 0, 0, 0, { 0, 0, 0 } },           { 0, 0, 8, 8, { 0, 0, 255 } },
        { 0, 0, 9, 9, { 0, 32, 0 } },          { 0, 21, 16, 373, { 128, 160, 128 } },
        { 1, 0, 0, 374, { 128, 160, 160 } },   { 1, 20, 13, 727, { 255, 255, 224 } },
        { 1, 20, 14, 728, { 255, 255, 255 } }, { 1, 20, 15, 728, { 255, 255, 255 } },
        { 1, 21, 16, 728, { 255, 255, 255 } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.index, PatchChart::ColourIndex(c.page, c.row, c.column));
        EXPECT_EQ(c.rgb, ChartColour(c.index)) << c.index;
    }
    EXPECT_EQ(374, PatchChart::PatchesOnPage(0));
    EXPECT_EQ(355, PatchChart::PatchesOnPage(1));
}

TEST(PatchChartTest, PrintedPageGeometryAt300Dpi)
{
    PatchChart chart;
    chart.SetLabel("etiqueta");
    RasterSurface surface(300, 300, 2450, 3240);
    chart.PrintPage(surface, 0);
    const QImage& page = surface.Image();
    const Rgb white { 255, 255, 255 };
    struct Probe {
        int row, column;
    };
    for (const Probe p : { Probe { 0, 0 }, Probe { 0, 16 }, Probe { 10, 5 }, Probe { 21, 7 }, Probe { 21, 16 } }) {
        const int top = static_cast<int>((p.row * 0.43 + 0.4) * 300);
        // Each bitmap pixel becomes three device pixels, so the column is truncated at 100 per
        // inch before scaling: column 5 starts at 75 + 215 * 3 = 720.
        const int left = 75 + static_cast<int>(p.column * 0.43 * 100) * 3;
        const Rgb colour = ChartColour(PatchChart::ColourIndex(0, p.row, p.column));
        EXPECT_EQ(colour, PixelOf(page, left, top)) << p.row << "," << p.column;
        // The offset 110 is the last pixel of a 37-pixel patch printed three times as wide (111),
        // so the probe also holds for the narrow columns 5 and 7. The height is 38 * 3 = 114 for
        // every row.
        EXPECT_EQ(colour, PixelOf(page, left + 110, top + 113)) << p.row << "," << p.column;
        EXPECT_EQ(white, PixelOf(page, left, top + 114)) << p.row << "," << p.column;
        EXPECT_EQ(white, PixelOf(page, left - 1, top)) << p.row << "," << p.column;
        EXPECT_EQ(white, PixelOf(page, left, top - 1)) << p.row << "," << p.column;
    }
    EXPECT_EQ(IntPair(300, 300), chart.PrintedDotsPerInch());

    ASSERT_EQ(1u, surface.Texts().size());
    const RasterSurface::TextCall& text = surface.Texts()[0];
    EXPECT_EQ("etiqueta", text.text);
    // Half the surface width of 2450. The label's top lies below the last row of patches, which
    // ends near 2943.
    EXPECT_EQ(1225, text.centreX);
    EXPECT_EQ(2973, text.top);
    EXPECT_EQ(30, text.style.height);
    EXPECT_EQ(21, text.style.averageWidth);
    EXPECT_EQ((Rgb { 255, 32, 32 }), (Rgb { text.style.red, text.style.green, text.style.blue }));
}

TEST(PatchChartTest, PrintRunLabelsEveryPage)
{
    PatchChart chart;
    SimulatedPrinter printer;
    // PrintChart opens and closes the document itself and labels each page with a number counted
    // from one.
    chart.PrintChart(printer, "Inkjet 9", "Papel fino", "18/12/26");
    EXPECT_EQ("Tintora Patches", printer.DocumentName());
    EXPECT_TRUE(printer.Ended());
    ASSERT_EQ(2u, printer.Texts().size());
    EXPECT_EQ("Impresora: Inkjet 9, Modo: Papel fino, página 1 a la 2, 18/12/26", printer.Texts()[0].at(0).text);
    EXPECT_EQ("Impresora: Inkjet 9, Modo: Papel fino, página 2 a la 2, 18/12/26", printer.Texts()[1].at(0).text);
}

// The chart drawn straight at the scan's resolution, as a perfect printer
// and scanner would deliver it: the scan area starts at the printable area.
QImage ChartAt120Dpi(int page)
{
    PatchChart chart;
    // The size is 8.0 by 10.9 inches at 120 dpi, the same as the area ChartScanTest expects the
    // chart to request.
    RasterSurface surface(120, 120, 960, 1308);
    chart.PrintPage(surface, page);
    return surface.Image();
}

class ChartScanTest : public ::testing::Test {
protected:
    // Every call gets a new scanner but the same chart, so pages scanned one after the other
    // within a test add up in one cube.
    PatchChart::PageScan Scan(const QImage& image, int page)
    {
        ScannerHandle handle(ImageScanner(image));
        return chart.ScanPage(handle, page);
    }
    PatchChart chart;
};

TEST_F(ChartScanTest, BothPagesMeasureEveryColourExactly)
{
    ASSERT_EQ(PatchChart::PageScan::Complete, Scan(ChartAt120Dpi(0), 0));
    ASSERT_EQ(PatchChart::PageScan::Complete, Scan(ChartAt120Dpi(1), 1));
    ASSERT_TRUE(chart.Measured().IsComplete());
    for (int node = 0; node < 729; ++node) {
        const Rgb expected = ChartColour(node);
        for (int c = 0; c < 3; ++c) ASSERT_EQ(expected[c], chart.Measured().At(c, node)) << "node " << node;
    }
}

TEST_F(ChartScanTest, ScanSetsUpTheScannerInOrder)
{
    auto scanner = ImageScanner(ChartAt120Dpi(0));
    // The pointer is taken before the move, because the handle owns the scanner afterwards; it may
    // be read only while the handle lives.
    FunctionScanner* fake = scanner.get();
    ScannerHandle handle(std::move(scanner));
    chart.ScanPage(handle, 0);
    EXPECT_EQ(1, fake->resets_);
    EXPECT_EQ(IntPair(120, 120), fake->resolution_);
    EXPECT_EQ(100.0, fake->magnification_);
    // From 0.1 to 8.1 and from 0.1 to 11.0 inches: 960 by 1308 pixels at 120 dpi.
    EXPECT_EQ(ScanRect(0.1, 0.1, 8.1, 11.0), fake->area_);
}

TEST_F(ChartScanTest, APageThatDidNotYieldAllItsPatchesMustBeScannedAgain)
{
    QImage blank(960, 1308, QImage::Format_RGB888);
    blank.fill(Qt::white);
    const QImage cut = ChartAt120Dpi(0).copy(0, 0, 960, 700); // the scan ended early
    // The cast gives both list elements the type const QImage*; without it the list's type could
    // not be deduced, as blank is not const.
    for (const QImage* image : { static_cast<const QImage*>(&blank), &cut }) {
        EXPECT_EQ(image == &cut ? PatchChart::PageScan::Incomplete : PatchChart::PageScan::NotAChartPage,
                  Scan(*image, 0));
        // The cut sheet still shows twelve whole rows, yet none of their patches may stay in the
        // cube: a page counts completely or not at all.
        EXPECT_EQ(0, chart.Measured().CountMeasured(0, 374));
        EXPECT_FALSE(chart.BuildProfile());
        EXPECT_FALSE(chart.GetRecord().has_value());
    }
    // A page scanned again after a failure is measured afresh.
    ASSERT_EQ(PatchChart::PageScan::Complete, Scan(ChartAt120Dpi(0), 0));
    // The failed second page must not cost the first one its values, so scanning page 1 again is
    // enough to complete the cube.
    EXPECT_EQ(PatchChart::PageScan::NotAChartPage, Scan(blank, 1));
    EXPECT_FALSE(chart.Measured().IsComplete());
    EXPECT_FALSE(chart.BuildProfile());
    ASSERT_EQ(PatchChart::PageScan::Complete, Scan(ChartAt120Dpi(1), 1));
    EXPECT_TRUE(chart.Measured().IsComplete());
}

TEST_F(ChartScanTest, PagesScannedInTheWrongOrderAreCaught)
{
    EXPECT_EQ(PatchChart::PageScan::OtherPage, Scan(ChartAt120Dpi(1), 0));
    EXPECT_EQ(0, chart.Measured().CountMeasured(0, 729));
    ASSERT_EQ(PatchChart::PageScan::Complete, Scan(ChartAt120Dpi(0), 0));
    // Offering the first page again is refused and leaves its 374 measurements as they were.
    EXPECT_EQ(PatchChart::PageScan::OtherPage, Scan(ChartAt120Dpi(0), 1));
    EXPECT_EQ(374, chart.Measured().CountMeasured(0, 729));
    EXPECT_FALSE(chart.BuildProfile());
}

}

namespace {

TEST(PatchChartReadTest, ARecordReadsIntoAChartWhoseBuildFailed)
{
    PatchChart chart;
    chart.Measured().CreateRgb(9);
    chart.Measured().SetLayout(17, 22);
    // The cube has its nodes and layout but no measured entry, so the build fails; the read that
    // follows must still make the chart writable.
    ASSERT_FALSE(chart.BuildProfile());
    std::string bytes(2443, '\x42');
    std::istringstream in(bytes, std::ios::binary);
    ASSERT_TRUE(chart.Read(in));
    std::ostringstream out(std::ios::binary);
    ASSERT_TRUE(chart.Write(out));
    EXPECT_EQ(bytes, out.str());
}

}

namespace {

TEST(PatchChartBuildTest, ProgressWindowFollowsTheBuildAndReachesTheEnd)
{
    PatchChart chart;
    // A measured chart of a plain printer: every position of both pages.
    ASSERT_EQ(1, chart.Measured().CreateRgb(9));
    chart.Measured().SetLayout(17, 22);
    for (int page = 0; page < 2; ++page)
        for (int row = 0; row < 22; ++row)
            for (int column = 0; column < 17; ++column) {
                const int index = page * 374 + row * 17 + column;
                // The second page has 374 positions but only 355 colours; those after row 20,
                // column 14 have no node to fill.
                if (index > 728) continue;
                int rgb[3];
                PatchChart::ColourValues(index, rgb);
                // SetEntry takes the column before the row. Each channel is squeezed into a
                // narrower range but keeps its order, so the simulated printer can be inverted:
                // red 32 becomes 20 + 7040 / 255 = 47.
                chart.Measured().SetEntry(page, column, row, 20 + rgb[0] * 220 / 255, 25 + rgb[1] * 220 / 255,
                                          22 + rgb[2] * 225 / 255);
            }
    ASSERT_TRUE(chart.Measured().IsComplete());

    std::vector<int> seen;
    ASSERT_TRUE(chart.BuildProfile([&seen](int percent) { seen.push_back(percent); }));
    // One report more than there are nodes. With at most 101 different percentages many repeat,
    // which is_sorted accepts; only a step backwards fails.
    ASSERT_EQ(730u, seen.size());
    EXPECT_EQ(0, seen.front());
    EXPECT_EQ(100, seen.back());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    const auto first = chart.GetRecord();
    ASSERT_TRUE(first.has_value());
    EXPECT_FLOAT_EQ(0.15f, chart.GetProfile().Brightness());
    EXPECT_FLOAT_EQ(0.25f, chart.GetProfile().GreyBlend());

    // The windowed form builds the same profile.
    ASSERT_TRUE(chart.BuildProfile(nullptr, QStringLiteral("Calculando el perfil")));
    EXPECT_EQ(first, chart.GetRecord());
    EXPECT_FALSE(PatchChart::TodayText().empty());
}

}
