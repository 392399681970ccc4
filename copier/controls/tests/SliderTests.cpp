/*
 * Checks a slider from the arithmetic between pointer and position up to mouse, keyboard and
 * painting. SliderGeometry converts in both directions over a track shortened by the thumb and a
 * margin, and is tested without a widget. The widget tests use the same sizes, so the numbers of
 * the geometry tables return as positions and thumb pixels. User input is watched through two
 * signals, sliderChange for a new position and sliderRelease for the end of a gesture.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "CLmSlider.h"
#include "SkinTestSupport.h"
#include "SliderGeometry.h"

namespace {
// Width and height are set first, since the thumb is sized from them.
SliderGeometry ColourRow()
{
    SliderGeometry g;
    g.width = 156;
    g.height = 8;
    g.minimum = -99;
    g.maximum = 99;
    g.SetThumbFromProportions(1, 1, 1);
    return g;
}
} // namespace

TEST(SliderGeometry, PositionFromPointer)
{
    const SliderGeometry g = ColourRow();
    ASSERT_EQ(g.thumbWidth, 3);
    ASSERT_EQ(g.thumbHeight, 8);
    // 156 less the 3 pixel thumb and a margin of 2 on both sides.
    ASSERT_EQ(g.TrackLength(), 149);
    const struct {
        int x, position;
    } cases[] = {
        { 80, 4 }, { 2, -99 }, { 0, -99 }, { -40, -99 }, { 151, 99 }, { 156, 99 }, { 400, 99 }, { 3, -98 }, { 77, 0 },
    };
    // The pointer's distance from the margin is scaled by 198 / 149 and cut to a whole number: x
    // 80 gives 78 * 198 / 149 = 103.6, so 103 - 99 = 4. An x outside the track lands on the nearer
    // end.
    for (const auto& c : cases) EXPECT_EQ(g.PositionFromX(c.x), c.position) << "x " << c.x;
}

TEST(SliderGeometry, ThumbEdges)
{
    const SliderGeometry g = ColourRow();
    const struct {
        int position, left;
    } cases[] = { { -99, 2 }, { 99, 151 }, { 0, 76 }, { 4, 79 } };
    // The way back also rounds down: position 4 is 103 steps up, 103 * 149 / 198 = 77.5, so the
    // edge is 2 + 77 = 79. A click at 80 therefore leaves the thumb at 79.
    for (const auto& c : cases) EXPECT_EQ(g.ThumbLeft(c.position), c.left) << c.position;
    EXPECT_EQ(g.ThumbTop(), 0);
    SliderGeometry panel; // the default proportions 5, 2, 3
    panel.width = 100, panel.height = 20;
    panel.SetThumbFromProportions(5, 2, 3);
    EXPECT_EQ(panel.thumbWidth, 1);
    // Three fifths of 20 is 12, and the remaining 8 is split evenly, which puts the top at 4.
    EXPECT_EQ(panel.thumbHeight, 12);
    EXPECT_EQ(panel.ThumbTop(), 4);
}

TEST(SliderGeometry, DegenerateTrackAndRangeDoNotDivideByZero)
{
    SliderGeometry g = ColourRow();
    // Leaves a track of length 0, where the position has to fall back to the minimum.
    g.width = g.thumbWidth + 4;
    EXPECT_EQ(g.PositionFromX(5), -99);
    g = ColourRow();
    // Leaves a range of 0, where the thumb stays at the left margin.
    g.maximum = g.minimum;
    EXPECT_EQ(g.ThumbLeft(-99), 2);
}

class SliderWidget : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.ShowAndWait();
        slider = new CLmSlider(&host);
        slider->setGeometry(23, 28, 156, 8);
        // Rectangle and proportions are in place before Attach, as the slider is measured from
        // them.
        slider->SetProportions(1, 1, 1, 1);
        slider->Attach(1006);
        slider->SetRange(-99, 99);
        slider->show();
    }
    PressRecordingHost host;
    CLmSlider* slider = nullptr;
};

TEST_F(SliderWidget, DragReportsEachChangeThenTheRelease)
{
    std::vector<std::string> log;
    QObject::connect(slider, &CLmSlider::sliderChange, [&](int id, int pos) {
        log.push_back("change " + std::to_string(id) + " " + std::to_string(pos));
    });
    QObject::connect(slider, &CLmSlider::sliderRelease,
                     [&](int, int pos) { log.push_back("release " + std::to_string(pos)); });
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(80, 4));
    QTest::mouseMove(slider, QPoint(2, 4));
    // The release point counts as a last move, so a change to 99 is reported before the release.
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(151, 4));
    EXPECT_EQ(log, (std::vector<std::string> { "change 1006 4", "change 1006 -99", "change 1006 99", "release 99" }));
    EXPECT_EQ(slider->GetPos(), 99);
}

TEST_F(SliderWidget, KeysMoveWithinTheRange)
{
    QSignalSpy changes(slider, &CLmSlider::sliderChange);
    QSignalSpy releases(slider, &CLmSlider::sliderRelease);
    slider->SetPos(0);
    // An arrow moves by 1 and a page by 19, as in 0 to 19 and -99 to -80; moves past an end stop
    // there.
    const struct {
        Qt::Key key;
        int expected;
    } steps[] = {
        { Qt::Key_PageDown, 19 }, { Qt::Key_Right, 20 }, { Qt::Key_End, 99 },     { Qt::Key_Right, 99 },
        { Qt::Key_Home, -99 },    { Qt::Key_Left, -99 }, { Qt::Key_PageUp, -99 }, { Qt::Key_PageDown, -80 },
    };
    int expectedChanges = 0;
    for (const auto& step : steps) {
        const int before = slider->GetPos();
        QTest::keyClick(slider, step.key);
        EXPECT_EQ(slider->GetPos(), step.expected) << step.key;
        // A key that cannot move the thumb sends no change. Here that holds for the second Right,
        // for Left and for PageUp, so eight keys give five changes but eight releases.
        if (before != step.expected) ++expectedChanges;
    }
    EXPECT_EQ(changes.count(), expectedChanges);
    EXPECT_EQ(releases.count(), static_cast<int>(std::size(steps))); // every key up of the six ends a gesture
}

TEST_F(SliderWidget, SetRangeResetsAnOutOfRangePositionSilently)
{
    QSignalSpy changes(slider, &CLmSlider::sliderChange);
    slider->SetPos(150);
    EXPECT_EQ(slider->GetPos(), 150); // stored unclamped
    slider->SetRange(-99, 99);
    // The position goes to the minimum, not to the nearer end, which would be 99.
    EXPECT_EQ(slider->GetPos(), -99);
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(SliderWidget, ThumbAndDisabledStipple)
{
    slider->SetPos(0);
    QImage shot = Grab(*slider);
    // The thumb: yellow face, black shadow column, host green around it.
    EXPECT_EQ(shot.pixel(76, 2), qRgb(255, 255, 0));
    EXPECT_EQ(shot.pixel(78, 2), qRgb(0, 0, 0));
    EXPECT_EQ(shot.pixel(78, 0), qRgb(10, 200, 30)); // the transparent corner
    EXPECT_EQ(shot.pixel(30, 3), qRgb(10, 200, 30));
    slider->setEnabled(false);
    shot = Grab(*slider);
    const QPoint origin = slider->mapToGlobal(QPoint(0, 0));
    int black = 0, kept = 0;
    for (int x = 20; x < 40; ++x) {
        // The checkerboard is aligned to the screen, not to the slider, so an odd global origin
        // shifts it by a pixel. With an even origin, x 20 on row 3 sums to 23 and is painted
        // black, while x 21 keeps the host's colour.
        const bool patternWhite = ((x - origin.x() % 2) + (3 - origin.y() % 2)) % 2 != 0;
        if (shot.pixel(x, 3) == qRgb(0, 0, 0)) ++black;
        if (shot.pixel(x, 3) == qRgb(10, 200, 30)) ++kept;
        EXPECT_EQ(shot.pixel(x, 3) == qRgb(0, 0, 0), patternWhite) << x;
    }
    // The 20 columns alternate, so half turn black and half show through.
    EXPECT_EQ(black, 10);
    EXPECT_EQ(kept, 10);
}

// Created rather than attached: a visible child at its rectangle, measured
// as an attached slider is, and moved by the mouse the same way.
TEST(SliderCreate, MakesAVisibleMeasuredChild)
{
    PressRecordingHost host;
    host.ShowAndWait();
    // Built without a parent; Create makes it a child of the host, which from then on deletes it.
    auto* slider = new CLmSlider;
    slider->SetProportions(1, 1, 1, 1);
    ASSERT_TRUE(slider->Create(0x50000000u, QRect(23, 28, 156, 8), &host, 1007));
    EXPECT_EQ(slider->parentWidget(), &host);
    EXPECT_TRUE(slider->isVisible());
    EXPECT_EQ(slider->windowTitle(), QStringLiteral("Slider"));
    EXPECT_EQ(slider->geometry(), QRect(23, 28, 156, 8));
    EXPECT_EQ(slider->controlId(), 1007);
    EXPECT_EQ(slider->Geometry().width, 156);
    EXPECT_EQ(slider->Geometry().thumbWidth, 3);
    EXPECT_EQ(slider->Geometry().thumbHeight, 8);
    slider->SetRange(-99, 99);
    QSignalSpy changes(slider, &CLmSlider::sliderChange);
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(80, 4));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(80, 4));
    ASSERT_GE(changes.count(), 1);
    // The first argument of the signal is the id given to Create.
    EXPECT_EQ(changes.first().at(0).toInt(), 1007);
    EXPECT_EQ(slider->GetPos(), 4);
}
