/*
 * Checks a counter that shows a number as digit pictures, from splitting the value to the painted
 * result. CounterDigits and CounterCells both put the units first, so index 0 of one belongs to
 * index 0 of the other. The widget tests compare grabbed cells with the loaded pictures, then swap
 * the picture source for a failing one.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "CResourceDib.h"
#include "CSevenSegmentCounter.h"
#include "SkinTestSupport.h"

TEST(CounterDigits, UnitsFirstWithLeadingZeros)
{
    const struct {
        // Digits beyond the count are cut from the left, so 1234 on three cells shows 234. A
        // negative value gives -1 in every cell, which means blank, and a count of 0 gives an
        // empty list.
        int value, count;
        std::vector<int> digits;
    } cases[] = {
        { 1, 2, { 1, 0 } }, { 200, 3, { 0, 0, 2 } }, { 1234, 3, { 4, 3, 2 } },     { 50, 3, { 0, 5, 0 } },
        { 0, 2, { 0, 0 } }, { -5, 2, { -1, -1 } },   { -1234, 3, { -1, -1, -1 } }, { 7, 0, {} },
    };
    for (const auto& c : cases) EXPECT_EQ(CounterDigits(c.value, c.count), c.digits) << c.value << " on " << c.count;
}

TEST(CounterCells, RightAlignedWithTheRemainderLeft)
{
    // 70 / 3 is 23 with 1 left over. Cells are laid from the right edge, so the spare column ends
    // up at x 0.
    const auto cells = CounterCells(QRect(0, 0, 70, 34), 3);
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0], QRect(47, 0, 23, 34)); // units
    EXPECT_EQ(cells[1], QRect(24, 0, 23, 34));
    EXPECT_EQ(cells[2], QRect(1, 0, 23, 34));
    const auto copies = CounterCells(QRect(0, 0, 60, 33), 2);
    EXPECT_EQ(copies[0], QRect(30, 0, 30, 33));
    EXPECT_EQ(copies[1], QRect(0, 0, 30, 33));
}

TEST(SevenSegmentCounter, DrawsDigitPicturesOnBlack)
{
    PressRecordingHost host;
    host.ShowAndWait();
    auto* counter = new CSevenSegmentCounter(3, 0, &host);
    counter->setGeometry(85, 172, 70, 34);
    counter->show();
    const auto& pictures = LoadDigitBitmaps();
    const struct {
        int value;
        int tens, units;
    } cases[] = { { 50, 5, 0 }, { 200, 0, 0 }, { 1234, 3, 4 } };
    for (const auto& c : cases) {
        counter->SetValue(c.value);
        const QImage shot = Grab(*counter);
        for (const auto& [cell, digit] :
             { std::pair { counter->Cells()[0].rect, c.units }, { counter->Cells()[1].rect, c.tens } }) {
            const QImage expected = pictures[static_cast<size_t>(digit)].convertToFormat(QImage::Format_RGB32);
            // Cells here are 23 wide, so the first 23 columns of the picture are compared: it is
            // drawn from its top left corner, not scaled.
            EXPECT_EQ(shot.copy(cell.left(), 0, std::min(cell.width(), 26), 34),
                      expected.copy(0, 0, std::min(cell.width(), 26), 34))
                << c.value;
        }
        EXPECT_EQ(shot.pixel(0, 10), qRgb(0, 0, 0)) << "the remainder strip stays black";
    }
    counter->SetValue(-7);
    const QImage blank = Grab(*counter);
    for (int x = 0; x < blank.width(); x += 3)
        for (int y = 0; y < blank.height(); y += 3) ASSERT_EQ(blank.pixel(x, y), qRgb(0, 0, 0));
}

TEST(SevenSegmentCounter, AFailedFirstDrawLeavesTheCellsBlack)
{
    PressRecordingHost host;
    host.ShowAndWait();
    // The source is shared by all counters, so it has to be put back at the end or later tests
    // would draw from this one.
    SetDigitBitmapSource([](unsigned id) {
        if (id == 247) throw std::runtime_error("can't find the resource");
        return QImage();
    });
    auto* counter = new CSevenSegmentCounter(2, 88, &host);
    counter->setGeometry(35, 90, 60, 33);
    counter->show();
    // The grab must not throw: painting absorbs the load failure and leaves the background.
    const QImage shot = Grab(*counter);
    for (int x = 0; x < shot.width(); x += 2)
        for (int y = 0; y < shot.height(); y += 2) ASSERT_EQ(shot.pixel(x, y), qRgb(0, 0, 0));
    try {
        LoadDigitBitmaps();
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        // The caller gets the loader's own message, not the one thrown by the source.
        EXPECT_STREQ(error.what(), "can't allocate bitmaps for seven segment digits");
    }
    SetDigitBitmapSource([](unsigned id) { return CResourceDib(id).Image(); });
    // A failed load is not remembered; with a working source the ten pictures load again.
    EXPECT_EQ(LoadDigitBitmaps().size(), 10u);
}
