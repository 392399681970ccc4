/*
 * Converts between logical units and pixels and plans what a ruler draws. A unit's row in the
 * table gives its length as a fraction of an inch; from that and the two extents come the numbered
 * step, the finer marks and their pixels. Planning and snapping count in tenths of a logical unit,
 * so that a step such as 56.7 units stays a whole number. The marker remembers its position and
 * visibility between calls.
 */
#include "RulerScale.h"

#include <algorithm>
#include <cstdlib>

namespace {
const RulerUnit kUnits[4] = {
    { 1, 1, 1, 3, 1, 1, 2, "inches", "in", 3, { 10, 12, 32 } },
    { 100, 254, 1, 4, 1, 2, 3, "centimeters", "cm", 2, { 10, 4, 1 } },
    { 1, 72, 0, 5, 36, 1, 4, "points", "pt", 1, { 1, 1, 1 } },
    { 1, 6, 0, 5, 6, 1, 3, "picas", "pi", 2, { 10, 4, 1 } },
};

std::int64_t CeilToMultiple(std::int64_t value, std::int64_t step)
{
    if (step <= 0) return value;
    // The second modulo brings a negative remainder into range: -7 with step 5 leaves 3 and goes
    // up to -5.
    const std::int64_t remainder = ((value % step) + step) % step;
    return remainder == 0 ? value : value + (step - remainder);
}
} // namespace

const RulerUnit& RulerUnitRow(int unit) { return kUnits[std::clamp(unit, 0, 3)]; }

std::int64_t MulDivRound(std::int64_t value, std::int64_t multiplier, std::int64_t divisor)
{
    if (divisor == 0) return 0;
    return ((value * multiplier * 10) / divisor + 5) / 10;
}

std::int64_t MulDiv(std::int64_t value, std::int64_t multiplier, std::int64_t divisor)
{
    if (divisor == 0) return -1;
    const std::int64_t product = value * multiplier;
    // Rounding the magnitude treats both signs alike: -7 x 1 / 2 becomes -((7 + 1) / 2) = -4.
    const bool negative = (product < 0) != (divisor < 0);
    const std::int64_t magnitude = (std::llabs(product) + std::llabs(divisor) / 2) / std::llabs(divisor);
    return negative ? -magnitude : magnitude;
}

int RulerScale::GetUnitExtent(bool numbered) const
{
    const RulerUnit& row = RulerUnitRow(unit);
    // Logical units of one unit (or one numbered step).
    const std::int64_t units = numbered ? row.unitsPerNumber : 1;
    // With 1440 units per inch, a centimeter is 1440 x 100 / 254 = 567 units and a numbered step
    // of 36 points is 720.
    return static_cast<int>(MulDivRound(logicalExtent, units * row.inchNumerator, row.inchDenominator));
}

std::int64_t RulerScale::PixelOf(std::int64_t position) const
{
    return MulDiv(position - origin, std::llabs(deviceExtent), logicalExtent);
}

std::vector<RulerTick> RulerScale::PlanTicks(int nearPixel, int farPixel, int labelWidth) const
{
    // Positions along the ruler are walked in tenths of a logical unit.
    std::vector<RulerTick> ticks;
    const std::int64_t pixelsPerInch = std::llabs(deviceExtent), logicalPerInch = logicalExtent;
    if (pixelsPerInch == 0 || logicalPerInch == 0) return ticks;
    const RulerUnit& row = RulerUnitRow(unit);
    const std::int64_t numberedTenths = std::int64_t { GetUnitExtent(true) } * 10;
    if (numberedTenths <= 0) return ticks;
    const std::int64_t mediumMarks = row.medium, smallMarks = row.small, numberStep = row.numberStep;

    // Labels too wide for one numbered step are spread over several steps,
    // and the medium marks are left out.
    std::int64_t labelTenths = numberedTenths;
    // At 1440 units and 96 pixels per inch a centimeter takes 38 pixels. A label 50 pixels wide
    // needs 7500 tenths; centimeter labels advance by double steps of 11340, so one is enough and
    // each second centimeter is numbered.
    if (MulDivRound(numberedTenths, pixelsPerInch, logicalPerInch * 10) < labelWidth)
        labelTenths = numberStep
            * ((MulDiv(labelWidth, logicalPerInch, pixelsPerInch) * 10) / (numberStep * numberedTenths) + 1)
            * numberedTenths;
    std::int64_t mediumTenths = 0, smallTenths = 0;
    // A finer step is used only if it divides the numbered step without remainder and its marks
    // stand at least 3 pixels apart. For inches at 1440 units and 96 pixels, the medium step is
    // 7200 tenths (48 pixels) and the small one 1800 (12 pixels).
    if (mediumMarks > 0) {
        const std::int64_t candidate = numberedTenths / (mediumMarks + 1);
        if (candidate > 0 && numberedTenths % candidate == 0 && labelTenths == numberedTenths
            && MulDivRound(candidate, pixelsPerInch, logicalPerInch * 10) >= 3)
            mediumTenths = candidate;
    }
    if (smallMarks > 0) {
        const std::int64_t divisor = mediumMarks > 0 ? (mediumMarks + 1) * (smallMarks + 1) : (smallMarks + 1);
        const std::int64_t candidate = numberedTenths / divisor;
        if (candidate > 0 && numberedTenths % divisor == 0
            && MulDivRound(candidate, pixelsPerInch, logicalPerInch * 10) >= 3)
            smallTenths = candidate;
    }
    // The finest step in use also lands on the coarser marks, so one walk finds both kinds.
    const std::int64_t walkTenths = smallTenths ? smallTenths : (mediumTenths ? mediumTenths : labelTenths);
    auto pixelOf = [&](std::int64_t tenths) {
        return static_cast<int>(MulDivRound(tenths - 10 * std::int64_t { origin }, pixelsPerInch, logicalPerInch * 10));
    };

    // Nothing is planned before the origin, even for a negative nearPixel.
    const std::int64_t start = std::max<std::int64_t>((origin + MulDiv(nearPixel, logicalPerInch, pixelsPerInch)) * 10,
                                                      std::int64_t { origin } * 10);
    for (std::int64_t tenths = CeilToMultiple(start, walkTenths);; tenths += walkTenths) {
        const int pixel = pixelOf(tenths);
        if (pixel > farPixel) break;
        if (tenths % labelTenths == 0) continue;
        if (mediumTenths && tenths % mediumTenths == 0)
            ticks.push_back({ pixel, tenths % numberedTenths == 0 ? 0 : 1, std::nullopt });
        else if (smallTenths && tenths % smallTenths == 0)
            ticks.push_back({ pixel, 2, std::nullopt });
    }
    for (std::int64_t tenths = CeilToMultiple(start, labelTenths);; tenths += labelTenths) {
        const int pixel = pixelOf(tenths);
        ticks.push_back({ pixel, 0, std::to_string(MulDivRound(tenths, row.unitsPerNumber, numberedTenths)) });
        // Tested after the push, so the plan ends with one labelled tick beyond farPixel.
        if (pixel > farPixel) break;
    }
    std::stable_sort(ticks.begin(), ticks.end(),
                     [](const RulerTick& left, const RulerTick& right) { return left.pixel < right.pixel; });
    return ticks;
}

