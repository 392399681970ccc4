/*
 * Checks three-dimensional look-up grids that map a colour by interpolating between nodes.
 * Expected bytes come from two sources: interpolators written here, which work from the nodes
 * alone, and the plain kernel, which serves as the reference for the table, vector and block
 * kernels. Apply and ApplyWith overwrite their buffer, so a comparison starts by copying the input
 * once per kernel. Other tests cover the accepted grid sizes, rounding and clamping, and the
 * absorbing of a further transform into the nodes.
 */
#include "imaging/LutTransform.h"
#include "imaging/ProfileTransform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

using Nodes = std::vector<std::int16_t>;

// The copy gives each test a vector of its own whose nodes it may overwrite.
Nodes IdentityNodes()
{
    const auto nodes = IdentityGridNodes();
    return Nodes(nodes.begin(), nodes.end());
}

// The grid has 9 x 9 x 9 = 729 nodes with three components each. The bounds must fit 16 bits,
// because every value is narrowed on storing; a fixed seed makes a failure repeatable.
Nodes RandomNodes(std::uint32_t seed, int low, int high)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(low, high);
    Nodes nodes(729 * 3);
    for (auto& n : nodes) n = static_cast<std::int16_t>(value(random));
    return nodes;
}

ByteTable RandomCurve(std::uint32_t seed)
{
    std::mt19937 random(seed);
    ByteTable curve {};
    for (auto& c : curve) c = static_cast<std::uint8_t>(random() & 0xFF);
    return curve;
}

// Takes and returns red, green, blue, while the pixel in memory is blue, green, red. The row is
// declared as 3 bytes long, so the fourth byte lies outside it.
std::array<int, 3> ApplyToPixel(LutTransform& lut, int red, int green, int blue)
{
    std::uint8_t p[4]
        = { static_cast<std::uint8_t>(blue), static_cast<std::uint8_t>(green), static_cast<std::uint8_t>(red), 0 };
    lut.Apply(p, 3, 1);
    return { p[2], p[1], p[0] };
}

// Interpolation from the nodes alone: walk from the cell's first node to its
// opposite one axis at a time, largest offset first (ties red, green, blue).
std::array<int, 3> WalkInterpolation(const Nodes& nodes, std::array<int, 3> in)
{
    std::array<int, 3> cell {};
    std::array<int, 3> offset {};
    for (int a = 0; a < 3; ++a) {
        // A cell is 32 values wide: 100 lies in cell 3 at offset 4. Cells run from 0 to 7, so the
        // step to the next node reaches index 8 at most.
        cell[a] = in[a] >> 5;
        offset[a] = in[a] & 31;
    }
    std::array<int, 3> order = { 0, 1, 2 };
    // The stable sort is what settles ties: equal offsets keep the starting order 0, 1, 2. An
    // unstable sort could take another path through the cell and give another result.
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return offset[x] > offset[y]; });
    auto node = [&](std::array<int, 3> at, int component) {
        return nodes[static_cast<std::size_t>((at[0] * 9 + at[1]) * 9 + at[2]) * 3 + component];
    };
    std::array<int, 3> out {};
    for (int r = 0; r < 3; ++r) {
        std::array<int, 3> at = cell;
        int sum = 0;
        for (int step = 0; step < 3; ++step) {
            const int before = node(at, r);
            ++at[order[step]];
            // Each step adds the change along one edge, weighted by that axis's offset. The point
            // keeps moving, so the next edge starts where this one ended.
            sum += (node(at, r) - before) * offset[order[step]];
        }
        // The sum is divided before the base node is added, and that order shows in the result.
        // With a base of 100 and a sum of -33 x 31 = -1023, the quotient is -31 and the output 69;
        // dividing 3200 - 1023 = 2177 as a whole would give 68. Clamping comes last.
        out[r] = std::clamp(sum / 32 + node(cell, r), 0, 255);
    }
    return out;
}

