/*
 * Checks colour transforms that rewrite pixels, against fixed reference values and against rules
 * that have to hold over whole ranges of colours. The saturation tests begin with the lookup
 * tables and the row index into the shape table, then send single pixels through the Apply helper
 * and measure chroma and mean with ChromaOf before and after. The gray balance tests mostly
 * compare against a transform built from zeros, since that one already shifts some greys, and end
 * with the composing of tables. Random colours come from a fixed seed, so a failure repeats.
 */
#include "imaging/GrayBalanceTransform.h"
#include "imaging/SaturationTransform.h"
#include "imaging/ToneCurveTransform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>

namespace {

using Rgb = std::array<int, 3>;

// Sends one colour through a transform. The buffer holds blue, green, red in that order, so the
// channels are reversed on the way in and again on the way out. Values are cut to a byte, so
// callers have to stay within 0..255.
Rgb Apply(ColorTransform& t, Rgb in)
{
    std::uint8_t p[3]
        = { static_cast<std::uint8_t>(in[2]), static_cast<std::uint8_t>(in[1]), static_cast<std::uint8_t>(in[0]) };
    t.Apply(p, 3, 1);
    return { p[2], p[1], p[0] };
}

TEST(SaturationTables, ReferenceValues)
{
    const SaturationTables& t = GetSaturationTables();
    struct Case {
        int index;
        int gamut;
    };
    for (const Case c : { Case { 0, 2 }, Case { 1, 4 }, Case { 84, 212 }, Case { 85, 212 }, Case { 127, 160 },
                          Case { 128, 160 }, Case { 170, 212 }, Case { 254, 2 }, Case { 255, 0 } })
        EXPECT_EQ(t.gamut[c.index], c.gamut) << "mean " << c.index;
    // Reciprocals are 65536 / n cut to a whole number: 65536 / 3 = 21845.33 gives 21845. Entry 0
    // has no such quotient and holds 0.
    EXPECT_EQ(t.reciprocal[0], 0);
    EXPECT_EQ(t.reciprocal[1], 65536);
    EXPECT_EQ(t.reciprocal[3], 21845);
    EXPECT_EQ(t.weightBase[0], 0);
    EXPECT_EQ(t.weightBase[255], 0);
    EXPECT_EQ(t.weightBase[128], 127);
    // The samples from 128 on equal 255 - i, as in 255 - 129 = 126. The rise before it is not a
    // straight line: 64 gives 32, about a quarter of the peak and not half.
    EXPECT_EQ(t.shape[0], 0);
    EXPECT_EQ(t.shape[128], 127);
    EXPECT_EQ(t.shape[129], 126);
    EXPECT_EQ(t.shape[255], 0);
    EXPECT_EQ(t.shape[64], 32);
}

// The shape table is read at chroma / gamut. Where the gamut is a power of
// two, a colour at the gamut computes row 256, which would read the next
// table of the transform: neither the output nor a sanitizer notices that.
TEST(ShapeTableRow, ColoursAtAPowerOfTwoGamutReadTheLastRow)
{
    const SaturationTables& t = GetSaturationTables();
    // Means 0, 1 and 254 have the gamuts 2, 4 and 2. For gamut 2 the reciprocal is exactly 32768,
    // so 2 x 32768 / 256 = 256, one past the end; for gamut 3 the cut reciprocal gives 3 x 21845 /
    // 256 = 255.99, which truncates to 255 unaided.
    const Rgb atTheGamut[]
        = { { 0, 0, 2 }, { 2, 0, 0 }, { 0, 2, 0 }, { 0, 0, 5 }, { 255, 255, 252 }, { 252, 255, 255 } };
    for (const Rgb& colour : atTheGamut) {
        const PixelChroma pc = ChromaOf(colour[0], colour[1], colour[2]);
        // A colour short of its gamut would prove nothing about the last row, so the test stops
        // here if one is.
        ASSERT_EQ(pc.chroma, t.gamut[pc.mean]) << colour[0] << "," << colour[1] << "," << colour[2];
        EXPECT_EQ(ShapeTableRow(t, pc.chroma, t.gamut[pc.mean]), 255)
            << colour[0] << "," << colour[1] << "," << colour[2];
    }
    for (int mean = 0; mean < 256; ++mean)
        if (t.gamut[mean] > 0) {
            EXPECT_EQ(ShapeTableRow(t, t.gamut[mean], t.gamut[mean]), 255) << "mean " << mean;
        }
}

TEST(ShapeTableRow, EveryColourReadsInsideTheTable)
{
    const SaturationTables& t = GetSaturationTables();
    // With g <= r and b <= g, 2,829,056 of the 16,777,216 colours remain. Misses are counted, so a
    // failure is reported once and not per colour.
    int outside = 0;
    // Chroma and mean do not depend on the order of the channels.
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g <= r; ++g)
            for (int b = 0; b <= g; ++b) {
                const PixelChroma pc = ChromaOf(r, g, b);
                // A grey, or a mean whose gamut is 0, has no ratio to look up.
                if (pc.chroma == 0 || t.gamut[pc.mean] == 0) continue;
                const int row = ShapeTableRow(t, pc.chroma, t.gamut[pc.mean]);
                if (row < 0 || row > 255) ++outside;
            }
    EXPECT_EQ(outside, 0);
}

