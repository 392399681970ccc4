#pragma once

#include <functional>
#include <string>
#include <string_view>

class QWidget;

// The one message by which a failure of the copy pipeline reaches the user:
// an OK box captioned "Copiva" with the exclamation icon. A cancel is silent.
// Why the copy failed (the printer's or the job's own words) is the box's
// detailed text and goes to the log, category "copiva.copy".
inline constexpr std::string_view kCopyErrorText = "Error al escribir datos del escáner en la impresora.";
inline constexpr std::string_view kCopyErrorCaption = "Copiva";

// Logs `reason` and shows the box on the GUI thread (from a worker, the
// worker waits for the user's OK). `owner` may be null.
void ShowCopyErrorBox(QWidget* owner, std::string_view reason);

// The mode chosen went away from the data tree (another program deleted
// it) since the list was shown: the warning box captioned "Copiva" names it;
// through the test hook like the error box, with the box's text as reason.
void ShowModeGoneBox(QWidget* owner, std::string_view modeName);
std::string ModeGoneText(std::string_view modeName);

// Tells the log, category "copiva.copy", "<failed>: <reason>".
void LogCopyFailure(std::string_view failed, std::string_view reason);
// The warning box captioned "Copiva" with `text`, and `reason` as its
// detailed text; on the GUI thread.
void ExecFailureBox(QWidget* owner, std::string_view text, std::string_view reason);

// Tests put their own box in place, so that nothing modal waits for a user;
// answers the previous one (empty: the real box).
using CopyErrorBoxHook = std::function<void(QWidget* owner, const std::string& reason)>;
CopyErrorBoxHook SetCopyErrorBoxHookForTesting(CopyErrorBoxHook hook);