TEST(LutTransform, IdentityGridKeepsLowValuesAndCompressesTheTop)
{
    CurveLutTransform lut(9, IdentityNodes(), IdentityTable());
    for (int v = 0; v < 256; ++v) {
        // The last cell climbs only 31, from 224 to 255, over 32 input steps. So 240 becomes 224 +
        // 15 = 239, and 255 becomes 224 + 961 / 32 = 254.
        const int expected = v < 224 ? v : 224 + 31 * (v - 224) / 32;
        const auto out = ApplyToPixel(lut, v, v, v);
        EXPECT_EQ(out, (std::array<int, 3> { expected, expected, expected })) << "value " << v;
        // Different values per channel show that on the identity grid one channel does not disturb
        // another.
        const auto red = ApplyToPixel(lut, v, 0, 255);
        EXPECT_EQ(red[0], expected) << "red " << v;
        EXPECT_EQ(red[2], 254);
    }
}

TEST(LutTransform, RejectsGridsThatAreNotTwoToTheKPlusOneNodes)
{
    const Nodes nodes(17 * 17 * 17 * 3, 0);
    for (int n : { 0, 1, 4, 8, 10, 16, 18, 258, 513 })
        EXPECT_THROW(LutTransform(n, nodes), std::invalid_argument) << n << " nodes";
    // One value short of the full 729 x 3 must be refused.
    EXPECT_THROW(LutTransform(9, std::span<const std::int16_t>(nodes.data(), 729 * 3 - 1)), std::invalid_argument);
    EXPECT_THROW(LutTransform(5, std::span<const std::int16_t>(nodes.data(), 125 * 3 - 1)), std::invalid_argument);
    // These are 2^k + 1 for k = 0, 1, 2 and 4. The same 17-node buffer serves all four, so a span
    // longer than the grid needs has to be accepted.
    for (int n : { 2, 3, 5, 17 }) EXPECT_NO_THROW(LutTransform(n, nodes)) << n << " nodes";
}

// The grid's own interpolant at a point given in node units: the walk from
// the cell's first node one axis at a time, largest offset first.
double GridValue(const Nodes& nodes, int n, std::array<double, 3> at, int component)
{
    std::array<int, 3> cell {};
    std::array<double, 3> offset {};
    for (int a = 0; a < 3; ++a) {
        // A point on the far face belongs to the last cell with offset 1: with 9 nodes, 8.0 gives
        // cell 7 and offset 1.0. Without the limit the walk would step to index 9, outside the
        // grid.
        cell[a] = std::min(static_cast<int>(at[a]), n - 2);
        offset[a] = at[a] - cell[a];
    }
    auto node = [&](std::array<int, 3> c) {
        return double(nodes[static_cast<std::size_t>(((c[0] * n) + c[1]) * n + c[2]) * 3 + component]);
    };
    std::array<int, 3> order = { 0, 1, 2 };
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return offset[x] > offset[y]; });
    double value = node(cell);
    std::array<int, 3> from = cell;
    // Works in double and without rounding or clamping; the caller rounds once when it stores a
    // node.
    for (int a : order) {
        std::array<int, 3> to = from;
        ++to[a];
        value += offset[a] * (node(to) - node(from));
        from = to;
    }
    return value;
}

// The same colours on a finer or coarser grid: `to` nodes per axis sampled
// from the `from` grid's interpolant, rounded.
Nodes Resampled(const Nodes& nodes, int from, int to)
{
    Nodes out(static_cast<std::size_t>(to * to * to * 3));
    // Spacing of the new nodes in units of the old ones. Going from 9 to 17 nodes gives 8 / 16 =
    // 0.5, so every second new node coincides with an old one. For the sizes used here the step is
    // a binary fraction, so the last node falls exactly on the old grid's end.
    const double step = double(from - 1) / (to - 1);
    for (int i = 0; i < to; ++i)
        for (int j = 0; j < to; ++j)
            for (int l = 0; l < to; ++l)
                for (int c = 0; c < 3; ++c)
                    out[static_cast<std::size_t>(((i * to) + j) * to + l) * 3 + c] = static_cast<std::int16_t>(
                        std::lround(GridValue(nodes, from, { i * step, j * step, l * step }, c)));
    return out;
}

Nodes RandomGrid(int n, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(0, 255);
    Nodes nodes(static_cast<std::size_t>(n * n * n * 3));
    for (auto& v : nodes) v = static_cast<std::int16_t>(value(random));
    return nodes;
}

