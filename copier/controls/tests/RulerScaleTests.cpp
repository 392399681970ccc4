/*
 * Checks the ruler from its integer arithmetic up to its painted widgets. A scale pairs a logical
 * extent with a device extent, and PlanTicks turns a pixel range and a label width into ticks with
 * a pixel, a kind and perhaps a label. The planning tests compare those lists directly, without a
 * window. Further tests cover rounding, the tracking marker and the merging of divisions, and the
 * last ones create real rulers and read back sizes and pixels.
 */
#include <gtest/gtest.h>

#include <limits>

#include "CRuler.h"
#include "RulerScale.h"
#include "SkinTestSupport.h"

namespace {
// The extents are the length of one inch in logical units and in pixels: 1440 and 96 give 15 units
// per pixel, 23 and 23 give one.
RulerScale Scale(int unit, int logical, int device, int origin = 0)
{
    RulerScale s;
    s.unit = unit;
    s.logicalExtent = logical;
    s.deviceExtent = device;
    s.origin = origin;
    return s;
}
// Kind 0 is a full step, 1 a half and 2 an eighth; the labelled flag tells numbered ticks from
// bare ones of the same kind.
std::vector<int> PixelsOfKind(const std::vector<RulerTick>& ticks, int kind, bool labelled)
{
    std::vector<int> pixels;
    for (const auto& t : ticks)
        if (t.kind == kind && t.label.has_value() == labelled) pixels.push_back(t.pixel);
    return pixels;
}
std::vector<std::string> Labels(const std::vector<RulerTick>& ticks)
{
    std::vector<std::string> labels;
    for (const auto& t : ticks)
        if (t.label) labels.push_back(*t.label);
    return labels;
}
} // namespace

TEST(RulerScale, PreviewScaleNumbersEveryInchWithHalvesAndNoEighths)
{
    const auto ticks = Scale(kInches, 23, 23).PlanTicks(0, 100, 10);
    EXPECT_EQ(Labels(ticks), (std::vector<std::string> { "0", "1", "2", "3", "4", "5" }));
    // The range ends at 100, yet 115 is planned too: the list runs on to the first full step past
    // the far edge.
    EXPECT_EQ(PixelsOfKind(ticks, 0, true), (std::vector<int> { 0, 23, 46, 69, 92, 115 }));
    // Halves fall on 11.5, 34.5, 57.5 and 80.5 and round up. An eighth of 23 pixels is under 3
    // pixels, and none are planned.
    EXPECT_EQ(PixelsOfKind(ticks, 1, false), (std::vector<int> { 12, 35, 58, 81 }));
    EXPECT_TRUE(PixelsOfKind(ticks, 2, false).empty());
}

TEST(RulerScale, TwipsOnAScreenGetHalfAndEighthMarks)
{
    const auto ticks = Scale(kInches, 1440, 96).PlanTicks(0, 96, 10);
    EXPECT_EQ(PixelsOfKind(ticks, 0, true), (std::vector<int> { 0, 96, 192 }));
    EXPECT_EQ(PixelsOfKind(ticks, 1, false), (std::vector<int> { 48 }));
    // An eighth is 12 pixels. 48 is absent here because the half mark already holds that place.
    EXPECT_EQ(PixelsOfKind(ticks, 2, false), (std::vector<int> { 12, 24, 36, 60, 72, 84 }));
}

