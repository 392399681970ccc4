/*
 * Checks the arithmetic done on colour grids: adjustments of single entries, interpolation between
 * nodes, the chaining of two grids into a byte table, and lightness curves. Adjustments work in
 * place and need no neighbours, so they run on a cube with one entry. Interpolation runs on grids
 * that are linear along each axis, where the right answer is known at every point. The adjustments
 * return 1 when done and 0 when refused, while interpolation returns a bool and the table builder
 * an error code.
 */
#include "imaging/GridMath.h"

#include "imaging/ToneCurves.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

CColorCubeF64 OneEntry(double L, double a, double b)
{
    CColorCubeF64 cube(3, CubeGridSize { 1 });
    const double v[3] = { L, a, b };
    cube.SetEntryDoubles(0, v);
    return cube;
}

std::array<double, 3> Entry(const CColorCubeF64& cube, int index = 0)
{
    std::array<double, 3> v {};
    cube.GetEntryDoubles(index, v);
    return v;
}

// A grid whose every entry is a linear function of its node, so that
// interpolation anywhere gives that function exactly.
CColorCubeF64 LinearGrid(int n, double si, double sj, double sk)
{
    // Channel 0 depends on i alone, channel 1 on j and channel 2 on k, so mixed-up axes show as a
    // wrong channel.
    CColorCubeF64 cube(3, CubeGridSize { n });
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) {
                const double v[3] = { i * si, j * sj, k * sk };
                cube.SetEntryDoubles(i, j, k, v);
            }
    return cube;
}

// Below 75, lightness is squeezed into 30 to 75 by L * 45 / 75 + 30: 0 gives 30 and 50 gives 60.
// At 75 the formula gives 75 again, so the curve has no jump there, and lighter entries keep their
// value.
TEST(GridMath, LiftGridShadows)
{
    struct Case {
        double in, out;
    } cases[] = { { 0, 30 }, { 50, 60 }, { 75, 75 }, { 74, 74 * 45.0 / 75 + 30 }, { 90, 90 } };
    for (const auto& c : cases) {
        auto cube = OneEntry(c.in, 5, 6);
        EXPECT_EQ(LiftGridShadows(cube), 1);
        EXPECT_DOUBLE_EQ(Entry(cube)[0], c.out) << c.in;
        EXPECT_EQ(Entry(cube)[1], 5);
    }
}

TEST(GridMath, ScaleGridChroma)
{
    struct Case {
        int percent;
        double a, b, wantA, wantB;
    } cases[] = {
        { 100, 18, 24, 18, 24 },     { 200, 18, 24, 30, 40 }, // chroma 30 becomes 50
        { 200, 4.8, 6.4, 4.8, 6.4 },                          // chroma 8 stays
        { 50, 18, -24, 9, -12 },     { 300, 100, 0, 120, 0 }, // limited
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        auto cube = OneEntry(50, c.a, c.b);
        EXPECT_EQ(ScaleGridChroma(cube, c.percent), 1);
        EXPECT_NEAR(Entry(cube)[1], c.wantA, 1e-9);
        EXPECT_NEAR(Entry(cube)[2], c.wantB, 1e-9);
    }
}

TEST(GridMath, RotateGridHueTurnsAndRefusesOtherIndexes)
{
    auto cube = OneEntry(50, 20, 0);
    EXPECT_EQ(RotateGridHue(cube, 2), 1);
    EXPECT_NEAR(Entry(cube)[1], 0, 1e-8);
    EXPECT_NEAR(Entry(cube)[2], 20, 1e-8);
    // Turns add up, because each works on the result of the last. Index 2 moved (20, 0) by 90
    // degrees to (0, 20); index 1 adds 45, and a becomes 20 * cos(135) = -14.14.
    EXPECT_EQ(RotateGridHue(cube, 1), 1);
    EXPECT_NEAR(Entry(cube)[1], -20 / std::sqrt(2.0), 1e-8);
    for (int bad : { -1, 4, 1000 }) {
        auto before = Entry(cube);
        EXPECT_EQ(RotateGridHue(cube, bad), 0);
        EXPECT_EQ(Entry(cube), before);
    }
}

