#pragma once
// What a repeat button does, apart from its window: the command at the press,
// the first repeat after 500 ms, then one every 50 ms, and the end notice at
// the release. Also ends when the button loses the mouse, is hidden or is
// disabled while held, so it can never repeat on unattended.
#include <functional>

class RepeatButtonMachine {
public:
    static constexpr int kDelayTimer = 1, kRepeatTimer = 2;
    static constexpr int kDelayMs = 500, kRepeatMs = 50;

    struct Actions {
        std::function<void()> command;
        std::function<void()> repeatEnd;
        std::function<void(int timer, int ms)> startTimer;
        std::function<void()> stopTimers;
        std::function<void(bool)> capture;
        std::function<void(bool)> pushedLook;
    };

    explicit RepeatButtonMachine(Actions actions) : actions_(std::move(actions)) { }

    void Press();
    void Release();
    void Tick(int timer);
    // Capture lost, hidden or disabled: ends a held button like a release.
    void Abandon();

    bool Pressed() const { return pressed_; }
    bool Repeating() const { return repeating_; }

private:
    Actions actions_;
    bool pressed_ = false;
    bool repeating_ = false;
};
