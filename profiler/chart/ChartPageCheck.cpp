#include "ChartPageCheck.h"

#include "MeasuredCube.h"
#include "PatchChart.h"

#include <algorithm>
#include <cmath>

namespace {

// The right page follows its printed values closely (0.9 and more with any
// printer and scanner that can make a profile); the other page, a turned
// page or a foreign sheet stays far below.
constexpr double kFollows = 0.7;
// A channel whose printed values hardly vary over the patches measured (red
// on the first rows of page 1) tells nothing.
constexpr double kLeastPrintedSpread = 8.0;
// Fewer patches than two rows tell nothing.
constexpr int kLeastPatches = 2 * PatchChart::kColumns;
constexpr int kPaper = 255;

// The printed component value at a measured position, for a page laid
// upright or turned by 180 degrees (its last patch first); a turned page
// whose blank corner hid the first patches is seen shifted by whole patches.
int PrintedValue(int page, bool turned, int rowShift, int columnShift, int position, int channel)
{
    int row = position / PatchChart::kColumns;
    int column = position % PatchChart::kColumns;
    if (turned) {
        row = PatchChart::kRows - 1 - row - rowShift;
        column = PatchChart::kColumns - 1 - column - columnShift;
        if (row < 0 || column < 0) return kPaper;
    }
    int rgb[3];
    PatchChart::ColourValues(PatchChart::ColourIndex(page, row, column), rgb);
    return rgb[channel];
}

}

double ChartPageCheck::Fit(const MeasuredCube& grid, int page, bool turned, int rowShift, int columnShift)
{
    double weakest = 2.0;
    for (int channel = 0; channel < 3; ++channel) {
        double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
        for (int position = 0; position < PatchChart::kPatchesPerPage; ++position) {
            if (!grid.IsMeasured(position)) continue;
            const double x = PrintedValue(page, turned, rowShift, columnShift, position, channel);
            const double y = grid.At(channel, position);
            n += 1;
            sx += x;
            sy += y;
            sxx += x * x;
            syy += y * y;
            sxy += x * y;
        }
        if (n < kLeastPatches) return -1.0;
        const double vx = sxx / n - (sx / n) * (sx / n);
        const double vy = syy / n - (sy / n) * (sy / n);
        if (vx < kLeastPrintedSpread * kLeastPrintedSpread) continue;
        const double correlation = vy < 1.0 ? 0.0 : (sxy / n - (sx / n) * (sy / n)) / std::sqrt(vx * vy);
        weakest = std::min(weakest, correlation);
    }
    return weakest > 1.5 ? -1.0 : weakest;
}

ChartPageCheck::Sheet ChartPageCheck::Judge(const MeasuredCube& grid, int page, LabelPlace label)
{
    const int other = 1 - page;
    double best = Fit(grid, page, false);
    Sheet sheet = Sheet::ThisPage;
    auto consider = [&](double fit, Sheet kind) {
        if (fit > best) {
            best = fit;
            sheet = kind;
        }
    };
    consider(Fit(grid, other, false), Sheet::OtherPage);
    // A turned page is found from its last rows; its blank corner (page 2)
    // and a first row out of reach shift it by whole rows and patches.
    for (int rowShift = 0; rowShift <= 2; ++rowShift)
        for (int columnShift = 0; columnShift <= 2; ++columnShift)
            for (int turnedPage : { page, other })
                consider(Fit(grid, turnedPage, true, rowShift, columnShift), Sheet::Turned);
    if (best >= kFollows) return sheet;
    return label == LabelPlace::AtStart ? Sheet::Turned : Sheet::NotAChartPage;
}