TEST(SaturationTransform, GreyWhiteAndLevelZeroPassUnchanged)
{
    SaturationTransform zero(0);
    SaturationTransform more(80);
    SaturationTransform less(-80);
    // Factor 100 is not neutral (64 is), so greys survive here because their distance from the
    // mean is 0.
    SimpleSaturationTransform simple(100);
    for (int v : { 0, 1, 77, 128, 254, 255 })
        for (ColorTransform* t : std::initializer_list<ColorTransform*> { &zero, &more, &less, &simple })
            EXPECT_EQ(Apply(*t, { v, v, v }), (Rgb { v, v, v })) << v;
    EXPECT_EQ(Apply(zero, { 200, 10, 90 }), (Rgb { 200, 10, 90 }));
}

TEST(SaturationTransform, ReferenceExamples)
{
    struct Case {
        int level;
        Rgb in;
        Rgb out;
    };
    const Case cases[] = {
        { 50, { 255, 0, 0 }, { 254, 0, 0 } }, // at the gamut: chroma kept, one fixed-point step
        { 99, { 255, 0, 0 }, { 254, 0, 0 } },
        { 99, { 0, 0, 2 }, { 0, 0, 2 } }, // chroma 2 of gamut 2: ratio at the end of the shape table
        { 99, { 2, 0, 0 }, { 2, 0, 0 } },
    };
    for (const Case& c : cases) {
        SaturationTransform t(c.level);
        EXPECT_EQ(Apply(t, c.in), c.out) << "level " << c.level;
    }
}

TEST(SaturationTransform, LevelMinus99LeavesAboutAQuarterOfTheChroma)
{
    // Some colour of chroma 128: it keeps 128 - 99 = 29, up to rounding.
    SaturationTransform t(-99);
    int found = 0;
    for (int r = 0; r < 256 && found < 20; r += 3)
        for (int g = 0; g < 256 && found < 20; g += 5) {
            const int b = 60;
            if (ChromaOf(r, g, b).chroma != 128) continue;
            ++found;
            const Rgb out = Apply(t, { r, g, b });
            const PixelChroma after = ChromaOf(out[0], out[1], out[2]);
            EXPECT_NEAR(after.chroma, 29, 2) << r << "," << g << "," << b;
            EXPECT_NEAR(after.mean, ChromaOf(r, g, b).mean, 1);
        }
    // Without a hit, the checks in the loop would not have run and the test would pass empty.
    EXPECT_GT(found, 0);
}

TEST(SaturationTransform, RaisesChromaWithinTheGamutAndKeepsTheMean)
{
    // One generator serves both levels, so level 99 sees other colours than level 20.
    std::mt19937 random(8);
    for (int level : { 20, 99 }) {
        SaturationTransform t(level);
        // Colours well inside the gamut must really gain chroma: an
        // identity would pass every bound below.
        int inside = 0, raised = 0;
        for (int k = 0; k < 5000; ++k) {
            // Braced initialisers are evaluated left to right, so the draws reach red, green and
            // blue in a fixed order.
            const Rgb in = { static_cast<int>(random() & 255), static_cast<int>(random() & 255),
                             static_cast<int>(random() & 255) };
            const PixelChroma before = ChromaOf(in[0], in[1], in[2]);
            const Rgb out = Apply(t, in);
            const PixelChroma after = ChromaOf(out[0], out[1], out[2]);
            if (before.chroma >= 16 && before.chroma * 2 <= GetSaturationTables().gamut[before.mean]) {
                ++inside;
                // A gain of 1 may be mere rounding and does not count.
                if (after.chroma > before.chroma + 1) ++raised;
            }
            EXPECT_GE(after.chroma, before.chroma - 2);
            EXPECT_LE(after.chroma, GetSaturationTables().gamut[before.mean] + 2);
            // A channel at 0 or 255 may have been cut off there, which shifts the mean, so such
            // results are not held to it.
            const bool clipped = std::any_of(out.begin(), out.end(), [](int x) { return x == 0 || x == 255; });
            if (!clipped) {
                EXPECT_NEAR(after.mean, before.mean, 2) << in[0] << "," << in[1] << "," << in[2];
            }
        }
        ASSERT_GT(inside, 100) << level;
        EXPECT_GT(raised, inside / 4) << "level " << level << ": colours that gained chroma";
    }
}

