/*
 * Checks the crop rectangle at three levels: the clamping function, the tracker that applies ratio
 * and size limits to a dragged rectangle, and the widget that turns mouse events into drags. The
 * first two are compared with tables of rectangles. The widget tests send a press, a move and a
 * release in that order, and expect the notification only at the release.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "CCropControl.h"
#include "CRuler.h"
#include "SkinTestSupport.h"

TEST(ClampCropRect, MovesKeepingTheSize)
{
    // The rectangle must stay one pixel inside, so x runs from 1 to 199 and y from 1 to 299. A
    // left edge at -5 moves by 6, taking the right edge from 35 to 41.
    const CropRect bounds { 0, 0, 200, 300 };
    const struct {
        CropRect in, out;
    } cases[] = {
        { { 10, 10, 50, 60 }, { 10, 10, 50, 60 } },
        { { -5, 20, 35, 60 }, { 1, 20, 41, 60 } },
        { { 180, 20, 220, 60 }, { 159, 20, 199, 60 } },
        { { 10, -10, 50, 30 }, { 10, 1, 50, 41 } },
        { { 10, 290, 50, 330 }, { 10, 259, 50, 299 } },
        { { -10, -10, 250, 350 }, { -61, -61, 199, 299 } }, // larger than the bounds: ends at right and bottom
    };
    for (const auto& c : cases) {
        CropRect r = c.in;
        ClampCropRect(r, bounds, true);
        EXPECT_EQ(r, c.out) << c.in.left << "," << c.in.top;
    }
}

TEST(ClampCropRect, ResizesEdgeByEdge)
{
    // Left and top are held between 1 and the far bound less 8, right and bottom between 8 and one
    // less than the bound. Left 195 becomes 200 - 8 = 192. Since the edges don't look at each
    // other, right may end up less than left, as in the third case.
    const CropRect bounds { 0, 0, 200, 300 };
    const struct {
        CropRect in, out;
    } cases[] = {
        { { -5, -5, 250, 350 }, { 1, 1, 199, 299 } },
        { { 195, 10, 198, 20 }, { 192, 10, 198, 20 } },
        { { 10, 10, 3, 5 }, { 10, 10, 8, 8 } }, // each edge on its own, the lower limit wins
        { { -50, -50, -40, -40 }, { 1, 1, 8, 8 } },
    };
    for (const auto& c : cases) {
        CropRect r = c.in;
        ClampCropRect(r, bounds, false);
        EXPECT_EQ(r, c.out) << c.in.left << "," << c.in.top;
    }
}

TEST(CropTracker, AspectLockFollowsTheLeadingEdge)
{
    CCropTracker tracker({ 10, 10, 110, 60 }, 9, true); // 100 x 50: ratio 2:1
    // The ratio is taken from the rectangle at this moment, so the lock must be set after the
    // rectangle.
    tracker.SetAspectLock(true);
    ASSERT_EQ(tracker.RatioWidth(), 100);
    ASSERT_EQ(tracker.RatioHeight(), 50);
    // The dragged edge gives one side and the ratio the other: right at 150 makes the width 140,
    // so the height becomes 70 and the bottom 80. Corner drags keep the opposite corner fixed. In
    // the last case the height of 51 asks for a width of 102, which puts the left edge at 120 -
    // 102 = 18.
    const struct {
        int handle;
        CropRect dragged, adjusted;
    } cases[] = {
        { CCropTracker::kRight, { 10, 10, 150, 60 }, { 10, 10, 150, 80 } },
        { CCropTracker::kLeft, { 0, 10, 110, 60 }, { 0, 10, 110, 65 } },
        { CCropTracker::kBottom, { 10, 10, 110, 80 }, { 10, 10, 150, 80 } },
        { CCropTracker::kTop, { 10, 0, 110, 60 }, { 10, 0, 130, 60 } },
        { CCropTracker::kBottomRight, { 10, 10, 150, 100 }, { 10, 10, 190, 100 } }, // taller than 2:1: height leads
        { CCropTracker::kBottomRight, { 10, 10, 200, 60 }, { 10, 10, 200, 105 } },  // wider: width leads
        { CCropTracker::kTopLeft, { 0, 0, 110, 60 }, { -10, 0, 110, 60 } },
        { CCropTracker::kMiddle,
          { 20, 20, 120, 71 },
          { 18, 20, 120, 71 } }, // a move re-applies the ratio at bottom-right
    };
    for (const auto& c : cases) {
        CropRect r = c.dragged;
        tracker.AdjustRect(c.handle, r);
        EXPECT_EQ(r, c.adjusted) << "handle " << c.handle;
    }
}

TEST(CropTracker, SizeLimitsAndLockOfAnEmptyRectangle)
{
    CCropTracker tracker({ 10, 10, 10, 10 }, 9, true);
    tracker.SetAspectLock(true);
    // A rectangle without area falls back to 1:1, since a zero side gives no usable ratio.
    EXPECT_EQ(tracker.RatioWidth(), 1);
    EXPECT_EQ(tracker.RatioHeight(), 1);
    tracker.SetAspectLock(false);
    tracker.minimumSize = { 8, 0 };
    tracker.maximumSize = { 50, 40 };
    // The width of 2 grows to the minimum of 8 by moving the dragged right edge to 18.
    CropRect r { 10, 10, 12, 20 };
    tracker.AdjustRect(CCropTracker::kRight, r);
    EXPECT_EQ(r, (CropRect { 10, 10, 18, 20 }));
    // The limits of 50 by 40 pull the dragged corner in to (50, 60); the opposite corner stays.
    r = { 0, 0, 100, 100 };
    tracker.AdjustRect(CCropTracker::kTopLeft, r);
    EXPECT_EQ(r, (CropRect { 50, 60, 100, 100 }));
}

TEST(CropTracker, DrawingTwiceRestoresThePicture)
{
    QImage picture(120, 90, QImage::Format_RGB32);
    picture.fill(qRgb(40, 120, 200));
    const QImage before = picture.copy();
    const CCropTracker tracker({ 10, 10, 100, 80 }, 9, true);
    tracker.Draw(picture);
    EXPECT_NE(picture, before);
    // Inverting takes each channel from 255: 40, 120, 200 become 215, 135, 55. Inverting again
    // restores them, so a second Draw erases the outline.
    EXPECT_EQ(picture.pixel(9, 40), qRgb(215, 135, 55)) << "outline one pixel outside, inverted";
    tracker.Draw(picture);
    EXPECT_EQ(picture, before);
}

class CropWidget : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.ShowAndWait();
        crop = new CCropControl(true, &host);
        // The size sets the limits seen below: the crop's right edge stops at 207.
        crop->setGeometry(0, 0, 208, 200);
        crop->show();
    }
    PressRecordingHost host;
    CCropControl* crop = nullptr;
};

TEST_F(CropWidget, DragMovesTheRectangleAndNotifiesOnce)
{
    QSignalSpy changes(crop, &CCropControl::cropChanged);
    EXPECT_EQ(crop->GetCropRect(), (CropRect { 10, 10, 100, 100 }));
    QTest::mousePress(crop, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseMove(crop, QPoint(70, 60));
    EXPECT_EQ(changes.count(), 0);
    QTest::mouseRelease(crop, Qt::LeftButton, {}, QPoint(70, 60));
    EXPECT_EQ(crop->GetCropRect(), (CropRect { 30, 20, 120, 110 }));
    EXPECT_EQ(changes.count(), 1);
    // A move past the edge is stopped one pixel inside, keeping the size.
    QTest::mousePress(crop, Qt::LeftButton, {}, QPoint(60, 60));
    // A shift of 140 would put the right edge at 260. It stops at 207, and the width of 90 puts
    // the left edge at 117.
    QTest::mouseMove(crop, QPoint(200, 60));
    QTest::mouseRelease(crop, Qt::LeftButton, {}, QPoint(200, 60));
    EXPECT_EQ(crop->GetCropRect(), (CropRect { 117, 20, 207, 110 }));
    // A click on nothing still notifies.
    QTest::mouseClick(crop, Qt::LeftButton, {}, QPoint(5, 190));
    EXPECT_EQ(changes.count(), 3);
}

TEST_F(CropWidget, ResizeFromACornerAndDisabledTracker)
{
    // The press is 2 pixels short of the corner at (100, 100), and that offset is kept: releasing
    // at y 150 puts the bottom at 152.
    QTest::mousePress(crop, Qt::LeftButton, {}, QPoint(98, 98));
    QTest::mouseMove(crop, QPoint(300, 150));
    QTest::mouseRelease(crop, Qt::LeftButton, {}, QPoint(300, 150));
    EXPECT_EQ(crop->GetCropRect(), (CropRect { 10, 10, 207, 152 }));
    crop->EnableTracker(false);
    QSignalSpy changes(crop, &CCropControl::cropChanged);
    QTest::mouseClick(crop, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(CropWidget, MouseMovesDriveTheRulerMarkers)
{
    auto* horizontal = new CHorzRuler(&host);
    auto* vertical = new CVertRuler(&host);
    horizontal->Create(QRect(0, 210, 200, 20), &host);
    vertical->Create(QRect(220, 0, 20, 200), &host);
    crop->SetRulers(horizontal, vertical);
    // No button is down: plain pointer movement is enough to move the markers.
    QTest::mouseMove(crop, QPoint(40, 70));
    EXPECT_TRUE(horizontal->Marker().Shown());
    EXPECT_EQ(horizontal->Marker().Position(), 40);
    EXPECT_EQ(vertical->Marker().Position(), 70);
}

TEST_F(CropWidget, PaintsWhiteWithoutAPictureAndTheFrameDotted)
{
    crop->ShowFrame(true);
    crop->SetFrameRect({ 20, 20, 180, 180 });
    // Keeps the tracker's inverted outline out of the picture.
    crop->EnableTracker(false);
    const QImage shot = Grab(*crop);
    EXPECT_EQ(shot.pixel(100, 100), qRgb(255, 255, 255));
    int grey = 0;
    for (int x = 20; x < 60; ++x) grey += shot.pixel(x, 20) == qRgb(192, 192, 192);
    // Of 40 pixels along the frame's top, some but not all must be grey; a solid line would give
    // 40.
    EXPECT_GT(grey, 10);
    EXPECT_LT(grey, 35);
}