std::string RulerScale::FormatPosition(int position, int decimals) const
{
    const std::int64_t unitExtent = std::llabs(static_cast<std::int64_t>(GetUnitExtent(false)));
    if (unitExtent == 0) return {};
    const std::int64_t magnitude = std::llabs(static_cast<std::int64_t>(position));
    if (decimals == 0) return std::to_string(magnitude / unitExtent);
    const int digits = std::min(std::abs(decimals), 4);
    std::int64_t fractionSteps = 1; // per unit
    for (int i = 0; i < digits; ++i) fractionSteps *= 10;
    fractionSteps = std::max<std::int64_t>(fractionSteps, 10);
    // Rounding before the split lets a carry reach the integer part: 1439 units of a 1440-unit
    // inch at two decimals make 100 steps, shown as 1.00.
    const std::int64_t steps = MulDivRound(magnitude, fractionSteps, unitExtent);
    std::string fraction = std::to_string(steps % fractionSteps);
    // 105 steps leave a fraction of 5, which must read 05 to give 1.05.
    fraction.insert(0, static_cast<size_t>(std::max(0, std::max(digits, 1) - static_cast<int>(fraction.size()))), '0');
    return std::to_string(steps / fractionSteps) + "." + fraction;
}

int SnapPosition(int position, int snapStepTenths)
{
    if (snapStepTenths <= 0) return position;
    const std::int64_t tenths = std::int64_t { position } * 10;
    // With step 7200, position 1000 is 10000 tenths, 2800 above 7200 and 4400 below 14400, so it
    // snaps to 720.
    const std::int64_t lower = tenths - (((tenths % snapStepTenths) + snapStepTenths) % snapStepTenths);
    const std::int64_t upper = lower + snapStepTenths;
    const std::int64_t nearest = (tenths - lower <= upper - tenths) ? lower : upper;
    return static_cast<int>(nearest / 10);
}

int RulerMarker::SetTracker(bool show, int position, bool snapping, int snapStepTenths)
{
    // -1 stands for the current position. Snapping comes before the comparison, so moves that end
    // on the same step need no draw. A shown marker that moves takes two draws, one to erase and
    // one to show it again.
    if (position == -1) position = position_;
    if (snapping) position = SnapPosition(position, snapStepTenths);
    int draws = 0;
    if (show) {
        if (position != position_) {
            if (shown_) ++draws, shown_ = false; // erase at the old place
            position_ = position;
        }
        if (!shown_) ++draws, shown_ = true;
    } else {
        if (shown_) ++draws, shown_ = false;
        position_ = position;
    }
    return draws;
}

int BuildDivisions(std::vector<int>& list, int scale, int count, const int* divisions)
{
    list.clear();
    if (count <= 0 || !divisions) return 0;
    int product = 1;
    // A zero division counts as 1, which keeps the product from becoming zero and the code below
    // from dividing by it.
    for (int i = 0; i < count; ++i) product *= divisions[i] == 0 ? 1 : divisions[i];
    std::vector<int> positions;
    for (int i = 0; i < count; ++i) {
        const int division = divisions[i] == 0 ? 1 : divisions[i];
        // Divisions 2 and 3 give product 6 and the positions 3, 6 and 2, 4, 6. Sorting brings
        // equal ones together, and the list becomes 2, 3, 4, 6, each times scale.
        for (int step = 1; step <= division; ++step) positions.push_back(step * product / division);
    }
    std::sort(positions.begin(), positions.end());
    for (int position : positions)
        if (list.empty() || list.back() != position * scale) list.push_back(position * scale);
    return product;
}
