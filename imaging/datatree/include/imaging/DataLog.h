#pragma once
// The data tree's log: what could not be read, why, and what is used instead.
// There is no log file; the lines go where the program's messages go.
#include <QLoggingCategory>

#include <string>

Q_DECLARE_LOGGING_CATEGORY(lcDataTree)

// One line of the log kept per topic and written when it changes, so a state
// that is read again and again (the printer is refreshed many times) is told
// once.
class FallbackNote {
public:
    // Empty text: the topic is fine again.
    void Tell(std::string text);

private:
    std::string text_;
};
