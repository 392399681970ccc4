/*
 * Exercises a group of six bitmap radio buttons inside a shown host widget: which button ends up
 * checked, which mouse sequences count as a click, and what gets painted. The fixture builds the
 * buttons as consecutive children of the host and marks the first as the group start, so creation
 * order decides who belongs to the group. Tests change a button through SetCheck or through mouse
 * events, then read the group back with Checks, the clicked signal or a grabbed image.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>

#include "CRadioBitmap.h"
#include "SkinTestSupport.h"

class RadioWidget : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.ShowAndWait();
        for (int i = 0; i < 6; ++i) {
            auto* radio = new CRadioBitmap(&host);
            radio->setText(QStringLiteral("Papel %1").arg(i));
            radio->LoadBitmaps(238, 260, 239, 260);
            radio->SetCheckedTextColor(0x00FF00);
            // Rows are 18 pixels apart but 21 high, so neighbours overlap by 3 pixel rows: button
            // 0 covers y 10 to 30 and button 1 starts at 28.
            radio->setGeometry(60, 10 + 18 * i, 200, 21);
            radio->SetGroupStart(i == 0);
            radio->show();
            radios.push_back(radio);
        }
        trailing = new QLabel(QStringLiteral("fin"), &host);
    }
    // Index i of the result is radios[i], so one comparison covers the whole group.
    std::vector<bool> Checks() const
    {
        std::vector<bool> out;
        for (auto* r : radios) out.push_back(r->GetCheck());
        return out;
    }
    PressRecordingHost host;
    std::vector<CRadioBitmap*> radios;
    QLabel* trailing = nullptr;
};

TEST_F(RadioWidget, CheckingOneUnchecksItsGroup)
{
    radios[1]->SetCheck(1);
    radios[3]->SetCheck(1);
    EXPECT_EQ(Checks(), (std::vector<bool> { false, false, false, true, false, false }));
    // The argument is not a plain nonzero test: -1 leaves the button unchecked, while 2 checks it.
    radios[3]->SetCheck(-1);
    EXPECT_FALSE(radios[3]->GetCheck());
    radios[5]->SetCheck(2);
    EXPECT_TRUE(radios[5]->GetCheck());
}

TEST_F(RadioWidget, AForeignWidgetBeforeTheGroupStartStopsTheWalk)
{
    auto* lone = new CRadioBitmap(&host); // after the label: no group start before it but the label
    radios[2]->SetCheck(1);
    auto* after = new CRadioBitmap(&host);
    (void)after;
    lone->SetCheck(1);
    EXPECT_TRUE(radios[2]->GetCheck());
}

TEST_F(RadioWidget, OnlyAReleaseEndingAPressOnTheButtonChecksIt)
{
    QSignalSpy clicks(radios[2], &QAbstractButton::clicked);
    // A release that reaches the button after a press elsewhere: nothing.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(radios[2], &release);
    EXPECT_FALSE(radios[2]->GetCheck());
    EXPECT_EQ(clicks.count(), 0);
    // Pressed on it, let go outside: checked and reported.
    QTest::mousePress(radios[2], Qt::LeftButton, {}, QPoint(5, 5));
    // The button is 200 wide, so x 300 lies outside it; the earlier press is what makes this
    // release count.
    QTest::mouseRelease(radios[2], Qt::LeftButton, {}, QPoint(300, 5));
    EXPECT_TRUE(radios[2]->GetCheck());
    EXPECT_EQ(clicks.count(), 1);
    // A click on a checked button keeps it and still reports.
    QTest::mouseClick(radios[2], Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(radios[2]->GetCheck());
    EXPECT_EQ(clicks.count(), 2);
    // A double click (press, release, double click, release) reports both clicks.
    QSignalSpy doubleClicks(radios[0], &QAbstractButton::clicked);
    QTest::mouseClick(radios[0], Qt::LeftButton, {}, QPoint(5, 5));
    QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, {});
    // Qt delivers the second press of a double click as MouseButtonDblClick, so the button has to
    // treat that event as a press for the next release to click.
    QApplication::sendEvent(radios[0], &second);
    QTest::mouseRelease(radios[0], Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(doubleClicks.count(), 2);
    EXPECT_TRUE(radios[0]->GetCheck());
    EXPECT_FALSE(radios[2]->GetCheck());
}

TEST_F(RadioWidget, DrawsThePictureThroughItsMaskAndTheTextInItsStateColour)
{
    radios[0]->SetCheck(1);
    const QImage checked = Grab(*radios[0]);
    const QImage unchecked = Grab(*radios[1]);
    EXPECT_EQ(checked.pixel(0, 0), qRgb(10, 200, 30)) << "the page shows around the round picture";
    EXPECT_EQ(checked.pixel(10, 10), LoadSkinPicture(239).pixel(10, 10));
    EXPECT_EQ(unchecked.pixel(10, 10), LoadSkinPicture(238).pixel(10, 10));
    // Counts from column 20 on, where the text is looked for, so that the picture's pixels near
    // the left edge stay out of the total.
    auto count = [](const QImage& image, auto test) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 20; x < image.width(); ++x) n += test(QColor(image.pixel(x, y)));
        return n;
    };
    // The host's own green is (10, 200, 30); asking for more than 220 keeps the background from
    // counting as text.
    const auto green = [](QColor c) { return c.green() > 220 && c.red() < 60 && c.blue() < 60; };
    const auto white = [](QColor c) { return c.green() > 220 && c.red() > 220 && c.blue() > 220; };
    EXPECT_GT(count(checked, green), 5);
    EXPECT_EQ(count(checked, white), 0);
    EXPECT_GT(count(unchecked, white), 5);
    EXPECT_EQ(count(unchecked, green), 0);
}
