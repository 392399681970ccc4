/*
 * Exercises a colour lookup cube through its public calls, from creation and interpolation to
 * tetrahedron weights, enhancement and copying. Each test starts from a fresh cube, asserts that
 * creation worked because the node reads after it need a filled grid, and compares results with
 * numbers worked out by hand or by formula. Nodes are numbered with the third channel fastest: on
 * a grid of 9 the steps are 81, 9 and 1, and the node numbers below rest on that order.
 */
#include "Cube.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A row with ok 0 has zeros behind it that are not compared, since the test returns early. An
// accepted dim 9 means 8 cells of 256 / 8 = 32 levels, exponent 3 and 9 * 9 * 9 = 729 nodes.
struct CreateCase {
    short channels, dim;
    int ok;
    short exponent, binSize, dither;
    int size;
};

class CubeCreateTest : public ::testing::TestWithParam<CreateCase> { };

TEST_P(CubeCreateTest, AcceptsOnlyThreeChannelsAndPowerOfTwoPlusOne)
{
    const CreateCase& c = GetParam();
    Cube cube;
    ASSERT_EQ(c.ok, cube.Create(c.channels, c.dim));
    if (!c.ok) {
        EXPECT_TRUE(cube.IsEmpty());
        EXPECT_EQ(0, cube.Size());
        EXPECT_EQ(0, cube.Dim());
        return;
    }
    EXPECT_EQ(c.exponent, cube.DimExponent());
    EXPECT_EQ(c.binSize, cube.BinSize());
    EXPECT_EQ(c.dither, cube.Dither());
    EXPECT_EQ(c.size, cube.Size());
    EXPECT_EQ(c.dim - 1, cube.Cells());
    EXPECT_EQ(8 - c.exponent, cube.Shift());
    EXPECT_EQ(c.dim * c.dim + c.dim + 1, cube.Diagonal());
}

// The refused rows probe the limits: 10 is no power of two plus one, 2 is 1 + 1 yet too small, and
// 513 is 512 + 1 but would need more cells than a byte has levels.
INSTANTIATE_TEST_SUITE_P(Dims, CubeCreateTest,
                         ::testing::Values(CreateCase { 3, 9, 1, 3, 32, 31, 729 },
                                           CreateCase { 3, 3, 1, 1, 128, 127, 27 },
                                           CreateCase { 3, 17, 1, 4, 16, 15, 4913 },
                                           CreateCase { 3, 10, 0, 0, 0, 0, 0 }, CreateCase { 1, 9, 0, 0, 0, 0, 0 },
                                           CreateCase { 3, 2, 0, 0, 0, 0, 0 }, CreateCase { 3, 1, 0, 0, 0, 0, 0 },
                                           CreateCase { 4, 9, 0, 0, 0, 0, 0 }, CreateCase { 3, 513, 0, 0, 0, 0, 0 }));

// Both cubes have the same dimension, so identity values left in reused storage would show up
// here.
TEST(CubeTest, CreateStartsEveryNodeAtZeroEvenOverAnEarlierCube)
{
    Cube cube;
    ASSERT_EQ(1, cube.CreateIdentity(9));
    ASSERT_EQ(1, cube.Create(3, 9));
    for (int c = 0; c < 3; ++c)
        for (int node = 0; node < cube.Size(); ++node)
            ASSERT_EQ(0, cube.At(c, node)) << "channel " << c << " node " << node;
}

TEST(CubeTest, IdentityInterpolationKeepsLowValuesAndCompressesTheTopCell)
{
    Cube cube;
    ASSERT_EQ(1, cube.CreateIdentity(9));
    EXPECT_EQ(255, cube.At(0, cube.Size() - 1));
    // Node 7 is seven steps along the third channel: 7 * 32 = 224. The last node would be 256 and
    // is held at 255, so the top cell rises 31 levels over 32 input steps.
    EXPECT_EQ(224, cube.At(2, 7));
    for (int v = 0; v < 256; ++v) {
        // For v 240 the share is 31 * 16 / 32 = 15.5, rounded up to 16, which gives 240;
        // truncation would give 239.
        const int expected = v < 224 ? v : 224 + static_cast<int>(std::ceil(31.0 * (v - 224) / 32.0));
        // Mixed inputs too: every channel follows its own input on the identity.
        const unsigned char inputs[][3] = { { (unsigned char)v, (unsigned char)v, (unsigned char)v },
                                            { (unsigned char)v, 17, 250 },
                                            { 3, (unsigned char)v, 130 },
                                            { 200, 96, (unsigned char)v } };
        const int channel[] = { 0, 0, 1, 2 };
        for (int k = 0; k < 4; ++k) {
            unsigned char out[3];
            ASSERT_EQ(3, cube.Interpolate(inputs[k], out));
            EXPECT_EQ(expected, out[channel[k]]) << "v " << v << " case " << k;
        }
    }
}

