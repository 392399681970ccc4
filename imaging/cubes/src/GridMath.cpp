/*
 * Adjusts grids of Lab values in place, converts XYZ grids to Lab, and interpolates between grid
 * nodes to build an RGB byte table. The Lab adjusters take value 0 of an entry as lightness and
 * values 1 and 2 as a and b. Lightness changes go through a byte curve that is shaped, then
 * rescaled to 0 to 100, then applied, in that order. The two lookups turn their inputs into node
 * units and share one interpolation; BuildRgbTable chains them, RGB to Lab in one cube and Lab to
 * the output in the other.
 */
#include "imaging/GridMath.h"

#include "imaging/ToneCurves.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr double kPi = 3.1415926535;

bool HasLabEntries(const CColorCubeF64& cube) { return cube.GetEntryCount() >= 1 && cube.GetChannels() >= 3; }

// Each span is a view into the cube, so what fn writes changes the cube itself. The bound leaves
// out an incomplete entry at the end.
template <typename Fn> void ForEachEntry(CColorCubeF64& cube, Fn fn)
{
    auto values = cube.Values();
    const std::size_t channels = std::size_t(cube.GetChannels());
    for (std::size_t at = 0; at + channels <= values.size(); at += channels) fn(values.subspan(at, channels));
}

int ClampByte(int v) { return std::clamp(v, 0, 255); }

// The cell and the offset within it of an input already scaled to nodes.
std::pair<int, double> CellOf(double scaled, int n)
{
    // Limited while still a double, as casting a huge number to int is undefined. Negative input
    // and NaN start from cell 0.
    int cell = scaled >= 0 ? int(std::min(scaled, double(n))) : 0;
    // The last cell is n - 2, so that node cell + 1 exists: with 33 nodes an input of 32 gives
    // cell 31 and offset 1.
    cell = std::min(cell, n - 2);
    return { cell, std::clamp(scaled - cell, 0.0, 1.0) };
}

// Interpolate checks nothing itself and depends on this: two nodes along each axis, three values
// per entry, and an entry for every node. The product is taken in 64 bits so that it cannot
// overflow.
bool CanInterpolate(const CColorCubeF64& cube)
{
    const int n = cube.GetGridSize();
    return n >= 2 && cube.GetChannels() >= 3 && std::int64_t(n) * n * n <= cube.GetEntryCount();
}

// Cuts the cell into five tetrahedra and blends the four corners of the one that holds the point.
// Four of them sit around the corners 001, 010, 100 and 111, each tested in turn, and the last
// branch is the one left in the middle.
void Interpolate(const CColorCubeF64& cube, double si, double sj, double sk, double* out)
{
    const int n = cube.GetGridSize();
    const auto [i, x] = CellOf(si, n);
    const auto [j, y] = CellOf(sj, n);
    const auto [k, z] = CellOf(sk, n);
    auto values = cube.Values();
    const int channels = cube.GetChannels();
    auto corner
        = [&](int di, int dj, int dk) { return &values[std::size_t(cube.IndexOf(i + di, j + dj, k + dk)) * channels]; };
    struct Weighted {
        const double* p;
        double w;
    };
    // The weights of each branch add up to 1 and none is negative inside its tetrahedron. At x = y
    // = z = 0.5 the middle branch is taken and each of its corners counts 0.25.
    std::array<Weighted, 4> terms;
    if (z >= x + y)
        terms = { { { corner(0, 0, 0), 1 - z },
                    { corner(0, 0, 1), z - x - y },
                    { corner(0, 1, 1), y },
                    { corner(1, 0, 1), x } } };
    else if (y >= x + z)
        terms = { { { corner(0, 0, 0), 1 - y },
                    { corner(0, 1, 0), y - x - z },
                    { corner(0, 1, 1), z },
                    { corner(1, 1, 0), x } } };
    else if (x >= y + z)
        terms = { { { corner(0, 0, 0), 1 - x },
                    { corner(1, 0, 0), x - y - z },
                    { corner(1, 0, 1), z },
                    { corner(1, 1, 0), y } } };
    else if (x + y + z >= 2)
        terms = { { { corner(1, 1, 1), x + y + z - 2 },
                    { corner(0, 1, 1), 1 - x },
                    { corner(1, 0, 1), 1 - y },
                    { corner(1, 1, 0), 1 - z } } };
    else
        terms = { { { corner(0, 0, 0), 1 - (x + y + z) / 2 },
                    { corner(0, 1, 1), (y + z - x) / 2 },
                    { corner(1, 0, 1), (x + z - y) / 2 },
                    { corner(1, 1, 0), (x + y - z) / 2 } } };
    // Only three values are blended; the fourth of a four-channel cube is not looked at.
    for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (const auto& t : terms) sum += t.p[c] * t.w;
        out[c] = sum;
    }
}

}