TEST(GridMath, ConvertGridXyzToLab)
{
    CColorCubeF64 cube(3, CubeGridSize { 2 });
    const double white[3] = { 95.047, 100, 108.883 }, grey[3] = { 95.047 * 0.18, 18, 108.883 * 0.18 },
                 dark[3] = { 0.5, 0.5, 0.5 }, red[3] = { 41.24, 21.26, 1.93 };
    cube.SetEntryDoubles(0, white);
    cube.SetEntryDoubles(1, grey);
    cube.SetEntryDoubles(2, dark);
    cube.SetEntryDoubles(3, red);
    // A white with a zero component cannot be divided by, so the call is refused before any entry
    // changes. This has to be tested first: the conversion overwrites XYZ with Lab, and the grid
    // could not be used again.
    EXPECT_EQ(ConvertGridXyzToLab(cube, 95.047, 0, 108.883), 0);
    EXPECT_EQ(Entry(cube)[0], 95.047);

    EXPECT_EQ(ConvertGridXyzToLab(cube, 95.047, 100, 108.883), 1);
    EXPECT_NEAR(Entry(cube, 0)[0], 100, 1e-6);
    EXPECT_NEAR(Entry(cube, 0)[1], 0, 1e-6);
    EXPECT_NEAR(Entry(cube, 1)[0], 49.496, 1e-3);
    EXPECT_NEAR(Entry(cube, 2)[0], 903.3 * 0.005, 1e-9); // the linear part near black
    EXPECT_NEAR(Entry(cube, 3)[0], 53.24, 0.01);
    EXPECT_NEAR(Entry(cube, 3)[1], 80.09, 0.05);
    EXPECT_NEAR(Entry(cube, 3)[2], 67.20, 0.05);
}

TEST(GridMath, RgbInterpolationIsExactOnALinearGridUpToTheLastCell)
{
    auto grid = LinearGrid(9, 1, 2, 3);
    struct Case {
        int r, g, b;
    } cases[] = { { 0, 0, 0 }, { 255, 255, 255 }, { 255, 0, 128 }, { 31, 32, 33 }, { 200, 10, 90 }, { 17, 240, 3 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << " " << c.g << " " << c.b);
        double o[3];
        ASSERT_TRUE(InterpolateRgbGrid(grid, c.r, c.g, c.b, &o[0], &o[1], &o[2]));
        EXPECT_NEAR(o[0], c.r * 8 / 255.0, 1e-9);
        EXPECT_NEAR(o[1], c.g * 16 / 255.0, 1e-9);
        EXPECT_NEAR(o[2], c.b * 24 / 255.0, 1e-9);
    }
}

TEST(GridMath, InputsBeyondTheGridTakeTheBorderCell)
{
    auto grid = LinearGrid(9, 1, 1, 1);
    double o[3];
    ASSERT_TRUE(InterpolateRgbGrid(grid, -40, 300, 100000, &o[0], &o[1], &o[2]));
    EXPECT_EQ(o[0], 0);
    EXPECT_EQ(o[1], 8);
    EXPECT_EQ(o[2], 8);
    // The second and third arguments are the half ranges of a and b, here -120 to 120 each. The
    // values that follow are L, a and b, all outside the grid.
    ASSERT_TRUE(InterpolateLabGrid(grid, 120, 120, 130, -500, 1e9, &o[0], &o[1], &o[2]));
    EXPECT_EQ(o[0], 8);
    EXPECT_EQ(o[1], 0);
    EXPECT_EQ(o[2], 8);
}

TEST(GridMath, LabInterpolationMapsItsRanges)
{
    auto grid = LinearGrid(5, 25, 60, 30); // L 0..100, a -120..120 as 0..240, b -60..60 as 0..120
    double o[3];
    // Each value is turned into a node position and then into the node's content. For a it is (-30
    // + 120) / 240 * 4 = 1.5 nodes of 60 each, which is 90; for b, (15 + 60) / 120 * 4 = 2.5 nodes
    // of 30, which is 75.
    ASSERT_TRUE(InterpolateLabGrid(grid, 120, 60, 37.5, -30, 15, &o[0], &o[1], &o[2]));
    EXPECT_NEAR(o[0], 37.5, 1e-9);
    EXPECT_NEAR(o[1], 90, 1e-9);
    EXPECT_NEAR(o[2], 75, 1e-9);
}

