/*
 * Checks that the busy window appears only once its timer has fired, then inspects its rendered
 * pixels for size, ground colour and text.
 */
#include "MessageWnd.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(CMessageWnd, StaysHiddenUntilItsTimerFires)
{
    CMessageWnd busy("Getting Available Printers", "velkar32");
    QTest::qWait(20);
    EXPECT_FALSE(busy.isVisible());
    EXPECT_EQ(busy.windowTitle(), "velkar32");

    busy.StartTimer(1);
    QTRY_VERIFY(busy.isVisible());
    // Sized to its text with a margin, on a light grey ground.
    const int textWidth = busy.fontMetrics().horizontalAdvance("Getting Available Printers");
    EXPECT_GE(busy.width(), textWidth + 20);
    const QImage image = busy.grab().toImage();
    // Two pixels from the corner lies inside the margin, where no text can reach.
    EXPECT_EQ(image.pixelColor(image.width() - 2, image.height() - 2), QColor(192, 192, 192));
    bool anyText = false;
    for (int x = 10; x < 10 + textWidth && !anyText; ++x)
        for (int y = 10; y < image.height() - 2 && !anyText; ++y)
            anyText = image.pixelColor(x, y) != QColor(192, 192, 192);
    // One pixel that differs from the ground is enough, so the check does not depend on the font.
    EXPECT_TRUE(anyText);
}

}
