#pragma once

#include <functional>
#include <string_view>

class QWidget;

// The one message by which a failure of the copy pipeline reaches the user:
// an OK box captioned "Copiva" with the exclamation icon. A cancel is silent
// and an exception's own text is never shown.
inline constexpr std::string_view kCopyErrorText = "Error al escribir datos del escáner en la impresora.";
inline constexpr std::string_view kCopyErrorCaption = "Copiva";

// Shows the box on the GUI thread (from a worker, the worker waits for the
// user's OK). `owner` may be null.
void ShowCopyErrorBox(QWidget* owner = nullptr);

// Tests put their own box in place, so that nothing modal waits for a user;
// answers the previous one (empty: the real box).
using CopyErrorBoxHook = std::function<void(QWidget* owner)>;
CopyErrorBoxHook SetCopyErrorBoxHookForTesting(CopyErrorBoxHook hook);