// Each grid size maps a colour as the 9-node grid of the same colours does:
// a coarse grid resampled up to 9 nodes, and the 9-node grid resampled up to
// a finer one, agree within the rounding of the nodes and of the divisions.
TEST(LutTransform, OtherGridSizesMatchANineGridResampled)
{
    for (int n : { 2, 3, 5, 17, 33 }) {
        SCOPED_TRACE(n);
        const bool coarse = n < 9;
        const Nodes base = RandomGrid(coarse ? n : 9, 50u + static_cast<std::uint32_t>(n));
        // The random grid is always the coarser of the two and the finer one is sampled from it.
        // Sampling the other way would drop nodes, and the two grids would no longer describe the
        // same colours.
        LutTransform other(n, coarse ? base : Resampled(base, 9, n));
        LutTransform nine(9, coarse ? Resampled(base, n, 9) : base);
        EXPECT_EQ(other.ChosenKernel(), LutKernel::Plain);
        std::vector<std::uint8_t> a, b;
        for (int r = 0; r < 256; r += 5)
            for (int g = 1; g < 256; g += 7)
                for (int bl = 2; bl < 256; bl += 11)
                    for (int v : { bl, g, r }) a.push_back(static_cast<std::uint8_t>(v));
        // Adds a white and a black pixel, so both ends of the grey axis are covered whatever the
        // loop steps hit.
        for (int v : { 255, 255, 255, 0, 0, 0 }) a.push_back(static_cast<std::uint8_t>(v));
        b = a;
        const int bytes = static_cast<int>(a.size());
        other.Apply(a.data(), bytes, 1);
        nine.Apply(b.data(), bytes, 1);
        int worst = 0;
        for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
        EXPECT_LE(worst, 2);
        // Every kernel asked of another size gives the plain kernel's bytes.
        std::vector<std::uint8_t> c(b.size(), 77), d = c;
        other.ApplyWith(LutKernel::Block, c.data(), bytes, 1);
        other.ApplyWith(LutKernel::Plain, d.data(), bytes, 1);
        EXPECT_EQ(c, d);
    }
}

// The 17-node identity (16 x index, 255 last) keeps every value below 240.
TEST(LutTransform, SeventeenNodeIdentityKeepsTheValues)
{
    Nodes nodes(17 * 17 * 17 * 3);
    for (int i = 0; i < 17; ++i)
        for (int j = 0; j < 17; ++j)
            for (int l = 0; l < 17; ++l) {
                const int at[3] = { i, j, l };
                for (int c = 0; c < 3; ++c)
                    nodes[static_cast<std::size_t>(((i * 17) + j) * 17 + l) * 3 + c]
                        = static_cast<std::int16_t>(at[c] == 16 ? 255 : 16 * at[c]);
            }
    LutTransform lut(17, nodes);
    // All three channels stay below 240, the value of node 15, where neighbouring nodes are 16
    // apart and cells are 16 wide, so interpolation returns the input exactly.
    for (int v = 0; v < 240; v += 3)
        EXPECT_EQ(ApplyToPixel(lut, v, 239 - v, v / 2), (std::array<int, 3> { v, 239 - v, v / 2 }));
    // 255 is offset 15 in the last cell, which climbs 15 over 16 steps: 240 + 225 / 16 = 254.
    EXPECT_EQ(ApplyToPixel(lut, 255, 255, 255), (std::array<int, 3> { 254, 254, 254 }));
}

TEST(LutTransform, InterpolatesAlongTheLargestOffsetFirst)
{
    const Nodes nodes = RandomNodes(7, 0, 255);
    LutTransform lut(9, nodes);
    std::mt19937 random(11);
    for (int k = 0; k < 20000; ++k) {
        std::array<int, 3> in {};
        for (auto& v : in) v = static_cast<int>(random() & 0xFF);
        // Random offsets seldom tie, so ties are forced: every fourth colour has equal red and
        // green, and every eighth has all three channels equal.
        if (k % 4 == 0) in[1] = in[0]; // ties between offsets
        if (k % 8 == 0) in[2] = in[0];
        ASSERT_EQ(ApplyToPixel(lut, in[0], in[1], in[2]), WalkInterpolation(nodes, in))
            << in[0] << "," << in[1] << "," << in[2];
    }
}

