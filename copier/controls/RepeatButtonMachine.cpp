#include "RepeatButtonMachine.h"

void RepeatButtonMachine::Press()
{
    actions_.capture(true);
    pressed_ = true;
    repeating_ = false;
    actions_.startTimer(kDelayTimer, kDelayMs);
    // Pushed before the command: a receiver that disables or hides the
    // button has it drawn up again, not left pressed.
    actions_.pushedLook(true);
    actions_.command();
}

void RepeatButtonMachine::Release()
{
    if (pressed_) {
        pressed_ = false;
        actions_.capture(false);
    }
    repeating_ = false;
    actions_.repeatEnd();
    actions_.stopTimers();
    actions_.pushedLook(false);
}

void RepeatButtonMachine::Tick(int timer)
{
    if (timer == kDelayTimer) {
        if (pressed_ && !repeating_) {
            actions_.startTimer(kRepeatTimer, kRepeatMs);
            repeating_ = true;
        }
    } else if (timer == kRepeatTimer && pressed_) {
        actions_.command();
    }
}

void RepeatButtonMachine::Abandon()
{
    if (pressed_) Release();
}