TEST(SimpleSaturationTransform, ScalesDistanceFromTheMean)
{
    struct Case {
        int factor;
        Rgb in;
        Rgb out;
    };
    // Each channel becomes m + (c - m) x factor / 64, limited to 0..255. The mean of 200, 10, 90
    // is 100, so factor 32 halves the distances 100, -90, -10 to give 150, 55, 95, and factor 256
    // gives 500, -260, 60 before the limits.
    const Case cases[] = {
        { 64, { 200, 10, 90 }, { 200, 10, 90 } },     { 0, { 200, 10, 90 }, { 100, 100, 100 } },
        { 32, { 200, 10, 90 }, { 150, 55, 95 } },     { 256, { 200, 10, 90 }, { 255, 0, 60 } },
        { -64, { 130, 100, 100 }, { 90, 120, 120 } }, // m = 110: -(20) and +10, truncated toward zero
    };
    for (const Case& c : cases) {
        SimpleSaturationTransform t(c.factor);
        EXPECT_EQ(Apply(t, c.in), c.out) << "factor " << c.factor;
    }
}

TEST(GrayBalanceTransform, ZeroValuesAreNotTheIdentity)
{
    GrayBalanceTransform t(0, 0, 0, 0);
    int changed = 0;
    for (int v = 0; v < 256; ++v) {
        const Rgb out = Apply(t, { v, v, v });
        EXPECT_LE(std::abs(out[0] - v), 2);
        changed += out[0] != v;
    }
    EXPECT_GT(changed, 0);
}

TEST(GrayBalanceTransform, BlackMovesTheGreyPartBeforeTheChannelCurves)
{
    GrayBalanceTransform neutral(0, 0, 0, 0);
    GrayBalanceTransform darker(0, 0, 0, 40);
    GrayBalanceTransform lighter(0, 0, 0, -40);
    // The smallest complements are 127, 55 and 165, so each of these colours has a grey part for
    // black to act on.
    for (const Rgb in : { Rgb { 128, 128, 128 }, Rgb { 200, 150, 100 }, Rgb { 90, 60, 30 } }) {
        const Rgb base = Apply(neutral, in);
        const Rgb dark = Apply(darker, in);
        const Rgb light = Apply(lighter, in);
        for (int c = 0; c < 3; ++c) {
            EXPECT_LT(dark[c], base[c]) << c;
            EXPECT_GT(light[c], base[c]) << c;
        }
    }
    // A pure colour has no grey part (its darkest complement is 0, whose
    // black curve value is 0): black does not touch it.
    EXPECT_EQ(Apply(darker, { 255, 0, 0 }), Apply(neutral, { 255, 0, 0 }));
}

TEST(GrayBalanceTransform, ColourValuesMoveTheirOwnChannel)
{
    GrayBalanceTransform neutral(0, 0, 0, 0);
    GrayBalanceTransform moreCyan(30, 0, 0, 0);
    const Rgb base = Apply(neutral, { 128, 128, 128 });
    const Rgb out = Apply(moreCyan, { 128, 128, 128 });
    EXPECT_LT(out[0], base[0]); // more cyan is less red
    EXPECT_EQ(out[1], base[1]);
    EXPECT_EQ(out[2], base[2]);
}

TEST(GrayBalanceTransform, ComposesWithTablesOnlyAndKeepsTheBlackCurve)
{
    GrayBalanceTransform t(10, -20, 30, 15);
    // These copies have to be taken before Compose changes the transform. The red one is needed
    // below, where the new table must equal the tone curve applied to the old output, in that
    // order.
    const ByteTable black = t.BlackTable();
    const ByteTable red = t.RedTable();
    const ToneCurveTransform tone(40);
    ASSERT_EQ(t.Compose(&tone), 1);
    EXPECT_EQ(t.BlackTable(), black);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(t.RedTable()[i], tone.RedTable()[red[i]]);

    // Saturation depends on the mean of all three channels, which no table per channel can
    // express. Compose answers 0 and must leave the tables as they were.
    const SaturationTransform saturation(10);
    const auto green = t.GreenTable();
    EXPECT_EQ(t.Compose(&saturation), 0);
    EXPECT_EQ(t.GreenTable(), green);
}

} // namespace
