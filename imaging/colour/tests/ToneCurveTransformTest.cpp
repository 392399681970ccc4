/*
 * Checks the functions that build 256-entry tone curves and the transforms that expose such curves
 * as channel tables. The tests go from the base curve and its straight segments to shaped curves,
 * and from there to the transforms, whose tables are compared with curves built directly or with
 * those of a simpler transform. Where exact values are not fixed, they check direction instead:
 * which side of the identity a curve lies on for a positive or negative value.
 */
#include "imaging/ToneCurveTransform.h"
#include "imaging/ToneCurves.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Point = std::pair<int, int>;

// Points of the mode-0 curve, one at every multiple of 17 (255 / 15). All but the last lie above
// the identity.
const std::vector<Point> kPercentPoints
    = { { 17, 25 },   { 34, 64 },   { 51, 102 },  { 68, 135 },  { 85, 163 },  { 102, 184 }, { 119, 201 }, { 136, 214 },
        { 153, 224 }, { 170, 235 }, { 187, 242 }, { 204, 247 }, { 221, 250 }, { 238, 252 }, { 255, 255 } };

TEST(BuildPercentCurve, PassesThroughThePercentPoints)
{
    ByteTable above {};
    BuildPercentCurve(kTonePercents, 0, above);
    EXPECT_EQ(above[0], 0);
    for (const auto& [x, y] : kPercentPoints) EXPECT_EQ(above[x], y) << "x " << x;
    // Index 1 may stay on the identity: the first segment gives 1 x 25 / 17 = 1.47, which rounds
    // to 1. From 2 on the curve is strictly above (2.94 rounds to 3).
    for (int i = 1; i < 255; ++i) EXPECT_GT(above[i], i - (i == 1)) << i;

    // Mode 1 is the reflection: the points with x and y exchanged.
    ByteTable below {};
    BuildPercentCurve(kTonePercents, 1, below);
    for (const auto& [x, y] : kPercentPoints) EXPECT_EQ(below[y], x) << "x " << y;
    for (int i = 1; i < 255; ++i) EXPECT_LT(below[i], i + (i == 1)) << i;
}

TEST(FillCurveSegment, FillsAfterTheStartPointAndRoundsHalfUp)
{
    ByteTable curve {};
    // The 7 marks entries that were not written: the segment fills 11..14 and leaves its own start
    // point alone.
    curve.fill(7);
    FillCurveSegment(10, 0, 14, 2, curve);
    EXPECT_EQ(curve[10], 7);
    const int expected[] = { 1, 1, 2, 2 }; // 0.5, 1, 1.5, 2 rounded half up
    for (int k = 0; k < 4; ++k) EXPECT_EQ(curve[11 + k], expected[k]);
    EXPECT_EQ(curve[15], 7);

    ByteTable untouched {};
    untouched.fill(7);
    // An end at or before the start writes nothing.
    FillCurveSegment(20, 0, 20, 100, untouched);
    FillCurveSegment(30, 0, 25, 100, untouched);
    for (int v : untouched) EXPECT_EQ(v, 7);
}

TEST(BuildShapedCurve, FullShapesGiveTheBaseCurveOrItsTurn)
{
    // Strength 10: a shape of 10 scales to 100 (the 10 per cent base curve A),
    // -10 to -100 (A turned through the centre).
    ByteTable base {};
    BuildPercentCurve(kTonePercents, 0, base);
    ByteTable a {};
    ByteTable b {};
    BuildShapedCurve(10, 10, a);
    BuildShapedCurve(10, -10, b);
    for (int i = 0; i < 256; ++i) {
        // The product comes before the division, since 10 / 100 alone would be 0. At 102 the base
        // is 184, so A is 102 + 820 / 100 = 110, and the turned curve holds 255 - 110 = 145 at
        // 153.
        const int expectedA = i + (base[i] - i) * 10 / 100;
        EXPECT_EQ(a[i], expectedA) << i;
        EXPECT_EQ(b[255 - i], 255 - expectedA) << i;
    }
}