TEST(GridMath, GridsThatCannotInterpolateAreRefused)
{
    double o[3] = { -7, -7, -7 };
    CColorCubeF64 one(3, CubeGridSize { 1 }), none;
    // One node makes no cell to interpolate in, and the default cube has no nodes. In the last
    // case a half range of 0 would mean a division by zero. Refused calls leave the outputs alone,
    // hence the -7.
    EXPECT_FALSE(InterpolateRgbGrid(one, 10, 10, 10, &o[0], &o[1], &o[2]));
    EXPECT_FALSE(InterpolateRgbGrid(none, 10, 10, 10, &o[0], &o[1], &o[2]));
    auto grid = LinearGrid(3, 1, 1, 1);
    EXPECT_FALSE(InterpolateLabGrid(grid, 0, 120, 50, 0, 0, &o[0], &o[1], &o[2]));
    EXPECT_EQ(o[0], -7);

    std::vector<std::uint8_t> table(27 * 3);
    EXPECT_EQ(BuildRgbTable(grid, grid, 1, table), CB_BAD_VALUE);
    // A 3-grid table needs 27 * 3 = 81 bytes, so 80 is one short.
    EXPECT_EQ(BuildRgbTable(grid, grid, 3, std::span(table).first(80)), CB_BAD_VALUE);
    EXPECT_EQ(BuildRgbTable(one, grid, 3, table), CB_BAD_VALUE);
}

TEST(GridMath, BuildRgbTableChainsBothGrids)
{
    // RGB to "Lab": L = r / 2.55, a = (g - 128) / 2, b = 0; Lab back: L x 2.55, a + 120, b + 120.
    CColorCubeF64 rgb(3, CubeGridSize { 9 });
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 9; ++j)
            for (int k = 0; k < 9; ++k) {
                const double v[3] = { i * 31.875 / 2.55, (j * 31.875 - 128) / 2, 0 };
                rgb.SetEntryDoubles(i, j, k, v);
            }
    CColorCubeF64 lab(3, CubeGridSize { 9 });
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 9; ++j)
            for (int k = 0; k < 9; ++k) {
                const double v[3] = { i * 12.5 * 2.55, j * 30.0, k * 30.0 };
                lab.SetEntryDoubles(i, j, k, v);
            }
    struct Recorder : CCubeProgress {
        int begins = 0, ends = 0, last = -1;
        void Begin() override { ++begins; }
        void Step(int p) override { last = p; }
        void End() override { ++ends; }
    } progress;
    // The fill value 99 differs from the results expected below, so a checked node that was never
    // written would be noticed.
    std::vector<std::uint8_t> table(729 * 3, 99);
    ASSERT_EQ(BuildRgbTable(rgb, lab, 9, table, &progress), CB_OK);
    EXPECT_EQ(progress.begins, 1);
    EXPECT_EQ(progress.ends, 1);
    // Progress moves once per plane of the first axis, so the last step is 8 * 100 / 9 = 88.
    EXPECT_EQ(progress.last, 8 * 100 / 9);
    auto node = [&](int i, int j, int k) {
        auto at = table.begin() + ((9 * i + j) * 9 + k) * 3;
        return std::array<int, 3> { at[0], at[1], at[2] };
    };
    // The two corners are not what the grids give: the chain would lead to about (0, 56, 120) for
    // black. The table has pure black and pure white there regardless.
    EXPECT_EQ(node(0, 0, 0), (std::array<int, 3> { 0, 0, 0 }));
    EXPECT_EQ(node(8, 8, 8), (std::array<int, 3> { 255, 255, 255 }));
    // Inputs step by 32: node 1 is 32, node 8 is 256 taken as 255.
    auto n1 = node(1, 4, 0);
    EXPECT_NEAR(n1[0], 32, 1);
    EXPECT_NEAR(n1[1], (128 - 128) / 2.0 + 120, 1);
    EXPECT_EQ(n1[2], 120);
    EXPECT_NEAR(node(8, 0, 0)[0], 255, 1);
    EXPECT_NEAR(node(0, 8, 0)[1], (255 - 128) / 2.0 + 120, 1);
}

