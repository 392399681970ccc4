/*
 * Checks the mask buttons against the program's own skin pictures, both in what they draw and in
 * which clicks they take. The tests share a fixture whose host window paints a known colour and
 * counts the presses that reach it. A pixel of that colour therefore means the button left the
 * spot unpainted, and a higher count means a click passed the button by. Expected images come from
 * the same resources the buttons load, converted to the same pixel format before comparing.
 */
#include <gtest/gtest.h>

#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>

#include "CMaskButton.h"
#include "CResourceDib.h"
#include "SkinTestSupport.h"

// Google Test builds a new fixture for each test, so the host and its press count start fresh
// every time.
class MaskButtonWidget : public ::testing::Test {
protected:
    // The host has to be on screen before a test body runs: its window handle, through which some
    // tests click, exists only once the window has been created.
    void SetUp() override { host.ShowAndWait(); }
    // Makes a shaped button with two pictures and two hit masks but no drawing masks. The host is
    // its parent and deletes it, so tests keep only a plain pointer.
    CMaskButton* Start()
    {
        auto* button = new CMaskButton(&host);
        button->LoadBitmapsById(181, 182);
        button->LoadHitMasksById(183, 184);
        button->SizeToContent();
        button->move(122, 71);
        button->show();
        return button;
    }
    PressRecordingHost host;
};

TEST_F(MaskButtonWidget, ClicksOnTheShapePressAndBesideItFallThrough)
{
    CMaskButton* start = Start();
    QSignalSpy clicks(start, &QAbstractButton::clicked);
    const struct {
        QPoint at;
        bool onShape;
    } cases[] = {
        { { 30, 30 }, true }, { { 1, 1 }, false }, { { 58, 62 }, false }, { { 30, 2 }, true }, { { 0, 32 }, false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(start->HitTest(c.at), c.onShape) << c.at.x() << "," << c.at.y();
        // Both counters run on through the loop, so each case compares the change since its own
        // start. The point (1, 1), for instance, must add 0 clicks and 1 host press.
        const int clicksBefore = static_cast<int>(clicks.count()), hostBefore = host.presses;
        // Through the window, so the click is routed as a user's would be.
        QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, start->mapTo(&host, c.at));
        EXPECT_EQ(clicks.count() - clicksBefore, c.onShape ? 1 : 0) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(host.presses - hostBefore, c.onShape ? 0 : 1) << c.at.x() << "," << c.at.y();
    }
}

TEST_F(MaskButtonWidget, TheFormShowsAroundTheShape)
{
    CMaskButton* start = Start();
    const QImage shot = host.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint corner = start->mapTo(&host, QPoint(0, 0));
    // This is the window colour PressRecordingHost sets in its palette. The corner shows it
    // although Start() loaded only hit masks.
    EXPECT_EQ(shot.pixel(corner), qRgb(10, 200, 30)) << "the host shows through the corner";
    // The button's (30, 30) lies at the host's (152, 101), since Start() moved it to (122, 71);
    // mapTo does that sum.
    EXPECT_EQ(shot.pixel(corner + QPoint(30, 30)), LoadSkinPicture(181).pixel(30, 30));
}

TEST_F(MaskButtonWidget, StatePicturesUseTheUpMaskWhenTheirOwnIsMissing)
{
    auto* button = new CMaskButton(&host);
    button->LoadBitmapsById(204, 208, 209);
    button->LoadMasksById(240); // only the up drawing mask
    button->SizeToContent();
    button->show();
    // Sets the pushed look directly, without a mouse event, so only the drawing is under test.
    button->setDown(true);
    const QImage shot = Grab(*button);
    const QImage down = LoadSkinPicture(208);
    EXPECT_EQ(shot.pixel(16, 18), down.pixel(16, 18));
    EXPECT_EQ(shot.pixel(0, 0), qRgb(10, 200, 30)) << "drawn through the up mask";
}

TEST_F(MaskButtonWidget, MissingResourcesAnswerFalse)
{
    CMaskButton button;
    EXPECT_FALSE(button.LoadBitmapsById(9999));
    EXPECT_TRUE(button.LoadBitmapsById(181, 182));
    // The up picture 181 exists, so this answer shows that one missing picture is enough to make
    // the whole load answer false.
    EXPECT_FALSE(button.LoadBitmapsById(181, 9998)) << "up loaded, down missing";
    EXPECT_FALSE(button.LoadHitMasksById(9999, 184));
    EXPECT_TRUE(button.HitTest({ 5, 5 })) << "no masks: the whole rectangle";
    CMaskButton named;
    EXPECT_FALSE(named.AutoLoad(QStringLiteral("START"))) << "the skin has no pictures named after texts";
}

TEST_F(MaskButtonWidget, MovingOffTheShapeDropsThePushedLook)
{
    CMaskButton* start = Start();
    // These events go straight to the button rather than through the host's window, so the move to
    // (1, 1) reaches it even though that point is off the shape.
    QTest::mousePress(start, Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_TRUE(start->isDown());
    QTest::mouseMove(start, QPoint(1, 1));
    EXPECT_FALSE(start->isDown());
    QTest::mouseRelease(start, Qt::LeftButton, {}, QPoint(1, 1));
}

TEST_F(MaskButtonWidget, ToggleAlternatesAndPostsEachPress)
{
    auto* toggle = new CToggleMaskButton(&host);
    toggle->LoadBitmapsById(191, 195);
    toggle->LoadHitMasksById(193, 197);
    toggle->SizeToContent();
    toggle->show();
    std::vector<int> states;
    // Records the state at the moment the signal arrives, not when the mouse was clicked; the two
    // differ because the signal comes later.
    QObject::connect(toggle, &QAbstractButton::clicked, [&] { states.push_back(toggle->GetState()); });
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(70, 20));
    EXPECT_TRUE(states.empty()) << "posted, not sent";
    // Delivers the posted click. Without this call before the second click, the first entry would
    // no longer be certain to show the state after one press.
    QCoreApplication::processEvents();
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(70, 20));
    QCoreApplication::processEvents();
    // Two presses make one full round: the first leaves the button pushed, the second brings it
    // back to 0, hence Toggled() is false at the end.
    EXPECT_EQ(states, (std::vector<int> { CMaskButton::kPushed, 0 }));
    EXPECT_FALSE(toggle->Toggled());
}