TEST(LutTransform, NegativeSlopesTruncateTowardZeroAndResultsClamp)
{
    // Red output falls by 33 over the first red cell: offset 31 gives
    // -33 x 31 / 32 = -31.97, truncated to -31.
    Nodes nodes = IdentityNodes();
    for (int g = 0; g < 9; ++g)
        for (int b = 0; b < 9; ++b) {
            // Only the red component changes, and for all green and blue positions, so red output
            // depends on red input alone within this cell.
            nodes[static_cast<std::size_t>((0 * 81 + g * 9 + b) * 3)] = 100;
            nodes[static_cast<std::size_t>((1 * 81 + g * 9 + b) * 3)] = 67;
        }
    LutTransform lut(9, nodes);
    EXPECT_EQ(ApplyToPixel(lut, 31, 0, 0)[0], 100 - 31);
    // -33 / 32 is -1.03 and truncates to -1; rounding down would give 98 instead of 99.
    EXPECT_EQ(ApplyToPixel(lut, 1, 0, 0)[0], 100 - 1);

    Nodes wild = IdentityNodes();
    wild[0] = -500;          // red of node (0, 0, 0)
    wild[728 * 3 + 2] = 900; // blue of node (8, 8, 8)
    LutTransform clamped(9, wild);
    // Black sits exactly on the changed node, so -500 itself reaches the clamp.
    EXPECT_EQ(ApplyToPixel(clamped, 0, 0, 0)[0], 0);
    // White stops one step short of the node: (900 - 224) x 31 / 32 = 654, plus 224 gives 878,
    // which clamps to 255.
    EXPECT_EQ(ApplyToPixel(clamped, 255, 255, 255)[2], 255);
}

TEST(LutTransform, GreyStaysGreyOnANeutralGrid)
{
    Nodes nodes(729 * 3);
    for (int r = 0; r < 9; ++r)
        for (int g = 0; g < 9; ++g)
            for (int b = 0; b < 9; ++b)
                for (int c = 0; c < 3; ++c)
                    nodes[static_cast<std::size_t>((r * 81 + g * 9 + b) * 3 + c)] = static_cast<std::int16_t>(
                        r == g && g == b ? 255 - 30 * r : (r * 17 + g * 5 + b * 3 + c * 7) % 256);
    LutTransform lut(9, nodes);
    for (int v = 0; v < 256; ++v) {
        const auto out = ApplyToPixel(lut, v, v, v);
        EXPECT_EQ(out[0], out[1]) << v;
        EXPECT_EQ(out[1], out[2]) << v;
    }
}

TEST(LutTransform, AbsorbingTheIdentityChangesNothing)
{
    class Identity : public RgbLutTransform {
    public:
        Identity() { red_ = green_ = blue_ = IdentityTable(); }
        int IsTableTransform() const override { return 1; }
    };
    LutTransform lut(9, RandomNodes(3, 0, 255));
    // Nodes and coefficients are copied beforehand, because absorbing works on the object's own
    // data and there would be nothing left to compare with.
    const Nodes nodes(lut.Nodes().begin(), lut.Nodes().end());
    const std::vector<std::int16_t> coefficients(lut.Coefficients().begin(), lut.Coefficients().end());
    Identity identity;
    EXPECT_EQ(lut.AbsorbTransform(&identity), 1);
    EXPECT_EQ(Nodes(lut.Nodes().begin(), lut.Nodes().end()), nodes);
    EXPECT_EQ(std::vector<std::int16_t>(lut.Coefficients().begin(), lut.Coefficients().end()), coefficients);
    EXPECT_EQ(lut.AbsorbTransform(nullptr), 0);
    // A grid takes in a table transform through AbsorbTransform; Compose refuses the very same
    // argument.
    EXPECT_EQ(lut.Compose(&identity), 0);
}