// Squeezes lightness 0 to 75 into 30 to 75: 0 becomes 30 and 50 becomes 60. At 75 the line meets
// the unchanged part, so there is no jump.
int LiftGridShadows(CColorCubeF64& cube)
{
    ForEachEntry(cube, [](std::span<double> e) {
        if (e[0] < 75) e[0] = e[0] * 45 / 75 + 30;
    });
    return 1;
}

// Builds curve a and its half-turn image b, pulls one of them back towards the straight line
// according to shape, and averages the two orders of applying them.
void BuildSignedShapedCurve(int strength, int shape, std::span<std::uint8_t, 256> curve)
{
    std::array<std::uint8_t, 256> base {};
    BuildPercentCurve(kTonePercents, 0, base);
    std::array<int, 256> a {}, b {};
    // Moves the straight line by strength percent of the base curve's distance from it. With
    // base[100] at 140, strength 50 gives 120 and strength -50 gives 80.
    for (int i = 0; i < 256; ++i) a[i] = ClampByte(i + (base[i] - i) * strength / 100);
    for (int i = 0; i < 256; ++i) b[i] = 255 - a[255 - i];
    // Shape counts relative to strength, 5 of 10 being 50 percent. At strength 0 both curves are
    // straight already, and the test avoids dividing by zero.
    const int scaled = strength != 0 ? shape * 100 / strength : 0;
    std::array<int, 256> a2 = a, b2 = b;
    if (scaled > 0) {
        // With scaled at 50, b[155] = 135 moves half way back, to 145; at 100 the curve is the
        // straight line.
        for (int i = 0; i < 256; ++i) b2[i] = ClampByte(i - int((100.0 - scaled) * (i - b[i]) / 100.0 + 0.5));
    } else if (scaled < 0) {
        for (int i = 0; i < 256; ++i) a2[i] = ClampByte(i + int((scaled + 100.0) * (a[i] - i) / 100.0 - 0.5));
    }
    // Each curve's values serve as indexes into the other, which is why every step above clamps to
    // 0 to 255.
    for (int i = 0; i < 256; ++i) curve[i] = std::uint8_t((a2[b2[i]] + b2[a2[i]]) / 2);
}

void RescaleCurveToLightness(std::span<std::uint8_t, 256> curve)
{
    // Rewritten in place: from entry 1 on the index read is larger than the one written, so no
    // entry is read after it was replaced. Entry 100 takes its value from 255.
    for (int i = 0; i <= 100; ++i) curve[i] = std::uint8_t(curve[int(2.55 * i + 0.4)] / 2.55);
    std::fill(curve.begin() + 101, curve.end(), std::uint8_t { 0 });
}

