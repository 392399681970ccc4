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
    const std::int64_t r = ((value % step) + step) % step;
    return r == 0 ? value : value + (step - r);
}
} // namespace

const RulerUnit& RulerUnitRow(int unit) { return kUnits[std::clamp(unit, 0, 3)]; }

std::int64_t MulDivRound(std::int64_t a, std::int64_t b, std::int64_t n)
{
    if (n == 0) return 0;
    return ((a * b * 10) / n + 5) / 10;
}

std::int64_t MulDiv(std::int64_t a, std::int64_t b, std::int64_t n)
{
    if (n == 0) return -1;
    const std::int64_t product = a * b;
    const bool negative = (product < 0) != (n < 0);
    const std::int64_t magnitude = (std::llabs(product) + std::llabs(n) / 2) / std::llabs(n);
    return negative ? -magnitude : magnitude;
}

int RulerScale::GetUnitExtent(bool numbered) const
{
    const RulerUnit& row = RulerUnitRow(unit);
    // MulDivRound3(extent, units, a, b) = MulDivRound(extent, units x b, a):
    // logical units of one unit (or one numbered step).
    const std::int64_t units = numbered ? row.unitsPerNumber : 1;
    return static_cast<int>(MulDivRound(logicalExtent, units * row.perInchA, row.perInchB));
}

std::int64_t RulerScale::PixelOf(std::int64_t position) const
{
    return MulDiv(position - origin, std::llabs(deviceExtent), logicalExtent);
}

std::vector<RulerTick> RulerScale::PlanTicks(int nearPixel, int farPixel, int labelWidth) const
{
    std::vector<RulerTick> ticks;
    const std::int64_t D = std::llabs(deviceExtent), L = logicalExtent;
    if (D == 0 || L == 0) return ticks;
    const RulerUnit& row = RulerUnitRow(unit);
    const std::int64_t N = std::int64_t { GetUnitExtent(true) } * 10;
    if (N <= 0) return ticks;
    const std::int64_t m = row.medium, s = row.small, step = row.numberStep;

    std::int64_t S = N;
    if (MulDivRound(N, D, L * 10) < labelWidth) S = step * ((MulDiv(labelWidth, L, D) * 10) / (step * N) + 1) * N;
    std::int64_t M = 0, K = 0;
    if (m > 0) {
        const std::int64_t candidate = N / (m + 1);
        if (candidate > 0 && N % candidate == 0 && S == N && MulDivRound(candidate, D, L * 10) >= 3) M = candidate;
    }
    if (s > 0) {
        const std::int64_t divisor = m > 0 ? (m + 1) * (s + 1) : (s + 1);
        const std::int64_t candidate = N / divisor;
        if (candidate > 0 && N % divisor == 0 && MulDivRound(candidate, D, L * 10) >= 3) K = candidate;
    }
    const std::int64_t walk = K ? K : (M ? M : S);
    auto pixelOf = [&](std::int64_t tenths) {
        return static_cast<int>(MulDivRound(tenths - 10 * std::int64_t { origin }, D, L * 10));
    };

    const std::int64_t start
        = std::max<std::int64_t>((origin + MulDiv(nearPixel, L, D)) * 10, std::int64_t { origin } * 10);
    for (std::int64_t p = CeilToMultiple(start, walk);; p += walk) {
        const int pixel = pixelOf(p);
        if (pixel > farPixel) break;
        if (p % S == 0) continue;
        if (M && p % M == 0)
            ticks.push_back({ pixel, p % N == 0 ? 0 : 1, std::nullopt });
        else if (K && p % K == 0)
            ticks.push_back({ pixel, 2, std::nullopt });
    }
    for (std::int64_t p = CeilToMultiple(start, S);; p += S) {
        const int pixel = pixelOf(p);
        ticks.push_back({ pixel, 0, std::to_string(MulDivRound(p, row.unitsPerNumber, N)) });
        if (pixel > farPixel) break;
    }
    std::stable_sort(ticks.begin(), ticks.end(),
                     [](const RulerTick& a, const RulerTick& b) { return a.pixel < b.pixel; });
    return ticks;
}

std::string RulerScale::FormatPosition(int position, int decimals) const
{
    const std::int64_t U = std::llabs(static_cast<std::int64_t>(GetUnitExtent(false)));
    if (U == 0) return {};
    const std::int64_t magnitude = std::llabs(static_cast<std::int64_t>(position));
    if (decimals == 0) return std::to_string(magnitude / U);
    const int digits = std::min(std::abs(decimals), 4);
    std::int64_t F = 1;
    for (int i = 0; i < digits; ++i) F *= 10;
    F = std::max<std::int64_t>(F, 10);
    const std::int64_t V = MulDivRound(magnitude, F, U);
    std::string fraction = std::to_string(V % F);
    fraction.insert(0, static_cast<size_t>(std::max(0, std::max(digits, 1) - static_cast<int>(fraction.size()))), '0');
    return std::to_string(V / F) + "." + fraction;
}

int SnapPosition(int position, int snapStepTenths)
{
    if (snapStepTenths <= 0) return position;
    const std::int64_t tenths = std::int64_t { position } * 10;
    const std::int64_t lower = tenths - (((tenths % snapStepTenths) + snapStepTenths) % snapStepTenths);
    const std::int64_t upper = lower + snapStepTenths;
    const std::int64_t nearest = (tenths - lower <= upper - tenths) ? lower : upper;
    return static_cast<int>(nearest / 10);
}

int RulerMarker::SetTracker(bool show, int position, bool snapping, int snapStepTenths)
{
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
    for (int i = 0; i < count; ++i) product *= divisions[i] == 0 ? 1 : divisions[i];
    std::vector<int> positions;
    for (int i = 0; i < count; ++i) {
        const int d = divisions[i] == 0 ? 1 : divisions[i];
        for (int j = 1; j <= d; ++j) positions.push_back(j * product / d);
    }
    std::sort(positions.begin(), positions.end());
    for (int p : positions)
        if (list.empty() || list.back() != p * scale) list.push_back(p * scale);
    return product;
}