TEST(LutTransform, AbsorbingRewritesNodesAfterTheInputCurve)
{
    class Invert : public RgbLutTransform {
    public:
        Invert()
        {
            for (int i = 0; i < 256; ++i) red_[i] = green_[i] = blue_[i] = static_cast<std::uint8_t>(255 - i);
        }
        int IsTableTransform() const override { return 1; }
    };
    ByteTable curve {};
    for (int i = 0; i < 256; ++i) curve[i] = static_cast<std::uint8_t>(i / 2);
    CurveLutTransform lut(9, IdentityNodes(), curve);
    Invert invert;
    lut.AbsorbTransform(&invert);
    EXPECT_EQ(lut.Curve(), curve);
    // 64 -> curve 32 -> node 1 of the inverted grid: 255 - 32.
    EXPECT_EQ(ApplyToPixel(lut, 64, 0, 128), (std::array<int, 3> { 223, 255, 191 }));
}

// Every kernel this processor can run, and the one Apply runs, must give the
// plain kernel's bytes for every colour.
TEST(LutTransform, EveryRunnableKernelMatchesThePlainKernelForAllColours)
{
    CurveLutTransform lut(9, RandomNodes(2024, 0, 255), RandomCurve(5));
    // Fixes the order of preference for a nine-node grid: block, then vector, then table as the
    // fallback.
    ASSERT_EQ(lut.ChosenKernel(),
              LutTransform::BlockKernelAvailable()        ? LutKernel::Block
                  : LutTransform::VectorKernelAvailable() ? LutKernel::Vector
                                                          : LutKernel::Table);
    std::vector<LutKernel> kernels { LutKernel::Table };
    if (LutTransform::VectorKernelAvailable()) kernels.push_back(LutKernel::Vector);
    if (LutTransform::BlockKernelAvailable()) kernels.push_back(LutKernel::Block);
    // One red value at a time: 256 rows of 256 colours.
    std::vector<std::uint8_t> colours(3 * 65536);
    for (int red = 0; red < 256; ++red) {
        for (int k = 0; k < 65536; ++k) {
            // The low byte of k is blue and the high byte green, so k = 515 stands for green 2,
            // blue 3. One pass covers all 65536 pairs for the current red.
            colours[k * 3 + 0] = static_cast<std::uint8_t>(k);
            colours[k * 3 + 1] = static_cast<std::uint8_t>(k >> 8);
            colours[k * 3 + 2] = static_cast<std::uint8_t>(red);
        }
        std::vector<std::uint8_t> plain = colours;
        lut.ApplyWith(LutKernel::Plain, plain.data(), 3 * 256, 256);
        for (const LutKernel kernel : kernels) {
            std::vector<std::uint8_t> fast = colours;
            lut.ApplyWith(kernel, fast.data(), 3 * 256, 256);
            ASSERT_TRUE(fast == plain) << "kernel " << static_cast<int>(kernel) << ", red " << red;
        }
        // Apply goes last because it overwrites colours, which the kernels above still need as
        // their input.
        lut.Apply(colours.data(), 3 * 256, 256);
        ASSERT_TRUE(colours == plain) << "red " << red;
    }
}

// Every kernel on random colours, for byte nodes and for nodes beyond a
// byte (which overflow the 16-bit coefficients and results: the fast
// kernels wrap exactly as the plain one does).
TEST(LutTransform, KernelsAgreeOnRandomColours)
{
    struct Grid {
        const char* name;
        int low;
        int high;
    };
    for (const Grid grid : { Grid { "bytes", 0, 255 }, Grid { "beyond a byte", -32768, 32767 } }) {
        CurveLutTransform lut(9, RandomNodes(99, grid.low, grid.high), RandomCurve(6));
        std::mt19937 random(12);
        std::vector<std::uint8_t> colours(3 * 65536);
        for (auto& b : colours) b = static_cast<std::uint8_t>(random());
        std::vector<std::uint8_t> plain = colours;
        lut.ApplyWith(LutKernel::Plain, plain.data(), 3 * 256, 256);
        // Kernels are requested here without asking whether the processor has them, so the test
        // also expects ApplyWith to give the plain result for one that is not available.
        for (LutKernel kernel : { LutKernel::Table, LutKernel::Vector, LutKernel::Block }) {
            std::vector<std::uint8_t> fast = colours;
            lut.ApplyWith(kernel, fast.data(), 3 * 256, 256);
            EXPECT_TRUE(fast == plain) << grid.name << ", kernel " << static_cast<int>(kernel);
        }
    }
}

