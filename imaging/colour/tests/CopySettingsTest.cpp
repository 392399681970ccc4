/*
 * Pins the default values of the copy settings, the limits that loaded values are forced into, and
 * the pointer kept by SetCopySettings. The clamp checks are table-driven: one test body writes a
 * value into one field, calls ClampLoadedValues and reads the same field back.
 */
#include "imaging/CopySettings.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(CopySettings, FreshObjectHoldsTheDefaults)
{
    const CopySettings s;
    EXPECT_EQ(s.Brightness, 0);
    EXPECT_EQ(s.Saturation, 0);
    EXPECT_EQ(s.WhitePoint, 255);
    EXPECT_EQ(s.BlackPoint, 0);
    EXPECT_EQ(s.Contrast, 0);
    EXPECT_EQ(s.Cyan, 0);
    EXPECT_EQ(s.Magenta, 0);
    EXPECT_EQ(s.Yellow, 0);
    EXPECT_EQ(s.Black, 0);
    EXPECT_EQ(s.TextMode, 0);
    EXPECT_EQ(s.Zoom, 100);
    EXPECT_EQ(s.CopyNumber, 1);

    // Reset must bring changed fields back to the same values a new object starts with.
    CopySettings changed;
    changed.Zoom = 150;
    changed.TextMode = 1;
    changed.Black = 7;
    changed.Reset();
    EXPECT_EQ(changed.Zoom, 100);
    EXPECT_EQ(changed.TextMode, 0);
    EXPECT_EQ(changed.Black, 0);
}

// A pointer to member selects the field, so a single test body serves fields with different
// limits.
struct ClampCase {
    std::int16_t CopySettings::*field;
    std::int16_t loaded;
    std::int16_t kept;
};

class LoadedValues : public ::testing::TestWithParam<ClampCase> { };

TEST_P(LoadedValues, AreBroughtIntoTheirControlsRange)
{
    const ClampCase c = GetParam();
    CopySettings s;
    s.*c.field = c.loaded;
    s.ClampLoadedValues();
    EXPECT_EQ(s.*c.field, c.kept);
}

// The cases put the limits at -99 to 99 for the adjustments tried, 50 to 200 for Zoom and 1 to 99
// for CopyNumber. Values already in range, such as -99 or 42, must come through unchanged, as must
// the two point settings listed last.
INSTANTIATE_TEST_SUITE_P(
    Fields, LoadedValues,
    ::testing::Values(
        ClampCase { &CopySettings::Brightness, 500, 99 }, ClampCase { &CopySettings::Brightness, -99, -99 },
        ClampCase { &CopySettings::Saturation, SHRT_MIN, -99 }, ClampCase { &CopySettings::Contrast, 100, 99 },
        ClampCase { &CopySettings::Cyan, -100, -99 }, ClampCase { &CopySettings::Magenta, 42, 42 },
        ClampCase { &CopySettings::Yellow, SHRT_MAX, 99 }, ClampCase { &CopySettings::Black, 1000, 99 },
        ClampCase { &CopySettings::Zoom, 10, 50 }, ClampCase { &CopySettings::Zoom, 400, 200 },
        ClampCase { &CopySettings::Zoom, 120, 120 }, ClampCase { &CopySettings::CopyNumber, 0, 1 },
        ClampCase { &CopySettings::CopyNumber, -5, 1 }, ClampCase { &CopySettings::CopyNumber, 100, 99 },
        ClampCase { &CopySettings::WhitePoint, 255, 255 }, ClampCase { &CopySettings::BlackPoint, 3, 3 }));

TEST(GetCopySettings, AnswersTheApplicationsObject)
{
    CopySettings settings;
    SetCopySettings(&settings);
    EXPECT_EQ(GetCopySettings(), &settings);
    // Clearing the pointer matters beyond the check itself: settings is a local, and a pointer
    // left installed would dangle once this test returns.
    SetCopySettings(nullptr);
    EXPECT_EQ(GetCopySettings(), nullptr);
}

} // namespace
