#include "ChartPageCheck.h"

#include "MeasuredCube.h"
#include "PatchChart.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

namespace {

constexpr int kLevels = 9;
// Fewer patches than two rows tell nothing.
constexpr int kLeastPatches = 2 * PatchChart::kColumns;
// The reading of the sheet as it lies explains 0.87 and more of what was
// measured with every printer and scanner that a 9 x 9 x 9 profile can
// correct (the least from dark, low-contrast scanners behind steep printers
// with patches 10 to 15 levels off). Its other readings share its slowly
// rising red and explain up to 0.6, far below it; on a photo, a shuffled
// chart or a blank sheet no reading whose own components lead explains more
// than 0.3.
constexpr double kFollows = 0.6;
// Where a page prints every level of a component, that component leads its
// own channel: no printer or scanner mixes another colour in at more than
// half as much. A vertical gradient, explained by the rows' red alone, does
// not lead. (Red spans half its levels on a page, and there the others'
// overlap may outweigh it.)
constexpr double kLeadShare = 0.5;
// Passes over the three curves; the chart's levels are close to independent,
// so the fit settles in two or three.
constexpr int kPasses = 8;

// One way the sheet may lie: a page laid upright or turned by 180 degrees
// (its last patch first); a turned page whose blank corner hid the first
// patches is seen shifted by whole patches.
struct Layout {
    int page;
    bool turned;
    int rowShift = 0;
    int columnShift = 0;
};

struct Patch {
    std::array<int, 3> level; // the printed levels, 0 to 8
    std::array<int, 3> value; // the measured channels
};

std::array<int, 3> PrintedLevels(const Layout& layout, int position)
{
    int row = position / PatchChart::kColumns;
    int column = position % PatchChart::kColumns;
    if (layout.turned) {
        row = PatchChart::kRows - 1 - row - layout.rowShift;
        column = PatchChart::kColumns - 1 - column - layout.columnShift;
        // Paper: as white as the chart's white patch.
        if (row < 0 || column < 0) return { kLevels - 1, kLevels - 1, kLevels - 1 };
    }
    const int index = PatchChart::ColourIndex(layout.page, row, column);
    return { index / (kLevels * kLevels), (index / kLevels) % kLevels, index % kLevels };
}

// The rising curve of one component, a value per level, fitted to the
// averages `mean` over `count` patches: the pool-adjacent-violators least
// squares fit. Levels without patches take their lower neighbour's value.
void MakeRising(std::array<double, kLevels>& mean, const std::array<int, kLevels>& count)
{
    std::array<double, kLevels> blockValue {};
    std::array<double, kLevels> blockWeight {};
    std::array<int, kLevels> blockEnd {};
    int blocks = 0;
    for (int level = 0; level < kLevels; ++level) {
        if (count[std::size_t(level)] == 0) continue;
        blockValue[std::size_t(blocks)] = mean[std::size_t(level)];
        blockWeight[std::size_t(blocks)] = count[std::size_t(level)];
        blockEnd[std::size_t(blocks)] = level;
        ++blocks;
        while (blocks > 1 && blockValue[std::size_t(blocks - 2)] > blockValue[std::size_t(blocks - 1)]) {
            const std::size_t a = std::size_t(blocks - 2), b = std::size_t(blocks - 1);
            const double weight = blockWeight[a] + blockWeight[b];
            blockValue[a] = (blockValue[a] * blockWeight[a] + blockValue[b] * blockWeight[b]) / weight;
            blockWeight[a] = weight;
            blockEnd[a] = blockEnd[b];
            --blocks;
        }
    }
    double value = blocks > 0 ? blockValue[0] : 0.0;
    for (int level = 0, block = 0; level < kLevels; ++level) {
        if (block < blocks && count[std::size_t(level)] > 0) value = blockValue[std::size_t(block)];
        mean[std::size_t(level)] = value;
        if (block < blocks && level == blockEnd[std::size_t(block)]) ++block;
    }
}

struct ChannelFit {
    // The share of the channel's variance that the three curves explain.
    double explained = 0.0;
    // How far each component's curve rises over the levels printed.
    std::array<double, 3> rise {};
};

// One measured channel as a sum of three rising curves of the printed levels,
// by least squares: each curve in turn is fitted to what the other two leave.
ChannelFit FitChannel(std::span<const Patch> patches, int channel)
{
    double mean = 0.0;
    for (const Patch& patch : patches) mean += patch.value[std::size_t(channel)];
    mean /= double(patches.size());
    std::array<std::array<double, kLevels>, 3> curve {};
    std::array<std::array<int, kLevels>, 3> count {};
    for (const Patch& patch : patches)
        for (std::size_t k = 0; k < 3; ++k) ++count[k][std::size_t(patch.level[k])];
    for (int pass = 0; pass < kPasses; ++pass)
        for (std::size_t k = 0; k < 3; ++k) {
            std::array<double, kLevels> left {};
            for (const Patch& patch : patches) {
                double rest = patch.value[std::size_t(channel)] - mean;
                for (std::size_t j = 0; j < 3; ++j)
                    if (j != k) rest -= curve[j][std::size_t(patch.level[j])];
                left[std::size_t(patch.level[k])] += rest;
            }
            for (int level = 0; level < kLevels; ++level)
                if (count[k][std::size_t(level)] > 0) left[std::size_t(level)] /= count[k][std::size_t(level)];
            MakeRising(left, count[k]);
            double centre = 0.0;
            for (int level = 0; level < kLevels; ++level)
                centre += left[std::size_t(level)] * count[k][std::size_t(level)];
            centre /= double(patches.size());
            for (double& v : left) v -= centre;
            curve[k] = left;
        }
    ChannelFit fit;
    double residual = 0.0, total = 0.0;
    for (const Patch& patch : patches) {
        double predicted = mean;
        for (std::size_t k = 0; k < 3; ++k) predicted += curve[k][std::size_t(patch.level[k])];
        const double y = patch.value[std::size_t(channel)];
        residual += (y - predicted) * (y - predicted);
        total += (y - mean) * (y - mean);
    }
    // A channel that hardly varies (a blank or flat sheet) explains nothing.
    fit.explained = total < double(patches.size()) ? 0.0 : std::max(0.0, 1.0 - residual / total);
    for (std::size_t k = 0; k < 3; ++k) {
        double low = 0.0, high = 0.0;
        bool first = true;
        for (int level = 0; level < kLevels; ++level) {
            if (count[k][std::size_t(level)] == 0) continue;
            const double v = curve[k][std::size_t(level)];
            low = first ? v : std::min(low, v);
            high = first ? v : std::max(high, v);
            first = false;
        }
        fit.rise[k] = high - low;
    }
    return fit;
}

struct LayoutFit {
    // The share of what was measured that the layout explains, over the
    // three channels; -1 when too few patches were measured.
    double explained = -1.0;
    // Every component printed at all its levels leads its own channel.
    bool ownLead = false;
};

LayoutFit FitLayout(const MeasuredCube& grid, const Layout& layout)
{
    std::vector<Patch> patches;
    for (int position = 0; position < PatchChart::kPatchesPerPage; ++position) {
        if (!grid.IsMeasured(position)) continue;
        patches.push_back(
            { PrintedLevels(layout, position), { grid.At(0, position), grid.At(1, position), grid.At(2, position) } });
    }
    LayoutFit fit;
    if (int(patches.size()) < kLeastPatches) return fit;
    fit.explained = 0.0;
    fit.ownLead = true;
    for (int channel = 0; channel < 3; ++channel) {
        const ChannelFit channelFit = FitChannel(patches, channel);
        fit.explained += channelFit.explained / 3.0;
        std::array<bool, kLevels> printed {};
        for (const Patch& patch : patches) printed[std::size_t(patch.level[std::size_t(channel)])] = true;
        if (std::find(printed.begin(), printed.end(), false) != printed.end()) continue;
        const double most = *std::max_element(channelFit.rise.begin(), channelFit.rise.end());
        if (channelFit.rise[std::size_t(channel)] < kLeadShare * most || most <= 0.0) fit.ownLead = false;
    }
    return fit;
}

}

ChartPageCheck::Sheet ChartPageCheck::Judge(const MeasuredCube& grid, int page, LabelPlace label)
{
    const int other = 1 - page;
    struct Reading {
        Layout layout;
        Sheet sheet;
    };
    std::vector<Reading> readings { { { page, false }, Sheet::ThisPage }, { { other, false }, Sheet::OtherPage } };
    // A turned page is found from its last rows; its blank corner (page 2)
    // and a first row out of reach shift it by whole rows and patches.
    for (int rowShift = 0; rowShift <= 2; ++rowShift)
        for (int columnShift = 0; columnShift <= 2; ++columnShift)
            for (int turnedPage : { page, other })
                readings.push_back({ { turnedPage, true, rowShift, columnShift }, Sheet::Turned });

    double best = -1.0;
    Sheet sheet = Sheet::NotAChartPage;
    for (const Reading& reading : readings) {
        const LayoutFit fit = FitLayout(grid, reading.layout);
        if (fit.ownLead && fit.explained > best) {
            best = fit.explained;
            sheet = reading.sheet;
        }
    }
    if (best >= kFollows) return sheet;
    return label == LabelPlace::AtStart ? Sheet::Turned : Sheet::NotAChartPage;
}