TEST(RulerScale, LabelsSpreadWhenAStepIsNarrowerThanALabel)
{
    const struct {
        int unit, logical, device, labelWidth;
        std::vector<std::string> labels;
    } cases[] = {
        // 100 pixels per inch: a centimeter is 39 pixels, narrower than a label
        // of 50; the first label past the far edge is still drawn.
        { kCentimeters, 1440, 100, 50, { "0", "2", "4", "6", "8" } },
        { kCentimeters, 1440, 100, 20, { "0", "1", "2", "3", "4", "5", "6", "7" } },
        { kPoints, 1440, 96, 20, { "0", "36", "72", "108", "144", "180", "216" } },
        { kPicas, 1440, 96, 20, { "0", "6", "12", "18" } },
    };
    for (const auto& c : cases) {
        // With a label width of 20, six centimeters end at pixel 236, so "7" is the one past 240.
        // With 50, the step doubles to about 79 pixels and the numbers go up by two. 36 points
        // take 48 pixels and 6 picas take 96.
        const auto ticks = Scale(c.unit, c.logical, c.device).PlanTicks(0, 240, c.labelWidth);
        EXPECT_EQ(Labels(ticks), c.labels) << "unit " << c.unit << " label width " << c.labelWidth;
    }
}

TEST(RulerScale, OriginShiftsTheNumbersAndNothingBelowItIsRuled)
{
    // An origin of 46 at 23 units per inch is two inches, so pixel 0 reads "2" and "5" at pixel 69
    // is the step past the edge.
    const auto ticks = Scale(kInches, 23, 23, 46).PlanTicks(0, 50, 10);
    EXPECT_EQ(Labels(ticks), (std::vector<std::string> { "2", "3", "4", "5" }));
    EXPECT_EQ(PixelsOfKind(ticks, 0, true).front(), 0);
}

TEST(RulerScale, ZeroExtentsPlanNoTicks)
{
    // Either extent being zero gives an empty plan instead of a division by zero.
    EXPECT_TRUE(Scale(kInches, 0, 96).PlanTicks(0, 200, 10).empty());
    EXPECT_TRUE(Scale(kInches, 1440, 0).PlanTicks(0, 200, 10).empty());
}