// Expects a curve already rescaled by RescaleCurveToLightness and changes only the first value of
// each entry. A negative n, as a cube has after a failed Allocate, is refused.
bool ApplyLightnessCurve(std::span<double> values, int n, std::span<const std::uint8_t, 256> curve, int valuesPerEntry)
{
    if (n < 0 || valuesPerEntry < 1) return false;
    const std::size_t entries = std::size_t(n) * n * n;
    // Divides the size instead of multiplying the entry count, which could overflow.
    if (entries > values.size() / std::size_t(valuesPerEntry)) return false;
    for (std::size_t e = 0; e < entries; ++e) {
        double& L = values[e * valuesPerEntry];
        // clamp lets NaN through, and the cast to int below must not see it.
        const double l = std::isnan(L) ? 0 : std::clamp(L, 0.0, 100.0);
        // k + 1 stays within the curve's lightness entries, also at L = 100.
        const int k = std::min(int(l), 99);
        // Blends the two neighbouring curve entries: for L = 40.25 with curve[40] = 44 and
        // curve[41] = 48 the result is 48 * 0.25 + 44 * 0.75 = 45.
        L = curve[k + 1] * (l - k) + curve[k] * (k + 1 - l);
    }
    return true;
}

namespace {

int AdjustLightness(CColorCubeF64& cube, int strength, int shape)
{
    std::array<std::uint8_t, 256> curve {};
    BuildSignedShapedCurve(strength, shape, curve);
    RescaleCurveToLightness(curve);
    return ApplyLightnessCurve(cube.Values(), cube.GetGridSize(), curve, std::max(cube.GetChannels(), 1)) ? 1 : 0;
}

}

int AdjustGridLightnessStrength(CColorCubeF64& cube, int v) { return AdjustLightness(cube, v, 0); }

// With strength fixed at 10, v counts tenfold as a percentage: 5 pulls one curve half way to the
// straight line, and 10 or -10 all the way.
int AdjustGridLightnessShape(CColorCubeF64& cube, int v) { return AdjustLightness(cube, 10, v); }

int ScaleGridChroma(CColorCubeF64& cube, int percent)
{
    const double f = percent / 100.0;
    ForEachEntry(cube, [f](std::span<double> e) {
        double& a = e[1];
        double& b = e[2];
        if (f > 1) {
            const double c = std::sqrt(a * a + b * b);
            // When increasing, chroma up to 10 stays as it is and only the excess grows, so near
            // greys do not take on colour. At 150 percent a chroma of 30 becomes 20 * 1.5 + 10 =
            // 40.
            const double k = c > 10 ? ((c - 10) * f + 10) / c : 1;
            a *= k;
            b *= k;
        } else {
            a *= f;
            b *= f;
        }
        // a and b are limited separately, so a strong colour that reaches the limit can shift in
        // hue.
        a = std::clamp(a, -120.0, 120.0);
        b = std::clamp(b, -120.0, 120.0);
    });
    return 1;
}

// The index picks one of four angles; any other answers 0 and leaves the cube alone. At 90 degrees
// a = 20, b = 0 turns into a = 0, b = 20.
int RotateGridHue(CColorCubeF64& cube, int index)
{
    static constexpr double kAngles[] = { 0, 45, 90, 135 };
    if (index < 0 || index > 3) return 0;
    const double angle = kAngles[index] * kPi / 180;
    const double c = std::cos(angle), s = std::sin(angle);
    ForEachEntry(cube, [c, s](std::span<double> e) {
        const double a = e[1], b = e[2];
        e[1] = std::clamp(c * a - s * b, -120.0, 120.0);
        e[2] = std::clamp(c * b + s * a, -120.0, 120.0);
    });
    return 1;
}

int ConvertGridXyzToLab(CColorCubeF64& cube, double whiteX, double whiteY, double whiteZ)
{
    // The negated comparisons refuse a NaN white as well, and the lower bound keeps the divisions
    // below away from zero.
    if (!(whiteX >= 0.00001 && whiteY >= 0.00001 && whiteZ >= 0.00001) || !HasLabEntries(cube)) return 0;
    auto f = [](double t) { return t <= 0.008856 ? 7.787 * t + 16.0 / 116.0 : std::cbrt(t); };
    ForEachEntry(cube, [&](std::span<double> e) {
        // All three are read before e[0] is overwritten. An entry equal to the white has ratios of
        // 1 and gives L = 100, a = b = 0.
        const double x = e[0] / whiteX, y = e[1] / whiteY, z = e[2] / whiteZ;
        const double L = y <= 0.008856 ? 903.3 * y : 116 * std::cbrt(y) - 16;
        e[0] = std::clamp(L, 0.0, 100.0);
        e[1] = std::clamp(500 * (f(x) - f(y)), -120.0, 120.0);
        e[2] = std::clamp(200 * (f(y) - f(z)), -120.0, 120.0);
    });
    return 1;
}