TEST(ToneCurveTransform, ZeroIsIdentityAndContrastSpreadsAroundTheMiddle)
{
    const ToneCurveTransform zero(0);
    EXPECT_EQ(zero.RedTable(), IdentityTable());
    EXPECT_EQ(zero.GreenTable(), IdentityTable());
    EXPECT_EQ(zero.BlueTable(), IdentityTable());

    const ToneCurveTransform more(50);
    const ToneCurveTransform less(-50);
    EXPECT_EQ(more.RedTable()[128], 128);
    EXPECT_EQ(less.RedTable()[128], 128);
    // The ranges 16..99 and 156..239 mirror each other. Near the ends and the middle a strict
    // difference is not demanded.
    for (int i = 16; i < 100; ++i) {
        EXPECT_LT(more.RedTable()[i], i) << i;
        EXPECT_GT(less.RedTable()[i], i) << i;
    }
    for (int i = 156; i < 240; ++i) {
        EXPECT_GT(more.RedTable()[i], i) << i;
        EXPECT_LT(less.RedTable()[i], i) << i;
    }
    EXPECT_EQ(more.RedTable(), more.BlueTable());
}

TEST(BrightnessCurveTransform, ZeroMovesByAtMostOneAndSignSetsDirection)
{
    const BrightnessCurveTransform zero(0);
    int moved = 0;
    for (int i = 0; i < 256; ++i) {
        EXPECT_LE(std::abs(zero.RedTable()[i] - i), 1) << i;
        moved += zero.RedTable()[i] != i;
    }
    EXPECT_GT(moved, 0);

    struct Case {
        int value;
        int direction;
    };
    for (const Case c : { Case { 30, 1 }, Case { 99, 1 }, Case { -30, -1 }, Case { -99, -1 } }) {
        const BrightnessCurveTransform t(c.value);
        int strictly = 0;
        for (int i = 0; i < 256; ++i) {
            // Multiplying by the direction lets one check serve both signs: no entry may move the
            // wrong way, and more than 100 must really move.
            const int d = (t.GreenTable()[i] - i) * c.direction;
            EXPECT_GE(d, 0) << "value " << c.value << " index " << i;
            strictly += d > 0;
        }
        EXPECT_GT(strictly, 100) << c.value;
    }
}

TEST(InverseColorCurveTransform, ChannelsAreIndependentAndLargeShapesClamp)
{
    const InverseColorCurveTransform t(40, 0, -40);
    const BrightnessCurveTransform up(40);
    const BrightnessCurveTransform neutral(0);
    const BrightnessCurveTransform down(-40);
    // Each argument drives its own channel. The middle one is compared with a transform of value 0
    // and not with the identity, from which value 0 may differ by one.
    EXPECT_EQ(t.RedTable(), up.RedTable());
    EXPECT_EQ(t.GreenTable(), neutral.GreenTable());
    EXPECT_EQ(t.BlueTable(), down.BlueTable());

    // 99 scales to a shape of -990: far beyond the base curve; the ends
    // stay where they are.
    for (int v : { 99, -99 }) {
        const BrightnessCurveTransform extreme(v);
        EXPECT_EQ(extreme.RedTable()[255], 255) << v;
        EXPECT_EQ(extreme.RedTable()[0], 0) << v;
    }
}

TEST(GrayCurveTransforms, MirroredAndPlainCurves)
{
    ByteTable curve {};
    // The value is the strength here, with shape 0; for the plain transform below it is the shape,
    // with strength 10.
    BuildShapedCurve(40, 0, curve);
    const GrayCurveTransform mirrored(40);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(mirrored.Table()[255 - i], 255 - curve[i]);

    BuildShapedCurve(10, 5, curve);
    const PlainGrayCurveTransform plain(5);
    EXPECT_EQ(plain.Table(), curve);

    // A first argument of 0 leaves red at the identity although the other three are not 0.
    const ColorCurveTransform colour(0, 30, 40, 50);
    EXPECT_EQ(colour.RedTable(), IdentityTable());
}

} // namespace
