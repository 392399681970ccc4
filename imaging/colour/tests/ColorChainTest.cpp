/*
 * Checks the chains made by the copy and preview builders, through the pixels they produce and the
 * type and adjustments of the returned object. A fake profile reader with an identity grid stands
 * in for stored records, accepts just one combination of folder, model and media, and counts its
 * calls. The parameterised test runs the same colour checks over three ways of building a chain;
 * the others look at record lookup, text mode and the curve-only chain.
 */
#include "imaging/ColorChain.h"
#include "imaging/ProfileTransform.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

namespace {

using Rgb = std::array<int, 3>;
using Record = std::array<std::uint8_t, kProfileRecordSize>;

// Runs one pixel through the transform. Callers work in red, green, blue order while the buffer is
// blue first, so the order is swapped on the way in and again on the way out.
Rgb Apply(ColorTransform& t, Rgb in)
{
    std::uint8_t p[3]
        = { static_cast<std::uint8_t>(in[2]), static_cast<std::uint8_t>(in[1]), static_cast<std::uint8_t>(in[0]) };
    EXPECT_EQ(t.Apply(p, 3, 1), 1);
    return { p[2], p[1], p[0] };
}

// A profile whose grid is the identity grid, so that colour moves come from
// the adjustments alone.
struct IdentityProfile {
    std::string folder = "INKJET";
    std::string model = "KS-300";
    int media = 1;
    int calls = 0;

