/*
 * Checks the number rules on their own, then the widget that applies them to keys. Typing shifts
 * digits in from the right and must give a value within the range. A changed value is notified
 * with the control's id, and Escape returns to the value held at the last click.
 */
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "CDigitEdit.h"
#include "SkinTestSupport.h"

namespace {

DigitEditRules Rules(int digits, bool isSigned, std::int32_t minimum, std::int32_t maximum)
{
    return { digits, isSigned, minimum, maximum };
}

TEST(DigitEditRules, TypedDigitsStayInTheRange)
{
    struct Case {
        DigitEditRules rules;
        std::int32_t value;
        int digit;
        std::int32_t expected;
    };
    // A digit is appended, then leading digits are dropped until the value fits; if that fails,
    // the nearer limit is used. The intermediate 21474836479 is wider than 32 bits. In a signed
    // field one position belongs to the sign, so ten positions hold nine digits and -21474836489
    // becomes -474836489.
    const Case cases[] = {
        { Rules(2, false, 0, 99), 42, 7, 27 },    // 427: the leading digit goes
        { Rules(3, true, -99, 99), -4, 3, -43 },  // extends a negative number
        { Rules(3, true, -99, 99), -45, 6, -56 }, // -456: its leading digit goes
        { Rules(2, false, 10, 99), 0, 5, 10 },    // below the minimum, not negative
        { Rules(1, false, 0, 5), 0, 9, 5 },       // dropping digits is not enough
        { Rules(3, true, -20, 99), -9, 9, -20 },  // nor for a negative number
        { Rules(10, false, INT32_MIN, INT32_MAX), 2147483647, 9, 1474836479 },
        { Rules(10, true, INT32_MIN, INT32_MAX), -2147483647 - 1, 9, -474836489 },
        { Rules(10, false, 0, 2000000000), 1999999999, 9, 2000000000 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.rules.TypeDigit(c.value, c.digit), c.expected)
            << c.value << " then " << c.digit << " in " << c.rules.minimum << ".." << c.rules.maximum;
}

TEST(DigitEditRules, MinusAndCharacters)
{
    const DigitEditRules signedThree = Rules(3, true, -99, 99);
    EXPECT_EQ(signedThree.TypeMinus(5), -5);
    // -6 is below the minimum, and the negative of INT32_MIN doesn't fit in 32 bits; both give no
    // value.
    EXPECT_EQ(Rules(3, true, -5, 99).TypeMinus(6), std::nullopt);
    EXPECT_EQ(Rules(10, true, INT32_MIN, INT32_MAX).TypeMinus(INT32_MIN), std::nullopt);

    EXPECT_EQ(signedThree.Characters(-5), QStringLiteral("-05"));
    // A signed field keeps a blank in the sign's position, so the digits don't shift when the sign
    // changes.
    EXPECT_EQ(signedThree.Characters(5), QStringLiteral(" 05"));
    EXPECT_EQ(Rules(2, false, 0, 99).Characters(7), QStringLiteral("07"));
    // Too many digits keep the lowest ones.
    EXPECT_EQ(Rules(3, false, 0, 99999).Characters(12345), QStringLiteral("345"));
    EXPECT_EQ(Rules(3, false, -99, 99).Characters(-7), QStringLiteral("-07"));
}

struct DigitEditHost {
    PressRecordingHost host;
    // Declared after host because it takes its address. Members are destroyed in reverse order, so
    // the edit goes before its parent.
    CDigitEdit edit { &host };
    DigitEditHost(int digits, bool isSigned, std::int32_t minimum, std::int32_t maximum, std::int32_t value)
    {
        edit.Create(QRect(10, 10, 90, 40), 1300, digits, isSigned);
        // The range comes before the value, since setting a range can replace a value outside it.
        edit.SetRange(minimum, maximum);
        edit.SetValue(value, false);
        host.ShowAndWait();
    }
};

TEST(DigitEdit, KeysNotifyTheParentWithTheLowBits)
{
    DigitEditHost h(3, true, -99, 99, 5);
    QSignalSpy changes(&h.edit, &CDigitEdit::digitChange);
    // The click fixes the value that Escape restores.
    QTest::mouseClick(&h.edit, Qt::LeftButton);
    QTest::keyClick(&h.edit, Qt::Key_Escape); // nothing changed since the click
    EXPECT_EQ(changes.count(), 0);

    QTest::keyClick(&h.edit, '-');
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes[0][0].toInt(), 1300);
    // The low 16 bits of -5: 65536 - 5 = 65531.
    EXPECT_EQ(changes[0][1].toInt(), 0xFFFB);
    EXPECT_EQ(h.edit.Value(), -5);

    h.edit.SetValue(h.edit.Value(), true);
    EXPECT_EQ(h.edit.Shown(), QStringLiteral("-05"));

    QTest::keyClick(&h.edit, Qt::Key_Escape); // back to the value of the click
    EXPECT_EQ(h.edit.Value(), 5);
    // Escape added the second notification; the SetValue call above sent none.
    EXPECT_EQ(changes.count(), 2);
}

TEST(DigitEdit, OutOfRangeValueAtANewRangeBecomesTheMinimum)
{
    DigitEditHost h(2, false, 0, 99, 42);
    h.edit.SetRange(50, 60);
    EXPECT_EQ(h.edit.Value(), 50);
}

TEST(DigitEdit, FontFitsThePositions)
{
    DigitEditHost h(3, true, -99, 99, 0);
    const QSize cell = h.edit.CharacterSize();
    EXPECT_GT(cell.width(), 0);
    // The sign needs a cell too, so three must fit the width.
    EXPECT_LE(cell.width() * 3, h.edit.width());
    EXPECT_LE(cell.height(), h.edit.height());
    // Green digits on black.
    h.edit.SetValue(88, true);
    const QImage picture = Grab(h.edit);
    int green = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qGreen(picture.pixel(x, y)) > 128 && qRed(picture.pixel(x, y)) < 64) ++green;
    // A loose limit, because the exact count depends on the font.
    EXPECT_GT(green, 20);
    EXPECT_EQ(picture.pixel(1, 1), qRgb(0, 0, 0));
}

}
