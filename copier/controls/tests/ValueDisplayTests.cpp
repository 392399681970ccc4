/*
 * Checks the signed number text and the widget that draws it over its parent's background. The
 * formatting is tried as a plain function over a table; the widget is grabbed as an image and
 * judged pixel by pixel, first enabled, then disabled.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "CValueDisplay.h"
#include "SkinTestSupport.h"

TEST(FormatSignedValue, SignAlwaysAndZeroPadded)
{
    // The width counts the sign: 5 in width 3 is a sign and two digits, "+05". A longer number is
    // not cut, so 100 gives "+100".
    const struct {
        int value, width;
        const char* text;
    } cases[] = {
        { 5, 3, "+05" },
        { -5, 3, "-05" },
        { 0, 3, "+00" },
        { -99, 3, "-99" },
        { 100, 3, "+100" },
        { 7, 1, "+7" },
        { -2147483647 - 1, 3, "-2147483648" },
    };
    for (const auto& c : cases) EXPECT_EQ(FormatSignedValue(c.value, c.width).toStdString(), c.text);
}

TEST(ValueDisplay, DrawsOverTheCapturedBackgroundAndStipplesWhenDisabled)
{
    PressRecordingHost host;
    host.ShowAndWait();
    auto* display = new CValueDisplay(&host);
    display->setGeometry(182, 25, 31, 11);
    display->SetWidth(3);
    display->EnableBackground();
    display->show();
    display->SetValue(-5);
    EXPECT_EQ(display->Text(), QStringLiteral("-05"));
    QImage shot = Grab(*display);
    EXPECT_EQ(shot.pixel(0, 0), qRgb(10, 200, 30));
    // A digit pixel counts as grey when red is above 40 and within 30 of blue.
    int grey = 0, other = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c(shot.pixel(x, y));
            if (c == QColor(10, 200, 30)) continue;
            (c.red() > 40 && std::abs(c.red() - c.blue()) < 30 ? grey : other) += 1;
        }
    EXPECT_GT(grey, 5) << "light grey digits";

    display->setEnabled(false);
    display->SetValue(7); // a disabled display waits for its repaint
    shot = Grab(*display);
    const QPoint origin = display->mapToGlobal(QPoint(0, 0));
    int stippled = 0, background = 0;
    for (int x = 0; x < 6; ++x) {
        // The stipple is aligned to the screen, not to the widget: with an even origin the odd x
        // of row 0 are black, with one odd coordinate the even x. The remainder may be -1, hence
        // the test against 0.
        const bool patternWhite = ((x - origin.x() % 2) + (0 - origin.y() % 2)) % 2 != 0;
        (patternWhite ? stippled : background) += 1;
        EXPECT_EQ(shot.pixel(x, 0), patternWhite ? qRgb(0, 0, 0) : qRgb(10, 200, 30)) << x;
    }
    EXPECT_EQ(display->Text(), QStringLiteral("+07"));
}