    ProfileRecordReader Reader()
    {
        // The lambda captures this, so the profile object must outlive the reader and any chain
        // step that calls it.
        return [this](std::string_view f, std::string_view m, int media_,
                      std::span<std::uint8_t, kProfileRecordSize> out) {
            ++calls;
            // The call is counted before this check, so refused lookups show up in calls as well.
            if (f != folder || m != model || media_ != media) return false;
            for (int i = 0; i < 256; ++i) out[i] = static_cast<std::uint8_t>(i);
            const auto nodes = IdentityGridNodes();
            // Follows the record layout of 256 curve bytes and then the nodes. Identity nodes
            // never exceed 255, so narrowing them to a byte loses nothing.
            for (std::size_t k = 0; k < nodes.size(); ++k) out[256 + k] = static_cast<std::uint8_t>(nodes[k]);
            return true;
        };
    }
};

const Rgb kGrey = { 128, 128, 128 };

enum class Road { ProfiledCopy, CopyWithoutProfile, Preview };

std::unique_ptr<ColorTransform> ChainFor(Road road, const CopySettings& s, IdentityProfile& profile)
{
    switch (road) {
    case Road::ProfiledCopy:
        return BuildCopyColorChain(s, profile.folder, profile.model, profile.media, true, profile.Reader());
    case Road::CopyWithoutProfile:
        // The fake holds media 1 only, so asking for 6 makes the reader refuse and forces the path
        // without a profile.
        return BuildCopyColorChain(s, profile.folder, profile.model, profile.media + 5, true, profile.Reader());
    case Road::Preview:
        return BuildPreviewColorChain(s);
    }
    // Reached only for a value outside the enum; the callers' ASSERT_TRUE would catch the null.
    return nullptr;
}

class EveryRoad : public ::testing::TestWithParam<Road> { };

// "Red", "Green" and "Blue" rows (stored as Cyan, Magenta, Yellow) move the
// colour the same way in the profiled copy, the copy without a profile and
// the preview.
TEST_P(EveryRoad, ColourRowsMoveTowardsTheirColour)
{
    IdentityProfile profile;
    CopySettings neutral;
    auto base = ChainFor(GetParam(), neutral, profile);
    ASSERT_TRUE(base);
    // Results are compared with the neutral chain's output rather than with 128, so a rounding
    // shift in the chain itself does not count as a colour move.
    const Rgb reference = Apply(*base, kGrey);

    struct Case {
        std::int16_t CopySettings::*field;
        int channel;
    };
    for (const Case c :
         { Case { &CopySettings::Cyan, 0 }, Case { &CopySettings::Magenta, 1 }, Case { &CopySettings::Yellow, 2 } }) {
        // Both signs are tried, because a row that ignored the sign or moved one way only would
        // pass with a single value.
        for (int value : { 50, -50 }) {
            CopySettings s;
            s.*c.field = static_cast<std::int16_t>(value);
            auto chain = ChainFor(GetParam(), s, profile);
            ASSERT_TRUE(chain);
            const Rgb out = Apply(*chain, kGrey);
            // The other two channels must match exactly: a row may not leak into its neighbours,
            // even by one step.
            for (int ch = 0; ch < 3; ++ch) {
                if (ch == c.channel && value > 0)
                    EXPECT_GT(out[ch], reference[ch]) << "channel " << ch << " value " << value;
                else if (ch == c.channel)
                    EXPECT_LT(out[ch], reference[ch]) << "channel " << ch << " value " << value;
                else
                    EXPECT_EQ(out[ch], reference[ch]) << "channel " << ch << " value " << value;
            }
        }
    }

    // Black keeps its sign on every road: more black is darker.
    CopySettings black;
    black.Black = 40;
    auto darker = ChainFor(GetParam(), black, profile);
    const Rgb dark = Apply(*darker, kGrey);
    for (int ch = 0; ch < 3; ++ch) EXPECT_LT(dark[ch], reference[ch]);
}

INSTANTIATE_TEST_SUITE_P(Roads, EveryRoad,
                         ::testing::Values(Road::ProfiledCopy, Road::CopyWithoutProfile, Road::Preview));

TEST(CopyColorChain, ProfileIsUsedWhenItsRecordExists)
{
    IdentityProfile profile;
    CopySettings s;
    auto chain = BuildCopyColorChain(s, profile.folder, profile.model, profile.media, true, profile.Reader());
    ASSERT_TRUE(chain);
    // Building the chain must look the record up exactly once.
    EXPECT_EQ(profile.calls, 1);
    const auto* profiled = dynamic_cast<ProfileTransform*>(chain.get());
    ASSERT_NE(profiled, nullptr);
    EXPECT_EQ(profiled->Adjustments().cyan, 0);

    // No record for the media type: the same adjustments without a profile.
    s.Cyan = 20;
    s.Black = 7;
    auto fallback = BuildCopyColorChain(s, profile.folder, profile.model, 4, true, profile.Reader());
    ASSERT_TRUE(fallback);
    const auto* plain = dynamic_cast<ProfileTransform*>(fallback.get());
    ASSERT_NE(plain, nullptr);
    // Colour rows reach the adjustments with their sign reversed, so a setting of 20 becomes -20,
    // while Black below passes through unchanged at 7.
    EXPECT_EQ(plain->Adjustments().cyan, -20);
    EXPECT_EQ(plain->Adjustments().black, 7);
}

TEST(CopyColorChain, TextModeCarriesContrastAndBrightnessOnly)
{
    IdentityProfile profile;
    CopySettings s;
    s.TextMode = 1;
    s.Contrast = 30;
    s.Brightness = -10;
    s.Saturation = 50;
    s.Cyan = 40;
    s.Magenta = -20;
    s.Yellow = 10;
    s.Black = 60;
    // The copy case asks for media 1, whose record exists, so an untouched call counter shows that
    // the profile was skipped by choice and not for lack of a record.
    for (bool copy : { true, false }) {
        auto chain = copy ? BuildCopyColorChain(s, profile.folder, profile.model, profile.media, true, profile.Reader())
                          : BuildPreviewColorChain(s);
        ASSERT_TRUE(chain);
        const auto* transform = dynamic_cast<ProfileTransform*>(chain.get());
        ASSERT_NE(transform, nullptr);
        const ChainAdjustments a = transform->Adjustments();
        EXPECT_EQ(a.contrast, 30);
        EXPECT_EQ(a.brightness, -10);
        // The settings above are all non-zero, so a zero here proves that the value was dropped
        // and not merely left at its default.
        EXPECT_EQ(a.saturation, 0);
        EXPECT_EQ(a.cyan, 0);
        EXPECT_EQ(a.black, 0);
    }
    EXPECT_EQ(profile.calls, 0);
}

TEST(CopyColorChain, CurveOnlyChainWhenThePrinterTakesNoGrid)
{
    IdentityProfile profile;
    CopySettings s;
    s.Contrast = 20;
    // Media 1 has a record and media 2 has none; with the grid argument false, both must still
    // yield the curve-only type.
    for (int media : { profile.media, profile.media + 1 }) {
        auto chain = BuildCopyColorChain(s, profile.folder, profile.model, media, false, profile.Reader());
        ASSERT_TRUE(chain);
        EXPECT_NE(dynamic_cast<ProfileCurveTransform*>(chain.get()), nullptr) << media;
        EXPECT_EQ(chain->IsTableTransform(), 1);
    }
}

} // namespace
