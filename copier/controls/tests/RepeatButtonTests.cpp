/*
 * Checks a button that repeats its command while held, first as a bare state machine and then as a
 * widget. The machine reaches the outside through callbacks, which a recorder turns into strings,
 * so a whole gesture can be compared as an ordered script without real timers. The widget tests
 * then send mouse events, wait on the real clock and watch the command and repeatEnd signals, the
 * isDown look and the Pressed state.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "CRepeatButton.h"
#include "RepeatButtonMachine.h"
#include "SkinTestSupport.h"

namespace {
// The callbacks capture this, so a recorder must outlive the machine it made and must not be moved
// while that machine is in use.
struct Recorder {
    std::vector<std::string> log;
    RepeatButtonMachine Machine()
    {
        return RepeatButtonMachine(
            { .command = [this] { log.push_back("command"); },
              .repeatEnd = [this] { log.push_back("end"); },
              .startTimer
              = [this](int t, int ms) { log.push_back("start " + std::to_string(t) + " " + std::to_string(ms)); },
              .stopTimers = [this] { log.push_back("stop"); },
              .capture = [this](bool on) { log.push_back(on ? "capture" : "release"); },
              .pushedLook = [this](bool on) { log.push_back(on ? "down" : "up"); } });
    }
};
using Script = std::vector<std::string>;
} // namespace

TEST(RepeatButtonMachine, StepsThroughPressRepeatsAndRelease)
{
    // The scripts fix the order as well as the content: capture, timer and down look come before
    // the first command, which is sent on the press and not on the release. A release without a
    // press logs no "release", since no capture was taken, but still ends, stops the timers and
    // lifts the look.
    const struct {
        const char* name;
        std::function<void(RepeatButtonMachine&)> run;
        Script expected;
    } cases[] = {
        { "click",
          [](auto& m) {
              m.Press();
              m.Release();
          },
          { "capture", "start 1 500", "down", "command", "release", "end", "stop", "up" } },
        { "held through two repeats",
          [](auto& m) {
              m.Press();
              // The first tick of timer 1 ends the 500 ms delay by starting timer 2 at 50 ms and
              // sends no command itself. Two commands follow from the two ticks of timer 2; the
              // second tick of timer 1 adds nothing to the script.
              m.Tick(1);
              m.Tick(2);
              m.Tick(1);
              m.Tick(2);
              m.Release();
          },
          { "capture", "start 1 500", "down", "command", "start 2 50", "command", "command", "release", "end", "stop",
            "up" } },
        { "release without a press still ends", [](auto& m) { m.Release(); }, { "end", "stop", "up" } },
        { "double click",
          [](auto& m) {
              m.Press();
              m.Release();
              m.Press();
              m.Release();
          },
          { "capture", "start 1 500", "down", "command", "release", "end", "stop", "up", "capture", "start 1 500",
            "down", "command", "release", "end", "stop", "up" } },
        { "capture lost while held",
          [](auto& m) {
              m.Press();
              m.Tick(1);
              // Abandoning a held button logs the same four steps as a release, and the tick after
              // it logs nothing.
              m.Abandon();
              m.Tick(2);
          },
          { "capture", "start 1 500", "down", "command", "start 2 50", "release", "end", "stop", "up" } },
        { "abandoned when idle does nothing", [](auto& m) { m.Abandon(); }, {} },
        { "a late repeat tick after release is ignored",
          [](auto& m) {
              m.Press();
              m.Release();
              m.Tick(2);
              m.Tick(1);
          },
          { "capture", "start 1 500", "down", "command", "release", "end", "stop", "up" } },
    };
    for (const auto& c : cases) {
        // Each case gets a fresh recorder, declared before the machine so that it is destroyed
        // after it.
        Recorder recorder;
        RepeatButtonMachine machine = recorder.Machine();
        c.run(machine);
        EXPECT_EQ(recorder.log, c.expected) << c.name;
    }
}

class RepeatWidget : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.ShowAndWait();
        button = new CRepeatButton(&host);
        button->setControlId(1211);
        button->LoadBitmapsById(127, 128, 180);
        // The picture test compares a grab with a whole skin picture, so the button must have
        // exactly the picture's size.
        button->SizeToContent();
        button->move(101, 78);
        button->show();
    }
    PressRecordingHost host;
    CRepeatButton* button = nullptr;
};

TEST_F(RepeatWidget, ClickGivesOneCommandAndOneEnd)
{
    // Both signals write to one log, which also proves that the command comes before the end.
    std::vector<std::string> log;
    QObject::connect(button, &CRepeatButton::command, [&](int id) { log.push_back("command " + std::to_string(id)); });
    QObject::connect(button, &CRepeatButton::repeatEnd, [&](int id) { log.push_back("end " + std::to_string(id)); });
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(log, (std::vector<std::string> { "command 1211", "end 1211" }));
    EXPECT_FALSE(button->isDown());
}

TEST_F(RepeatWidget, HoldingRepeatsUntilHiddenOrDisabled)
{
    for (const auto& stop :
         std::vector<std::function<void()>> { [&] { button->hide(); }, [&] { button->setEnabled(false); } }) {
        // Undoes the hide or disable of the previous round, as both rounds share one button.
        button->show();
        button->setEnabled(true);
        QSignalSpy commands(button, &CRepeatButton::command);
        QSignalSpy ends(button, &CRepeatButton::repeatEnd);
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
        EXPECT_TRUE(button->isDown());
        // At the machine's timings the third command is due after about 600 ms: one at the press,
        // one at 550 and one at 600. The 3000 ms limit leaves room for a slow computer.
        EXPECT_TRUE(WaitFor([&] { return commands.count() >= 3; }, 3000));
        stop();
        // The end is reported from within the hide or disable; no mouse release has been sent yet.
        EXPECT_EQ(ends.count(), 1);
        EXPECT_FALSE(button->Pressed());
        const int after = static_cast<int>(commands.count());
        // 200 ms would fit four more repeats at 50 ms.
        QTest::qWait(200);
        EXPECT_EQ(commands.count(), after) << "no repeats once it stopped";
        // The button is hidden or disabled by now, so the host gets the release that balances the
        // press before the next round.
        QTest::mouseRelease(&host, Qt::LeftButton, {}, QPoint(5, 5));
    }
}

TEST_F(RepeatWidget, AReceiverThatDisablesOrHidesTheButtonLeavesItUp)
{
    for (const bool hide : { false, true }) {
        button->show();
        button->setEnabled(true);
        // The receiver runs inside the press handling and changes the button while that code is
        // still on the stack. The look goes down before the command is sent, so the press must not
        // leave it down afterwards.
        const auto connection = QObject::connect(button, &CRepeatButton::command, [&] {
            if (hide)
                button->hide();
            else
                button->setEnabled(false);
        });
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
        EXPECT_FALSE(button->isDown()) << hide;
        EXPECT_FALSE(button->Pressed()) << hide;
        // Without this the first round's handler would still run in the second round.
        QObject::disconnect(connection);
        QTest::mouseRelease(&host, Qt::LeftButton, {}, QPoint(5, 5));
    }
}

TEST_F(RepeatWidget, DrawsItsStatePictures)
{
    const QImage up = Grab(*button);
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
    const QImage down = Grab(*button);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(up, LoadSkinPicture(127));
    EXPECT_EQ(down, LoadSkinPicture(128));
}