TEST(CubeTest, InterpolationRoundsTheWeightedMeanUp)
{
    Cube cube;
    ASSERT_EQ(1, cube.Create(3, 9));
    // One node of the first cell lit: the value seen is its weight's share.
    cube.Set(0, cube.Diagonal(), 100);
    const unsigned char in[3] = { 1, 1, 1 }; // offsets 1, 1, 1: weight 1 of 32 on the far corner
    unsigned char out[3];
    cube.Interpolate(in, out);
    // The exact mean is 3.125, and 131 / 32 gives 4. Channel 1 has only zero nodes, so rounding up
    // must not lift an exact 0.
    EXPECT_EQ((100 + 31) / 32, out[0]);
    EXPECT_EQ(0, out[1]);
}

TEST(CubeTest, TetrahedraOfACell)
{
    Cube cube;
    ASSERT_EQ(1, cube.Create(3, 9));
    // Node (1, 1, 1) rather than node 0, so a result that forgets the base node cannot pass. The
    // six tetrahedra share the diagonal from a to a + 91 and differ in their two middle corners.
    const int a = 81 + 9 + 1;
    const Cube::Tetrahedron expected[6] = {
        { a, a + 90, a + 9, a + 91 }, { a, a + 81, a + 90, a + 91 }, { a, a + 82, a + 81, a + 91 },
        { a, a + 1, a + 82, a + 91 }, { a, a + 10, a + 1, a + 91 },  { a, a + 9, a + 10, a + 91 },
    };
    for (int tag = 1; tag <= 6; ++tag) {
        EXPECT_EQ(expected[tag - 1], cube.TetrahedronOf(a, tag)) << "tag " << tag;
        const Cube::TetrahedronCoordinates coordinates = cube.TetrahedronCoordinatesOf(a, tag);
        for (int v = 0; v < 4; ++v) {
            const int node = expected[tag - 1][v];
            EXPECT_EQ(node / 81, coordinates.axis[0][v]);
            EXPECT_EQ((node % 81) / 9, coordinates.axis[1][v]);
            EXPECT_EQ(node % 9, coordinates.axis[2][v]);
        }
    }
    EXPECT_EQ(cube.TetrahedronOf(a, 3), cube.Tetrahedron3(a));
    // Grid position (2, 8, 0): 2 * 32 = 64, while 8 * 32 = 256 is capped at 255.
    EXPECT_EQ((std::array<int, 3> { 64, 255, 0 }), cube.CoordinatesOf(2 * 81 + 8 * 9));
}

TEST(CubeTest, InTetrahedronWeights)
{
    Cube cube;
    ASSERT_EQ(1, cube.CreateIdentity(9));
    const Cube::Tetrahedron t = cube.TetrahedronOf(0, 1); // (0,0,0) (32,32,0) (0,32,0) (32,32,32)
    float w[4];

    const unsigned char vertex[3] = { 32, 32, 0 };
    ASSERT_EQ(1, cube.InTetrahedron(vertex, t, w));
    EXPECT_FLOAT_EQ(1.0f, w[1]);
    EXPECT_FLOAT_EQ(0.0f, w[0] + w[2] + w[3]);

    // Four equal weights: w[3] = 8 / 32, w[1] = 16 / 32 - 0.25, w[2] = 24 / 32 - 0.5, and the
    // remaining 0.25 for w[0].
    const unsigned char inside[3] = { 16, 24, 8 };
    ASSERT_EQ(1, cube.InTetrahedron(inside, t, w));
    EXPECT_NEAR(16.0f, w[1] * 32 + w[3] * 32, 1e-4);
    EXPECT_NEAR(24.0f, (w[1] + w[2] + w[3]) * 32, 1e-4);
    EXPECT_NEAR(8.0f, w[3] * 32, 1e-4);

    // Same cell, but w[2] would be 16 / 32 - 24 / 32 = -0.25, and a negative weight means outside.
    const unsigned char otherTetrahedron[3] = { 24, 16, 8 };
    EXPECT_EQ(0, cube.InTetrahedron(otherTetrahedron, t, w));
    const unsigned char outsideBox[3] = { 40, 10, 10 };
    EXPECT_EQ(0, cube.InTetrahedron(outsideBox, t, w));
}

