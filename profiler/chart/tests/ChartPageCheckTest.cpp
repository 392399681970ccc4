// The scanned sheet is measured only when it is the page asked for: the
// chart's other page, either page turned round, a blank sheet or a sheet of
// something else are told apart, while a real scan of the right page (noise,
// blur, a few millimetres off the corner, slightly turned) is taken.
#include "ChartFixtures.h"
#include "ChartPageCheck.h"
#include "PatchChart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using Scan = PatchChart::PageScan;

// The two chart pages as a 300 dpi printer puts them on paper.
const std::vector<QImage>& Printed()
{
    static const std::vector<QImage> pages = [] {
        SimulatedPrinter device;
        PatchChart chart;
        chart.PrintChart(device, "Oficina color", "Normal", "19/12/26");
        return device.Pages();
    }();
    return pages;
}

QImage Turned(const QImage& paper) { return paper.mirrored(true, true); }

QImage BlankPaper()
{
    QImage paper = Printed()[0].copy();
    paper.fill(QColor(246, 241, 232));
    return paper;
}

// A sheet laid out as the chart, its patches in another order: a chart of
// some other program.
QImage ForeignChart()
{
    QImage paper = BlankPaper();
    std::vector<int> order(729);
    for (int i = 0; i < 729; ++i) order[std::size_t(i)] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(27));
    QImage rows(PatchChart::kRowBitmapWidth, PatchChart::kRowBitmapHeight * PatchChart::kRows, QImage::Format_RGB888);
    for (int r = 0; r < PatchChart::kRows; ++r) {
        QImage row = PatchChart::RowBitmap(0, r);
        for (int c = 0; c < PatchChart::kColumns; ++c) {
            int rgb[3];
            PatchChart::ColourValues(order[std::size_t(r * PatchChart::kColumns + c)], rgb);
            const int begin = static_cast<int>(c * 0.43 * 100), end = static_cast<int>((c * 0.43 + 0.38) * 100);
            for (int y = 0; y < row.height(); ++y)
                for (int x = begin; x < end; ++x) SetPixel(row, x, y, { rgb[0], rgb[1], rgb[2] });
        }
        for (int y = 0; y < row.height(); ++y)
            std::copy_n(row.constScanLine(y), row.width() * 3, rows.scanLine(r * PatchChart::kRowBitmapHeight + y));
    }
    // Where the printer put the real chart: 0.42 inch in, rows 0.43 inch apart.
    for (int r = 0; r < PatchChart::kRows; ++r)
        for (int y = 0; y < 114; ++y)
            for (int x = 0; x < 2475; ++x) {
                const int py = static_cast<int>((0.21 + 0.4 + r * 0.43) * 300) + y;
                const Rgb seen = PixelOf(rows, x * 100 / 300, r * PatchChart::kRowBitmapHeight + y * 100 / 300);
                SetPixel(paper, 126 + x, py, PrinterModel().Print(seen));
            }
    return paper;
}

struct SheetCase {
    const char* name;
    int sheet; // 0 or 1: a printed page; 2 blank; 3 foreign
    bool turned;
    int askedPage;
    FlatbedModel bed;
    Scan expected;
};

void PrintTo(const SheetCase& c, std::ostream* out) { *out << c.name; }

FlatbedModel Lying(double left, double top, double skew, int noise)
{
    FlatbedModel bed;
    bed.paperLeft = left;
    bed.paperTop = top;
    bed.skewDegrees = skew;
    bed.noise = noise;
    return bed;
}

const FlatbedModel kSquare = Lying(0.0, 0.0, 0.0, 1);
// A few millimetres off the corner, slightly turned, a noisy scanner.
const FlatbedModel kCareless = Lying(0.18, 0.12, -0.6, 4);

const SheetCase kSheets[] = {
    { "Page1", 0, false, 0, kSquare, Scan::Complete },
    { "Page2", 1, false, 1, kSquare, Scan::Complete },
    { "Page1Careless", 0, false, 0, kCareless, Scan::Complete },
    { "Page2Careless", 1, false, 1, kCareless, Scan::Complete },
    { "Page2ForPage1", 1, false, 0, kSquare, Scan::OtherPage },
    { "Page1ForPage2", 0, false, 1, kCareless, Scan::OtherPage },
    { "Page1Turned", 0, true, 0, kSquare, Scan::Turned },
    { "Page2Turned", 1, true, 1, kSquare, Scan::Turned },
    { "Page2TurnedCareless", 1, true, 1, kCareless, Scan::Turned },
    { "Page2TurnedForPage1", 1, true, 0, kSquare, Scan::Turned },
    { "Page1TurnedForPage2", 0, true, 1, kCareless, Scan::Turned },
    { "BlankForPage1", 2, false, 0, kSquare, Scan::NotAChartPage },
    { "BlankForPage2", 2, false, 1, kCareless, Scan::NotAChartPage },
    { "ForeignChartForPage1", 3, false, 0, kSquare, Scan::NotAChartPage },
    { "ForeignChartForPage2", 3, false, 1, kCareless, Scan::NotAChartPage },
};

class SheetCheck : public ::testing::TestWithParam<SheetCase> { };

TEST_P(SheetCheck, OnlyTheRightPageIsMeasured)
{
    const SheetCase& c = GetParam();
    QImage paper = c.sheet < 2 ? Printed()[std::size_t(c.sheet)] : c.sheet == 2 ? BlankPaper() : ForeignChart();
    if (c.turned) paper = Turned(paper);
    PatchChart chart;
    if (c.askedPage == 1) {
        // Page 1 came first, as the wizard asks.
        ScannerHandle first(FlatbedScanner(Printed()[0], kSquare, 3));
        ASSERT_EQ(Scan::Complete, chart.ScanPage(first, 0));
    }
    ScannerHandle scanner(FlatbedScanner(paper, c.bed, 11));
    EXPECT_EQ(c.expected, chart.ScanPage(scanner, c.askedPage));
    const int first = c.askedPage * PatchChart::kPatchesPerPage;
    const int patches = PatchChart::PatchesOnPage(c.askedPage);
    // Only the right page is taken; anything else leaves the page to scan again.
    EXPECT_EQ(c.expected == Scan::Complete ? patches : 0, chart.Measured().CountMeasured(first, first + patches));
    if (c.askedPage == 1) {
        EXPECT_EQ(PatchChart::kPatchesPerPage, chart.Measured().CountMeasured(0, first));
    }
}

INSTANTIATE_TEST_SUITE_P(Sheets, SheetCheck, ::testing::ValuesIn(kSheets),
                         [](const ::testing::TestParamInfo<SheetCase>& info) { return std::string(info.param.name); });

}
