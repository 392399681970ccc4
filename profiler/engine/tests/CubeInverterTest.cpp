/*
 * Tests the inverter on small synthetic printers whose answers can be worked out or checked by
 * sending the result forward again, and tests the work list on its own. FillCube builds most of
 * the cubes from a formula per channel. The cases cover exact inverses, the grey range, colours
 * mapped in from outside the gamut, and a cube with no inverse at all.
 */
#include "CubeInverter.h"
#include "SearchList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// A measured cube from a per-channel response of the node's input values.
void FillCube(Cube& cube, const std::function<int(int channel, const std::array<int, 3>& in)>& response)
{
    // The googletest ASSERT macros return from the function on failure, so this helper has to
    // return void.
    ASSERT_EQ(1, cube.Create(3, 9));
    for (int node = 0; node < cube.Size(); ++node) {
        const std::array<int, 3> in = cube.CoordinatesOf(node);
        for (int c = 0; c < 3; ++c) cube.Set(c, node, static_cast<unsigned char>(response(c, in)));
    }
}

int Compressed(int v) { return 40 + v * 180 / 255; } // 40 .. 220 on every channel

TEST(SearchListTest, LastInFirstOutWithTags)
{
    SearchList list(3);
    const int a[3] = { 1, 2, 3 }, b[3] = { 4, 5, 6 };
    const float wa[3] = { 0.5f, 0.25f, 0.25f }, wb[3] = { 1, 0, 0 };
    list.PushTagged(a, wa, 7);
    list.Push(b, wb);
    EXPECT_EQ(2, list.GetCount());
    int indices[3];
    float weights[3];
    int tag = -1;
    // Position 1 is the older entry, a; looking at it removes nothing.
    ASSERT_EQ(1, list.GetAtTagged(1, indices, weights, &tag));
    EXPECT_EQ(1, indices[0]);
    EXPECT_EQ(7, tag);
    // Two entries have positions 0 and 1, so 2 is refused.
    EXPECT_EQ(0, list.GetAt(2, indices, weights));
    // The newest entry, b, comes out first, and its tag 0 from the plain Push must replace the 7
    // still in the variable.
    ASSERT_EQ(1, list.PopTagged(indices, weights, &tag));
    EXPECT_EQ(4, indices[0]);
    EXPECT_EQ(0, tag);
    ASSERT_EQ(1, list.Pop(indices, weights));
    EXPECT_EQ(3, indices[2]);
    EXPECT_FLOAT_EQ(0.25f, weights[2]);
    EXPECT_EQ(0, list.Pop(indices, weights));
    EXPECT_TRUE(list.IsEmpty());
}

TEST(CubeInverterTest, IdentityIsItsOwnInverse)
{
    Cube identity;
    ASSERT_EQ(1, identity.CreateIdentity(9));
    CubeInverter inverter;
    ASSERT_EQ(1, inverter.Init(&identity, 1.0f, 0.0f, 0.5f));
    EXPECT_EQ(0, inverter.MinGrey());
    EXPECT_EQ(254, inverter.MaxGrey());
    // The channels run in different directions to leave the grey axis: v = 70 asks for (70, 153,
    // 35). No channel goes above 223.
    for (int v = 0; v < 224; v += 7) {
        const unsigned char target[3] = { (unsigned char)v, (unsigned char)(223 - v), (unsigned char)(v / 2) };
        unsigned char result[3];
        int exact = 0;
        ASSERT_EQ(1, inverter.FindInverse(target, result, &exact));
        EXPECT_EQ(1, exact);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(target[c], result[c]) << "v " << v;
    }
}

TEST(CubeInverterTest, ExactInverseOfANonLinearPrinterSeesTheTargetAgain)
{
    Cube measured;
    FillCube(measured, [](int c, const std::array<int, 3>& in) {
        // Each channel also takes 15 percent from the next one, with blue taking from red, so the
        // channels cannot be inverted separately. Full red alone gives 30 + 215 * 0.85, about 213,
        // in red, 30 in green and about 62 in blue.
        const double own = std::pow(in[c] / 255.0, 1.8), next = std::pow(in[(c + 1) % 3] / 255.0, 1.8);
        return static_cast<int>(std::lround(30 + 215 * (0.85 * own + 0.15 * next)));
    });
    CubeInverter inverter;
    ASSERT_EQ(1, inverter.Init(&measured, 1.0f, 0.0f, 0.25f));
    const unsigned char targets[][3]
        = { { 60, 60, 60 }, { 120, 80, 200 }, { 200, 190, 60 }, { 60, 140, 90 }, { 230, 230, 230 } };
    for (const auto& target : targets) {
        unsigned char result[3];
        int exact = 0;
        ASSERT_EQ(1, inverter.FindInverse(target, result, &exact));
        EXPECT_EQ(1, exact);
        unsigned char seen[3];
        // The result is judged by what the measured cube makes of it, so no formula for the
        // inverse is needed. The tolerance of 2 leaves room for rounding to bytes.
        measured.Interpolate(result, seen);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(target[c], seen[c], 2) << int(target[0]) << "," << int(target[1]) << "," << int(target[2]);
    }
}

TEST(CubeInverterTest, InitCopiesTheCube)
{
    Cube measured;
    FillCube(measured, [](int c, const std::array<int, 3>& in) { return Compressed(in[c]); });
    CubeInverter inverter;
    ASSERT_EQ(1, inverter.Init(&measured, 1.0f, 0.0f, 0.5f));
    // Emptied before the search, which fails here if the inverter still depends on the caller's
    // cube.
    measured.Clear();
    const unsigned char target[3] = { 130, 130, 130 };
    unsigned char result[3];
    int exact = 0;
    ASSERT_EQ(1, inverter.FindInverse(target, result, &exact));
    EXPECT_EQ(1, exact);
    // Undoing Compressed gives (130 - 40) * 255 / 180 = 127.5, so a neighbour on either side is
    // accepted.
    EXPECT_NEAR(127, result[0], 1);
    EXPECT_EQ(0, inverter.Init(nullptr, 1.0f, 0.0f, 0.5f));
}