TEST(LutTransform, KernelsHonourRowEnds)
{
    CurveLutTransform lut(9, RandomNodes(1, 0, 255), RandomCurve(2));
    std::mt19937 random(4);
    // The widths lie on and around 8, 16, 32 and 64, so a kernel that works on several pixels at a
    // time meets both full batches and short remainders. A padding of 3 bytes adds as much as one
    // more pixel.
    for (int width : { 1, 7, 8, 9, 10, 15, 16, 17, 31, 32, 33, 64, 65, 70 }) {
        for (int padding = 0; padding < 4; ++padding) {
            const int stride = width * 3 + padding;
            std::vector<std::uint8_t> input(static_cast<std::size_t>(stride) * 3 + 5);
            for (auto& b : input) b = static_cast<std::uint8_t>(random());
            std::vector<std::uint8_t> plain = input;
            lut.ApplyWith(LutKernel::Plain, plain.data(), stride, 3);
            for (LutKernel kernel : { LutKernel::Table, LutKernel::Vector, LutKernel::Block }) {
                std::vector<std::uint8_t> fast = input;
                lut.ApplyWith(kernel, fast.data(), stride, 3);
                EXPECT_EQ(fast, plain) << "width " << width << " padding " << padding;
                // The 5 bytes after the last row are compared with the input and not with the
                // plain result, so an overrun shared by both kernels would still show.
                EXPECT_TRUE(std::equal(input.end() - 5, input.end(), fast.end() - 5));
            }
        }
    }
}

// Pages are mostly runs of one colour; the kernels reuse results along a
// run, across groups and blocks, and must start afresh on every row.
TEST(LutTransform, KernelsAgreeOnRunsOfEqualPixels)
{
    CurveLutTransform lut(9, RandomNodes(21, 0, 255), RandomCurve(22));
    struct Run {
        int length;
        std::array<std::uint8_t, 3> colour;
    };
    // Holds a lone black pixel inside white, and two neighbouring runs of the same colour that
    // together make 69 pixels. The row begins and ends in white.
    const std::vector<Run> runs
        = { { 70, { 255, 255, 255 } }, { 1, { 0, 0, 0 } },      { 3, { 255, 255, 255 } }, { 40, { 0, 0, 0 } },
            { 5, { 10, 200, 30 } },    { 64, { 10, 200, 30 } }, { 2, { 0, 0, 1 } },       { 100, { 255, 255, 255 } } };
    std::vector<std::uint8_t> row;
    for (const Run& run : runs)
        for (int k = 0; k < run.length; ++k) row.insert(row.end(), run.colour.begin(), run.colour.end());
    const int stride = static_cast<int>(row.size());
    // Each row shifted by a few pixels from the one before; the last row
    // repeats the first so that nothing from a row carries into the next.
    std::vector<std::uint8_t> page;
    for (int r = 0; r < 5; ++r) {
        // Rotates the row by 0, 7, 14, 21 and again 0 pixels. The length stays the same, while the
        // places where the colour changes move relative to the row start.
        std::vector<std::uint8_t> shifted(row.begin() + (r % 4) * 3 * 7, row.end());
        shifted.insert(shifted.end(), row.begin(), row.begin() + (r % 4) * 3 * 7);
        page.insert(page.end(), shifted.begin(), shifted.end());
    }
    std::vector<std::uint8_t> plain = page;
    lut.ApplyWith(LutKernel::Plain, plain.data(), stride, 5);
    for (LutKernel kernel : { LutKernel::Table, LutKernel::Vector, LutKernel::Block }) {
        std::vector<std::uint8_t> fast = page;
        lut.ApplyWith(kernel, fast.data(), stride, 5);
        EXPECT_TRUE(fast == plain) << "kernel " << static_cast<int>(kernel);
    }
}

} // namespace
