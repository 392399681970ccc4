#pragma once
// A step's answer: done, or failed with the reason, worded for the person who
// reads the message or the log ("caps.dat of HP: no such file"). Callers that
// need only the answer test it as a bool; the reason travels on to whoever
// tells the user.
#include <string>
#include <string_view>
#include <utility>

namespace platform {

class [[nodiscard]] Outcome {
public:
    Outcome() = default;
    static Outcome Done() { return Outcome(); }
    // An empty reason still fails.
    static Outcome Failed(std::string reason)
    {
        Outcome outcome;
        outcome.failed_ = true;
        outcome.reason_ = reason.empty() ? std::string("failed") : std::move(reason);
        return outcome;
    }

    explicit operator bool() const { return !failed_; }
    // Empty when done.
    const std::string& Reason() const { return reason_; }

    // The same answer, a failure's reason led by what was being done:
    // Within("settings record 3") gives "settings record 3: <reason>".
    Outcome Within(std::string_view context) &&
    {
        if (failed_ && !context.empty()) reason_ = std::string(context) + ": " + reason_;
        return std::move(*this);
    }

private:
    bool failed_ = false;
    std::string reason_;
};

}
