/*
 * Computes the 256-entry tone curves behind the curve transforms. A table of percentages is joined
 * by straight segments into a base curve, which is blended with the identity by strength. That
 * curve and its point mirror are then weakened or reversed by a shape value and chained together.
 * MirrorCurve converts a finished curve for values counted from the opposite end of the range.
 */
#include "imaging/ToneCurves.h"

#include <algorithm>

const std::array<signed char, 16> kTonePercents = { 0, 10, 25, 40, 53, 64, 72, 79, 84, 88, 92, 95, 97, 98, 99, 100 };

void FillCurveSegment(int x0, int y0, int x1, int y1, std::span<std::uint8_t, 256> curve)
{
    // The start point is left out because the previous segment wrote it. When x1 equals x0 the
    // loop body never runs, so the division cannot be by zero.
    for (int x = std::max(x0 + 1, 0); x <= x1 && x < 256; ++x) {
        const double step = static_cast<double>(y1 - y0) * (x - x0) / (x1 - x0) + 0.5;
        curve[x] = static_cast<std::uint8_t>(y0 + static_cast<int>(step));
    }
}

void BuildPercentCurve(std::span<const signed char, 16> percents, int mode, std::span<std::uint8_t, 256> curve)
{
    std::fill(curve.begin(), curve.end(), std::uint8_t { 0 });
    int px = 0;
    int py = 0;
    for (int k = 1; k <= 14; ++k) {
        // The factor just under 2.55 makes exact halves round down: 10 percent gives 25, where
        // 2.55 would give 26.
        const int q = static_cast<int>(2.549999 * percents[k] + 0.5);
        // Mode 1 swaps the axes, which yields approximately the inverse curve. The end points (0,
        // 0) and (255, 255) are fixed, so only entries 1 to 14 are read.
        const int x = mode == 1 ? q : 17 * k;
        const int y = mode == 1 ? 17 * k : q;
        FillCurveSegment(px, py, x, y, curve);
        px = x;
        py = y;
    }
    FillCurveSegment(px, py, 255, 255, curve);
}

namespace {

int ClampByte(int v) { return std::clamp(v, 0, 255); }

// Builds the curves of `shapes` (already the caller's values) into `out`.
void BuildCurves(int strength, std::span<const int> shapes, std::uint8_t* out)
{
    const bool negative = strength < 0;
    const int s = negative ? -strength : strength;

    std::array<std::uint8_t, 256> base {};
    BuildPercentCurve(kTonePercents, negative ? 1 : 0, base);

    std::array<int, 256> a {};
    std::array<int, 256> b {};
    // Strength 100 takes the base curve in full and 0 leaves the identity. At strength 10, entry
    // 127 with base 207 becomes 127 + 80 * 10 / 100 = 135.
    for (int i = 0; i < 256; ++i) a[i] = ClampByte(i + static_cast<int>(static_cast<long long>(base[i] - i) * s / 100));
    // The same curve turned about the middle of the range: where a lifts, b lowers. Here b[128] =
    // 255 - a[127] = 120.
    for (int i = 0; i < 256; ++i) b[i] = 255 - a[255 - i];

    for (std::size_t k = 0; k < shapes.size(); ++k) {
        // Shapes are relative to strength: 5 at strength 10 gives 50, which halves one curve's
        // move. Beyond 100 the move changes direction. At strength 0 both curves are the identity,
        // so the shape has no effect and the division is skipped.
        const int shape = s != 0 ? static_cast<int>(static_cast<long long>(shapes[k]) * 100 / s) : 0;
        std::array<int, 256> a2 = a;
        std::array<int, 256> b2 = b;
        if (shape > 0) {
            for (int i = 0; i < 256; ++i)
                b2[i] = ClampByte(i - static_cast<int>((100.0 - shape) * (i - b[i]) / 100.0 + 0.5));
        } else if (shape < 0) {
            for (int i = 0; i < 256; ++i)
                a2[i] = ClampByte(i + static_cast<int>((shape + 100.0) * (a[i] - i) / 100.0 - 0.5));
        }
        // Averages both orders of chaining. a2 and b2 index each other, which is why they were
        // clamped to 0..255 above.
        for (int i = 0; i < 256; ++i) out[k * 256 + i] = static_cast<std::uint8_t>((a2[b2[i]] + b2[a2[i]]) / 2);
    }
}

} // namespace

void BuildShapedCurves(int strength, int shape0, int shape1, int shape2, int shape3,
                       std::span<std::uint8_t, 4 * 256> curves)
{
    const std::array<int, 4> shapes = { shape0, shape1, shape2, shape3 };
    BuildCurves(strength, shapes, curves.data());
}

void BuildShapedCurve(int strength, int shape, std::span<std::uint8_t, 256> curve)
{
    const std::array<int, 1> shapes = { shape };
    BuildCurves(strength, shapes, curve.data());
}

void MirrorCurve(std::span<const std::uint8_t, 256> curve, std::span<std::uint8_t, 256> table)
{
    // The two spans must not overlap, since the second half of the loop would read entries already
    // overwritten.
    for (int i = 0; i < 256; ++i) table[255 - i] = static_cast<std::uint8_t>(255 - curve[i]);
}
