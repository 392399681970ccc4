#pragma once

#include <functional>

namespace platform {

// Runs `fn` on the GUI thread: directly when called there (or when there is
// no application object), otherwise as a blocking queued call, so a worker
// sees the result before it goes on. An exception thrown by `fn` reaches the
// caller.
void runOnUi(const std::function<void()>& fn);

// True on the thread that owns the application object.
bool onUiThread();

}