bool InterpolateRgbGrid(const CColorCubeF64& cube, int r, int g, int b, double* out0, double* out1, double* out2)
{
    if (!CanInterpolate(cube)) return false;
    // Maps 0 to 255 onto the first to the last node: with 33 nodes 255 lands on node 32. Inputs
    // outside are held at the edge by CellOf.
    const double scale = (cube.GetGridSize() - 1) / 255.0;
    double out[3];
    Interpolate(cube, r * scale, g * scale, b * scale, out);
    *out0 = out[0];
    *out1 = out[1];
    *out2 = out[2];
    return true;
}

// L runs over 0 to 100, a and b over plus and minus their range. With 33 nodes and a range of 120,
// a = 0 lands on node 16, the middle. On false the outputs are not written.
bool InterpolateLabGrid(const CColorCubeF64& cube, int rangeA, int rangeB, double L, double a, double b, double* out0,
                        double* out1, double* out2)
{
    if (!CanInterpolate(cube) || rangeA <= 0 || rangeB <= 0) return false;
    const int n1 = cube.GetGridSize() - 1;
    double out[3];
    Interpolate(cube, L * n1 / 100, (a + rangeA) * n1 / (2.0 * rangeA), (b + rangeB) * n1 / (2.0 * rangeB), out);
    *out0 = out[0];
    *out1 = out[1];
    *out2 = out[2];
    return true;
}

CBErr BuildRgbTable(const CColorCubeF64& rgbCube, const CColorCubeF64& labCube, int n, std::span<std::uint8_t> table,
                    CCubeProgress* progress)
{
    if (n < 2 || n > 256 || table.size() < std::size_t(n) * n * n * 3 || !CanInterpolate(rgbCube)
        || !CanInterpolate(labCube))
        return CB_BAD_VALUE;
    if (progress) progress->Begin();
    // With n = 33 the step is 8 and the last node would be 256, hence the limit of 255 where it is
    // used.
    const int step = 256 / (n - 1);
    auto toByte = [](double v) { return std::uint8_t(std::isnan(v) ? 0 : std::clamp(std::trunc(v), 0.0, 255.0)); };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            for (int k = 0; k < n; ++k) {
                std::uint8_t node[3];
                // The two ends are set to pure black and white whatever the cubes hold there.
                if (i == 0 && j == 0 && k == 0) {
                    node[0] = node[1] = node[2] = 0;
                } else if (i == n - 1 && j == n - 1 && k == n - 1) {
                    node[0] = node[1] = node[2] = 255;
                } else {
                    double L, a, b, o0, o1, o2;
                    // The answers of both lookups can be dropped: each cube has passed
                    // CanInterpolate above, and the ranges are positive.
                    InterpolateRgbGrid(rgbCube, std::min(step * i, 255), std::min(step * j, 255),
                                       std::min(step * k, 255), &L, &a, &b);
                    InterpolateLabGrid(labCube, 120, 120, L, a, b, &o0, &o1, &o2);
                    node[0] = toByte(o0);
                    node[1] = toByte(o1);
                    node[2] = toByte(o2);
                }
                // k runs fastest and i slowest, with three bytes per node.
                std::copy_n(node, 3, table.begin() + (std::ptrdiff_t(n * i + j) * n + k) * 3);
            }
            if (progress) progress->Step(i * 100 / n);
        }
    }
    if (progress) progress->End();
    return CB_OK;
}