TEST(GridMath, SignedShapedCurveAndLightnessRescale)
{
    std::array<std::uint8_t, 256> identity {}, plus {}, minus {};
    // With strength 0 the second argument has no effect, even at 40, and the curve maps each value
    // to itself.
    BuildSignedShapedCurve(0, 40, identity);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(identity[i], i);
    // Strength adds contrast; its sign is kept (the base stays the mode-0
    // curve, so the negative curve is not the mirror of the positive one).
    BuildSignedShapedCurve(50, 0, plus);
    BuildSignedShapedCurve(-50, 0, minus);
    EXPECT_LT(plus[64], 64);
    EXPECT_GT(plus[192], 192);
    EXPECT_NE(minus, plus);

    // The same as the tone curves' shaped curve where their rules agree.
    std::array<std::uint8_t, 256> tone {};
    BuildShapedCurve(10, 7, tone);
    std::array<std::uint8_t, 256> signed10 {};
    BuildSignedShapedCurve(10, 7, signed10);
    EXPECT_EQ(signed10, tone);

    auto rescaled = identity;
    RescaleCurveToLightness(rescaled);
    // Going from 0..100 to the 256 steps of the curve and back rounds twice, hence the tolerance
    // of 1. Entries above 100 are cleared, so the result may only be indexed with lightness.
    for (int i = 0; i <= 100; ++i) ASSERT_NEAR(rescaled[i], i, 1) << i;
    EXPECT_EQ(rescaled[101], 0);
    EXPECT_EQ(rescaled[255], 0);
}

TEST(GridMath, LightnessCurveKeepsLightnessInsideItsRange)
{
    std::array<std::uint8_t, 256> curve {};
    for (int i = 0; i <= 100; ++i) curve[i] = std::uint8_t(i);
    // Beyond 0..100 lightness is taken at the ends instead of wrapping
    // through a byte (and reading past the curve's 101 entries).
    std::vector<double> values
        = { 50.5, 0, 0, 100, 0, 0, 130, 0, 0, -20, 0, 0, 356, 0, 0, 99.25, 0, 0, 0, 0, 0, 1, 0, 0 };
    // A 2-grid of three channels has 8 * 3 = 24 values, with lightness at every third. Fractions
    // are blended between neighbouring curve entries, which is why 50.5 and 99.25 survive. At 100
    // the entry after it must not be mixed in, as it is 0 here.
    ASSERT_TRUE(ApplyLightnessCurve(values, 2, curve));
    EXPECT_DOUBLE_EQ(values[0], 50.5);
    EXPECT_DOUBLE_EQ(values[3], 100);
    EXPECT_DOUBLE_EQ(values[6], 100);
    EXPECT_DOUBLE_EQ(values[9], 0);
    EXPECT_DOUBLE_EQ(values[12], 100);
    EXPECT_DOUBLE_EQ(values[15], 99.25);
    EXPECT_FALSE(ApplyLightnessCurve(std::span(values).first(23), 2, curve));

    // A cube's own adjustments use its lightness curve; 0 strength keeps L.
    auto cube = OneEntry(42, 1, 2);
    EXPECT_EQ(AdjustGridLightnessStrength(cube, 0), 1);
    EXPECT_NEAR(Entry(cube)[0], 42, 1);
    EXPECT_EQ(AdjustGridLightnessStrength(cube, 60), 1);
    // Positive strength adds contrast, so lightness under the middle goes down, as with plus[64]
    // above.
    EXPECT_LT(Entry(cube)[0], 40);
    auto shaped = OneEntry(42, 1, 2);
    EXPECT_EQ(AdjustGridLightnessShape(shaped, 5), 1);
    EXPECT_EQ(Entry(shaped)[1], 1);
}

}