TEST(RulerScale, LongRulersDoNotOverflow)
{
    // A 1,000,000 pixel ruler at 1440 units per inch: tenths of units pass 2^31.
    const auto ticks = Scale(kInches, 1440, 96).PlanTicks(999'900, 1'000'000, 10);
    ASSERT_FALSE(ticks.empty());
    for (const auto& t : ticks) {
        // The slack of 100 pixels at both ends covers one full 96 pixel step outside the range.
        EXPECT_GE(t.pixel, 999'800);
        EXPECT_LE(t.pixel, 1'000'100);
    }
    // 999,900 / 96 is about 10415.6, so the first whole inch in the range is 10416, at pixel
    // 999,936.
    EXPECT_EQ(Labels(ticks).front(), "10416");
    // The product is far beyond 32 bits although the result fits, so the multiplication needs a
    // wider type.
    EXPECT_EQ(MulDivRound(std::numeric_limits<int>::max(), 1000, 1000), std::numeric_limits<int>::max());
}

TEST(RulerScale, RoundingHelpers)
{
    const struct {
        // Each row is a * b / n rounded to nearest with halves going up: 7 / 2 gives 4 and 1 / 3
        // gives 0. A divisor of zero yields 0.
        std::int64_t a, b, n, round;
    } cases[] = {
        { 7, 1, 2, 4 }, { 5, 1, 2, 3 }, { 1, 1, 3, 0 }, { 2, 1, 3, 1 }, { 10, 3, 0, 0 }, { 230, 23, 230, 23 },
    };
    for (const auto& c : cases) EXPECT_EQ(MulDivRound(c.a, c.b, c.n), c.round) << c.a << "*" << c.b << "/" << c.n;
    // Halves go away from zero on both sides: -1.5 becomes -2 and 1.5 becomes 2.
    EXPECT_EQ(MulDiv(-3, 1, 2), -2);
    EXPECT_EQ(MulDiv(3, 1, 2), 2);
}

TEST(RulerScale, UnitExtentsAndPositionTexts)
{
    // One centimeter is 1440 / 2.54 = 566.9 units, rounded to 567. Passing true asks for the
    // numbered step instead: 36 points are 720 units and 6 picas are 1440.
    EXPECT_EQ(Scale(kCentimeters, 1440, 96).GetUnitExtent(false), 567);
    EXPECT_EQ(Scale(kPoints, 1440, 96).GetUnitExtent(true), 720);
    EXPECT_EQ(Scale(kPicas, 1440, 96).GetUnitExtent(true), 1440);
    const struct {
        int unit, position, decimals;
        std::string text;
    } cases[] = {
        { kInches, -3 * 1440, 2, "3.00" }, { kInches, 1440 + 720, 1, "1.5" },  { kInches, 2 * 1440 + 100, 0, "2" },
        { kCentimeters, 1440, 2, "2.54" }, { kInches, 1440 / 3, 6, "0.3333" },
    };
    // The sign is dropped, so -3 inches reads "3.00". 2980 units are about 2.07 inches and read
    // "2" without decimals, and asking for six decimals of a third still gives four digits.
    for (const auto& c : cases) EXPECT_EQ(Scale(c.unit, 1440, 96).FormatPosition(c.position, c.decimals), c.text);
}

TEST(RulerMarker, ShowMoveHideAndSnap)
{
    RulerMarker marker;
    // The return value counts the drawing steps: 1 to show or hide, 2 to move, 0 when nothing
    // changes.
    EXPECT_EQ(marker.SetTracker(true, 40, false, 7200), 1);
    EXPECT_EQ(marker.SetTracker(true, 40, false, 7200), 0) << "the same place draws once";
    EXPECT_EQ(marker.SetTracker(true, -1, false, 7200), 0) << "-1 keeps the marker";
    EXPECT_EQ(marker.SetTracker(true, 50, false, 7200), 2) << "erase and draw";
    EXPECT_EQ(marker.SetTracker(false, -1, false, 7200), 1);
    EXPECT_FALSE(marker.Shown());
    // Hiding keeps the last position.
    EXPECT_EQ(marker.Position(), 50);
    // 1000 is 280 above 720 but 440 below 1440, so it goes down; 1080 is exactly halfway between
    // the two.
    EXPECT_EQ(SnapPosition(1000, 7200), 720);
    EXPECT_EQ(SnapPosition(1080, 7200), 720) << "a tie goes to the lower";
    EXPECT_EQ(SnapPosition(1081, 7200), 1440);
}

TEST(RulerDivisions, InchesMergeIntoOneList)
{
    std::vector<int> list;
    const int divisions[] = { 10, 12, 32 };
    // The result is the product 10 * 12 * 32 = 3840, which serves as the common length of an inch.
    // The finest division, 32, puts the first position at 3840 / 32 = 120.
    EXPECT_EQ(BuildDivisions(list, 1, 3, divisions), 3840);
    EXPECT_EQ(list.front(), 120);
    EXPECT_EQ(list.back(), 3840);
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
    // In a sorted list equal values are neighbours, so this proves there are no duplicates. The
    // middle, 1920, occurs in all three divisions but is listed once.
    EXPECT_EQ(std::adjacent_find(list.begin(), list.end()), list.end());
    EXPECT_EQ(BuildDivisions(list, 1, 0, divisions), 0);
}

TEST(RulerWidget, DrawsTheGroovedBandAndStaysCalmWithAZeroScale)
{
    PressRecordingHost host;
    host.ShowAndWait();
    auto* ruler = new CHorzRuler(&host);
    ruler->Create(QRect(0, 0, 208, 20), &host);
    ruler->SetScale(QSize(23, 23), QSize(23, 23));
    ruler->SetLength(196);
    const int T = ruler->Thickness();
    // Create was given a height of 20; the ruler sets its own size across, the thickness plus 10
    // for the grooved band.
    EXPECT_EQ(ruler->height(), T + 10);
    EXPECT_EQ(ruler->GetThickness(), T + 10);
    QImage shot = Grab(*ruler);
    EXPECT_EQ(shot.pixel(100, 0), qRgb(192, 192, 192));
    EXPECT_EQ(shot.pixel(100, T + 2), qRgb(0, 0, 0));
    EXPECT_EQ(shot.pixel(100, T + 7), qRgb(92, 92, 92));
    EXPECT_EQ(shot.pixel(23, T), qRgb(0, 0, 0)) << "the inch tick";
    EXPECT_EQ(shot.pixel(24, T), qRgb(192, 192, 192));
    auto* vertical = new CVertRuler(&host);
    vertical->Create(QRect(220, 0, 20, 200), &host);
    vertical->SetScale(QSize(0, 0), QSize(0, 0));
    shot = Grab(*vertical);
    EXPECT_EQ(vertical->width(), T + 10);
    // The vertical ruler shows the same black groove line as the horizontal one, with x and y
    // swapped.
    EXPECT_EQ(shot.pixel(T + 2, 100), qRgb(0, 0, 0));
    EXPECT_EQ(shot.pixel(T, 23), qRgb(150, 150, 150)) << "no ticks for a zero extent";
    CRuler corner(&host);
    corner.Create(QRect(220, 210, 25, 25), &host);
    EXPECT_EQ(corner.GetUnitName(true), QStringLiteral("in"));
    corner.SetUnits(kCentimeters);
    EXPECT_EQ(corner.GetUnitName(false), QStringLiteral("centimeters"));
}

TEST(RulerWidget, SizesAcrossAndAlongAndTheUnitsOwnDivisions)
{
    PressRecordingHost host;
    CHorzRuler horizontal(&host);
    horizontal.Create(QRect(0, 0, 208, 20), &host);
    CVertRuler vertical(&host);
    vertical.Create(QRect(0, 0, 20, 150), &host);
    CRuler corner(&host);
    corner.Create(QRect(0, 0, 25, 25), &host);
    // Along is the width of a horizontal ruler and the height of a vertical one; the plain corner
    // has no direction and answers 0 for both.
    EXPECT_EQ(horizontal.GetAlongSize(), 208);
    EXPECT_EQ(horizontal.GetAcrossSize(), horizontal.height());
    EXPECT_EQ(vertical.GetAlongSize(), 150);
    EXPECT_EQ(vertical.GetAcrossSize(), vertical.width());
    EXPECT_EQ(corner.GetAlongSize(), 0);
    EXPECT_EQ(corner.GetAcrossSize(), 0);

    // A count of 0 takes the ruler's unit: inches (10, 12, 32), then
    // centimeters (10, 4, 1), whose 15 positions merge into 12.
    std::vector<int> list;
    int product = 0;
    // Unlike the free function, which returns the product, the member returns the number of
    // positions and hands the product back through the pointer.
    const int inches = horizontal.BuildDivisions(list, &product, 2);
    EXPECT_EQ(product, 3840);
    EXPECT_EQ(inches, static_cast<int>(list.size()));
    EXPECT_EQ(list.front(), 2 * 120);
    EXPECT_EQ(list.back(), 2 * 3840);
    horizontal.SetUnits(kCentimeters);
    // Tenths of 40 give ten positions, quarters four and the whole one. 20 occurs twice and 40
    // three times, so three of the 15 drop out.
    EXPECT_EQ(horizontal.BuildDivisions(list, &product, 1), 12);
    EXPECT_EQ(product, 40);
    EXPECT_EQ(list, (std::vector<int> { 4, 8, 10, 12, 16, 20, 24, 28, 30, 32, 36, 40 }));
    // Given divisions still win, and none give nothing.
    const int halves[] = { 2 };
    EXPECT_EQ(horizontal.BuildDivisions(list, &product, 1, 1, halves), 2);
    EXPECT_EQ(product, 2);
    // A null pointer gives 0 even though the count says 1.
    EXPECT_EQ(horizontal.BuildDivisions(list, &product, 1, 1, nullptr), 0);
}