TEST(CubeTest, FlatTetrahedronGetsOneRetryWithOpenedEdges)
{
    Cube cube;
    ASSERT_EQ(1, cube.Create(3, 9)); // every node (0, 0, 0): det 0
    const Cube::Tetrahedron t = cube.TetrahedronOf(0, 1);
    float w[4];
    const unsigned char origin[3] = { 0, 0, 0 };
    ASSERT_EQ(1, cube.InTetrahedron(origin, t, w));
    EXPECT_FLOAT_EQ(1.0f, w[0]);

    // A flat tetrahedron that stays flat after the retry answers 0.
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 3; ++c) cube.Set(c, t[k], 10);
    cube.Set(0, t[1], 9); // the one edge that the retry closes up
    // The point coincides with three of the four vertices, yet the answer must be 0 because the
    // tetrahedron has no volume.
    const unsigned char onIt[3] = { 10, 10, 10 };
    EXPECT_EQ(0, cube.InTetrahedron(onIt, t, w));
}

TEST(CubeTest, EnhanceAddsBrightnessAndScalesChromaWithinTheGamut)
{
    struct Case {
        unsigned char in[3];
        float saturation, brightness;
        unsigned char out[3];
    };
    // Brightness adds a share of the mean to all channels: 100, 50, 50 has mean 66.7, and 0.15 of
    // that is 10. Saturation then stretches the distances from the new mean 76.7, so 33.3 doubled
    // leads to 143. At a limit one common factor serves all channels: 191 is 60 above its mean 131
    // with 124 to go, so 101 drops by 30 * 124 / 60 = 62 to 69.
    const Case cases[] = {
        { { 100, 50, 50 }, 1.0f, 0.15f, { 110, 60, 60 } },  { { 100, 50, 50 }, 2.0f, 0.15f, { 143, 43, 43 } },
        { { 100, 98, 96 }, 3.0f, 0.0f, { 100, 98, 96 } },   // within 5 of the mean: no saturation
        { { 100, 98, 96 }, 3.0f, 0.5f, { 149, 147, 145 } }, // but brightness applies
        { { 250, 200, 10 }, 1.0f, 0.3f, { 255, 205, 15 } }, // brightness limited by the top value
        { { 191, 101, 101 }, 5.0f, 0.0f, { 255, 69, 69 } }, // chroma limited at 255
        { { 10, 60, 60 }, 5.0f, 0.0f, { 0, 65, 65 } },      // and at 0
    };
    for (const Case& c : cases) {
        Cube cube;
        ASSERT_EQ(1, cube.Create(3, 3));
        for (int k = 0; k < 3; ++k) cube.Set(k, 4, c.in[k]);
        cube.Enhance(c.saturation, c.brightness);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(c.out[k], cube.At(k, 4))
                << int(c.in[0]) << "," << int(c.in[1]) << "," << int(c.in[2]) << " ch " << k;
    }
}

TEST(CubeTest, CopyFromCopiesEveryNodeAndRefusesNull)
{
    Cube source;
    ASSERT_EQ(1, source.CreateIdentity(5));
    source.Set(1, 7, 99);
    Cube copy;
    ASSERT_EQ(1, copy.CopyFrom(&source));
    EXPECT_EQ(5, copy.Dim());
    for (int c = 0; c < 3; ++c)
        for (int node = 0; node < source.Size(); ++node) EXPECT_EQ(source.At(c, node), copy.At(c, node));
    // A refused copy also drops what the target held before.
    EXPECT_EQ(0, copy.CopyFrom(nullptr));
    EXPECT_TRUE(copy.IsEmpty());
}

}
