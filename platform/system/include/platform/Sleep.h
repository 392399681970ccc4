#pragma once

#include <functional>

namespace platform {

// Sleep(milliseconds). Tests replace the wait with a hook that records it.
void Sleep(unsigned milliseconds);

// Installs a hook in place of the real wait (an empty function restores it);
// answers the previous hook.
std::function<void(unsigned)> SetSleepHook(std::function<void(unsigned)> hook);

}