TEST_F(MaskButtonWidget, DisabledButtonDrawsItsDisabledPicture)
{
    auto* button = new CMaskButton(&host);
    // The fourth id is the disabled picture; the third is passed as 0.
    button->LoadBitmapsById(127, 128, 0, 130); // any picture stands in as the disabled one
    button->SizeToContent();
    button->show();
    // Whole images are compared, size included, so the button must have been sized to its picture
    // first.
    EXPECT_EQ(Grab(*button), LoadSkinPicture(127));
    button->setEnabled(false);
    EXPECT_EQ(Grab(*button), LoadSkinPicture(130));
    auto* plain = new CMaskButton(&host); // without a disabled picture it keeps its up picture
    plain->LoadBitmapsById(127);
    plain->SizeToContent();
    plain->setEnabled(false);
    plain->show();
    EXPECT_EQ(Grab(*plain), LoadSkinPicture(127));
}

// The button takes the place of the parent's control of that id; the
// program's skin names no pictures after texts, so the load itself answers
// false.
TEST_F(MaskButtonWidget, SubclassDlgItemTakesTheControlsPlace)
{
    auto* control = new QPushButton(QStringLiteral("START"), &host);
    // SubclassDlgItem finds the control by this property, not by its text or object name.
    control->setProperty("controlId", 1001);
    control->setGeometry(122, 71, 60, 40);
    control->show();
    auto* other = new QPushButton(QStringLiteral("RESET"), &host);
    other->setProperty("controlId", 1002);

    // Made without a parent on purpose: the call below must put it under the host, which from then
    // on owns it.
    auto* button = new CMaskButton;
    EXPECT_FALSE(button->SubclassDlgItem(1001, &host));
    EXPECT_EQ(button->parentWidget(), &host);
    EXPECT_EQ(button->controlId(), 1001);
    EXPECT_EQ(button->text(), QStringLiteral("START"));
    EXPECT_EQ(button->geometry(), QRect(122, 71, 60, 40));
    EXPECT_TRUE(button->isVisible());
    // Has to be set while the control is still alive; a QPointer turns null when its object is
    // destroyed, which is what the check reads.
    QPointer<QPushButton> gone(control);
    // Runs the deferred deletions now, as Qt would otherwise leave them until control returns to
    // the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull()) << "the control it replaced is gone";
    EXPECT_NE(other->parentWidget(), nullptr) << "the other control stays";

    CMaskButton none;
    EXPECT_FALSE(none.SubclassDlgItem(1003, &host)) << "no control of that id";
    EXPECT_EQ(none.parentWidget(), nullptr);
    EXPECT_FALSE(none.SubclassDlgItem(1001, nullptr));
}

// A control whose text names pictures ("PRUEBA" + "U", "D", "UM" and "UHM",
// the tests' own resources) becomes a button drawn from them: in the
// control's place at its up picture's size, drawn through its drawing mask,
// and pressed only on the shape of its hit mask.
TEST_F(MaskButtonWidget, SubclassDlgItemLoadsThePicturesNamedAfterTheControlsText)
{
    auto* control = new QPushButton(QStringLiteral("PRUEBA"), &host);
    control->setProperty("controlId", 1005);
    control->setGeometry(60, 50, 90, 30);
    control->show();
    auto* button = new CMaskButton;
    // Stops the test on failure, since everything after it depends on the loaded pictures.
    ASSERT_TRUE(button->SubclassDlgItem(1005, &host));
    EXPECT_EQ(button->text(), QStringLiteral("PRUEBA"));
    // The position is kept from the control, while the size changes from 90 x 30 to the picture's
    // 40 x 24.
    EXPECT_EQ(button->geometry(), QRect(60, 50, 40, 24));
    // Removes the old control before any grab or click, so that it can't show or take a press at
    // the same spot.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const QImage up = CResourceDib(QStringLiteral("PRUEBAU")).Image().convertToFormat(QImage::Format_RGB32);
    const QImage down = CResourceDib(QStringLiteral("PRUEBAD")).Image().convertToFormat(QImage::Format_RGB32);
    const QPoint centre(20, 12), corner(0, 0);
    // Grabs anew on every call, because the button's look changes between the checks.
    auto shot = [&] { return host.grab().toImage().convertToFormat(QImage::Format_RGB32); };
    EXPECT_EQ(shot().pixel(button->mapTo(&host, centre)), up.pixel(centre));
    EXPECT_EQ(shot().pixel(button->mapTo(&host, corner)), qRgb(10, 200, 30)) << "the host shows through the corner";
    button->setDown(true);
    EXPECT_EQ(shot().pixel(button->mapTo(&host, centre)), down.pixel(centre));
    button->setDown(false);

    QSignalSpy clicks(button, &QAbstractButton::clicked);
    QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, button->mapTo(&host, corner));
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(host.presses, 1) << "beside the shape the click falls through";
    QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, button->mapTo(&host, centre));
    EXPECT_EQ(clicks.count(), 1);
    // Still the 1 from the corner click: the press on the shape stayed with the button.
    EXPECT_EQ(host.presses, 1);
}
