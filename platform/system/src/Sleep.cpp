/*
 * Waits for real, or passes the duration to the installed hook instead.
 */
#include "platform/Sleep.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace platform {
namespace {
std::mutex hookMutex;
std::function<void(unsigned)> sleepHook;
}

void Sleep(unsigned milliseconds)
{
    std::function<void(unsigned)> hook;
    {
        // The hook is copied under the lock and called outside it, so a hook may itself call Sleep
        // or SetSleepHook without a deadlock.
        std::lock_guard lock(hookMutex);
        hook = sleepHook;
    }
    if (hook)
        hook(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::function<void(unsigned)> SetSleepHook(std::function<void(unsigned)> hook)
{
    std::lock_guard lock(hookMutex);
    std::swap(hook, sleepHook);
    return hook;
}

}