TEST(CubeInverterTest, GreyRangeAndThreshold)
{
    Cube measured;
    FillCube(measured, [](int c, const std::array<int, 3>& in) { return Compressed(in[c]); });
    CubeInverter inverter;
    ASSERT_EQ(1, inverter.Init(&measured, 1.0f, 0.0f, 0.25f));
    EXPECT_EQ(40, inverter.MinGrey());
    EXPECT_EQ(220, inverter.MaxGrey());
    EXPECT_EQ(130, inverter.MidGrey());
    // The blend weighs the middle grey against the darkest one: 0.75 * 40 + 0.25 * 130 = 62.5.
    EXPECT_FLOAT_EQ(0.75f * 40 + 0.25f * 130, inverter.GreyThreshold());
    EXPECT_EQ(0, inverter.HasDuplicateNodes());

    // No grey at all: a cube whose every node is one colour.
    Cube flat;
    FillCube(flat, [](int c, const std::array<int, 3>&) { return c == 0 ? 200 : 10; });
    // The same inverter is filled again, so the earlier range of 40 to 220 must not survive.
    ASSERT_EQ(1, inverter.Init(&flat, 1.0f, 0.0f, 0.25f));
    // A minimum above the maximum stands for an empty grey range; Init still succeeds.
    EXPECT_EQ(255, inverter.MinGrey());
    EXPECT_EQ(0, inverter.MaxGrey());
    EXPECT_EQ(1, inverter.HasDuplicateNodes());
}

// The printer here reaches 40 to 220 on each channel, so its gamut is a plain box and the
// crossings can be worked out by hand.
TEST(CubeInverterTest, ColoursOutsideTheGamutAreMappedTowardTheGreyAxis)
{
    Cube measured;
    FillCube(measured, [](int c, const std::array<int, 3>& in) { return Compressed(in[c]); });
    CubeInverter inverter;
    ASSERT_EQ(1, inverter.Init(&measured, 1.0f, 0.0f, 0.25f));

    struct Case {
        unsigned char target[3];
        unsigned char expected[3];
    };
    // The expected values are printer colours, not scanned ones. For the red case the crossing at
    // 175 turns into (175 - 40) * 255 / 180 = 191.25, within 1 of the 192 given.
    const Case cases[] = {
        // Darker than the printer's black: toward the threshold grey, which
        // crosses the gamut at its black corner.
        { { 0, 0, 0 }, { 0, 0, 0 } },
        { { 10, 10, 10 }, { 0, 0, 0 } },
        // Lighter than its white: toward its own mean, the white corner (256 limited to 255).
        { { 250, 250, 250 }, { 255, 255, 255 } },
        // Saturated red: toward the grey of its mean (85); the line enters the
        // gamut where green and blue reach the floor 40, at red 175.
        { { 255, 0, 0 }, { 192, 0, 0 } },
    };
    for (const Case& c : cases) {
        unsigned char result[3];
        // Starts at 1, so the 0 expected below must have been written by the call.
        int exact = 1;
        // A mapped colour still counts as success; only the exact flag tells it from a true
        // inverse.
        ASSERT_EQ(1, inverter.FindInverse(c.target, result, &exact));
        EXPECT_EQ(0, exact);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(c.expected[k], result[k], 1)
                << int(c.target[0]) << "," << int(c.target[1]) << "," << int(c.target[2]);
    }

    // A colour partly out: the crossing lies on the line from it to its grey.
    const unsigned char target[3] = { 240, 130, 130 };
    unsigned char result[3];
    int exact = 1;
    ASSERT_EQ(1, inverter.FindInverse(target, result, &exact));
    EXPECT_EQ(0, exact);
    unsigned char seen[3];
    measured.Interpolate(result, seen);
    // Only red is out of range, so the line enters the gamut where red comes down to 220.
    EXPECT_NEAR(220, seen[0], 2);
    const double mean = (240 + 130 + 130) / 3.0;
    // The fraction of the way to the grey, taken from red: 20 / 73.3 is about 0.27. Green must
    // have moved by the same fraction, from 130 to about 140, which shows that the point lies on
    // the line and was not clipped per channel.
    const double s = (240 - seen[0]) / (240 - mean);
    EXPECT_NEAR(130 + s * (mean - 130), seen[1], 2);
}

TEST(CubeInverterTest, NoInverseAnswersZeroAndBlack)
{
    Cube flat;
    // With one colour at every node each tetrahedron shrinks to a point, leaving neither a volume
    // to search nor a surface to cross.
    FillCube(flat, [](int, const std::array<int, 3>&) { return 100; });
    CubeInverter inverter;
    ASSERT_EQ(1, inverter.Init(&flat, 1.0f, 0.0f, 0.25f));
    const unsigned char target[3] = { 50, 60, 70 };
    // Filled with nines so that the zeros checked at the end must come from the failed call.
    unsigned char result[3] = { 9, 9, 9 };
    int exact = 1;
    EXPECT_EQ(0, inverter.FindInverse(target, result, &exact));
    EXPECT_EQ(0, exact);
    // The bytes are unsigned, so a sum of 0 means that all three are 0.
    EXPECT_EQ(0, result[0] + result[1] + result[2]);
}

}
