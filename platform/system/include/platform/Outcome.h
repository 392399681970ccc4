#pragma once
// A step's answer: done, or failed with the reason, worded for the person who
// reads the message or the log ("caps.dat of HP: no such file"). Callers that
// need only the answer test it as a bool; the reason travels on to whoever
// tells the user.
#include <cassert>
#include <optional>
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

// A value, or the failure that left it out.
template <class T> class [[nodiscard]] Fallible {
public:
    Fallible(T value) : value_(std::move(value)) { }
    // `failure` is a failed outcome.
    Fallible(Outcome failure) : failure_(std::move(failure)) { assert(!failure_); }

    explicit operator bool() const { return value_.has_value(); }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    // Done when there is a value.
    const Outcome& Answer() const { return failure_; }
    const std::string& Reason() const { return failure_.Reason(); }

private:
    std::optional<T> value_;
    Outcome failure_;
};

}
