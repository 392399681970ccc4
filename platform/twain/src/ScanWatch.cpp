/*
 * Limits how long a scan may block inside SANE. Each Scan enters its state in a process-wide
 * registry, and one detached thread sleeps until the earliest deadline among the waiting scans,
 * then cancels those that are overdue. CancelAll uses the same cancel path on request. One mutex
 * guards the registry and the states in it, and the scanning thread learns the outcome through
 * TimedOut and CancelRequested after its call returns.
 */
#include "ScanWatch.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace twain_dsm {

namespace {

using Clock = std::chrono::steady_clock;

// After its cancel, a backend that has not come back within this is hung.
constexpr std::chrono::milliseconds kLongestGrace { 10000 };

}

// Shared by the scanning thread, the watch thread and callers of CancelAll, so its fields are used
// under the registry's mutex once it is registered.
struct ScanWatch::Scan::State {
    SANE_Handle handle = nullptr;
    bool waiting = false;
    Clock::time_point since;
    bool timedOut = false;
    bool cancelRequested = false;
    bool cancelSent = false;
    Clock::time_point cancelSentAt;
};

namespace {

// Every scan of the process; the watch thread runs as long as the process.
struct Registry {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<ScanWatch::Scan::State*> scans;
    bool watching = false;
};

Registry& TheRegistry()
{
    // Never destroyed: the watch thread and a thread hung in a backend may
    // outlive main.
    static Registry& registry = *new Registry;
    return registry;
}

// A shortened answer limit shortens the grace as well: 200 ms gives 200 ms, while the default of
// 60000 gives 10000.
std::chrono::milliseconds Grace() { return std::min(kLongestGrace, ScanWatch::AnswerLimit()); }

// Called with the registry locked. The flag limits it to one sane_cancel per scan, whether the
// deadline or CancelAll comes first.
void SendCancel(ScanWatch::Scan::State& scan, Clock::time_point now)
{
    if (scan.cancelSent) return;
    scan.cancelSent = true;
    scan.cancelSentAt = now;
    sane_cancel(scan.handle);
}

bool HangsNow(const ScanWatch::Scan::State& scan, Clock::time_point now)
{
    return scan.waiting && scan.cancelSent && now - scan.cancelSentAt >= Grace();
}

[[noreturn]] void Watch(Registry& registry)
{
    const std::chrono::milliseconds limit = ScanWatch::AnswerLimit();
    std::unique_lock lock(registry.mutex);
    for (;;) {
        const Clock::time_point now = Clock::now();
        Clock::time_point next = Clock::time_point::max();
        for (ScanWatch::Scan::State* scan : registry.scans) {
            // Scans between calls have no deadline, and a cancelled one has nothing more to be
            // sent.
            if (!scan->waiting || scan->cancelSent) continue;
            const Clock::time_point deadline = scan->since + limit;
            if (now >= deadline) {
                scan->timedOut = true;
                SendCancel(*scan, now);
            } else {
                next = std::min(next, deadline);
            }
        }
        // The maximum means that no deadline is pending; the thread then sleeps until BeginWait
        // notifies it.
        if (next == Clock::time_point::max())
            registry.changed.wait(lock);
        else
            registry.changed.wait_until(lock, next);
    }
}

}

std::chrono::milliseconds ScanWatch::AnswerLimit()
{
    // Read once per process; later changes to the variable have no effect. Text that is not wholly
    // a positive number, such as "5s" or "0", falls back to the default.
    static const std::chrono::milliseconds limit = [] {
        const char* text = std::getenv("COPIVA_SCANNER_ANSWER_LIMIT_MS");
        long value = 0;
        if (text && *text) {
            const auto [end, error] = std::from_chars(text, text + std::strlen(text), value);
            if (error == std::errc() && *end == '\0' && value > 0) return std::chrono::milliseconds(value);
        }
        return kAnswerLimit;
    }();
    return limit;
}

ScanWatch::Scan::Scan(SANE_Handle handle) : state_(new State)
{
    state_->handle = handle;
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    registry.scans.push_back(state_);
    if (!registry.watching) {
        registry.watching = true;
        // The first scan starts the thread; the flag, set under the lock, prevents a second one.
        std::thread([&registry] { Watch(registry); }).detach();
    }
}

ScanWatch::Scan::~Scan()
{
    Registry& registry = TheRegistry();
    {
        const std::lock_guard lock(registry.mutex);
        // Removed under the lock before the delete, because the watch thread follows these
        // pointers.
        std::erase(registry.scans, state_);
    }
    delete state_;
}

// Each wait gets the full limit afresh. The notification makes the watch take the new deadline
// into account.
void ScanWatch::Scan::BeginWait()
{
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    state_->waiting = true;
    state_->since = Clock::now();
    registry.changed.notify_all();
}

// No notification is needed: the watch wakes at the old deadline at the latest and skips this
// scan.
void ScanWatch::Scan::EndWait()
{
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    state_->waiting = false;
}

bool ScanWatch::Scan::TimedOut() const
{
    const std::lock_guard lock(TheRegistry().mutex);
    return state_->timedOut;
}

bool ScanWatch::Scan::CancelRequested() const
{
    const std::lock_guard lock(TheRegistry().mutex);
    return state_->cancelRequested;
}

void ScanWatch::CancelAll()
{
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    const Clock::time_point now = Clock::now();
    for (Scan::State* scan : registry.scans) {
        scan->cancelRequested = true;
        // A scan between two reads sees the request at its next one.
        if (scan->waiting) SendCancel(*scan, now);
    }
}

std::size_t ScanWatch::HungScans()
{
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    const Clock::time_point now = Clock::now();
    return static_cast<std::size_t>(std::count_if(registry.scans.begin(), registry.scans.end(),
                                                  [now](const Scan::State* scan) { return HangsNow(*scan, now); }));
}

// True as soon as a cancel was sent into a call that has not returned, without waiting for the
// grace that HungScans applies.
bool ScanWatch::IsHung(SANE_Handle handle)
{
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    return std::any_of(registry.scans.begin(), registry.scans.end(), [handle](const Scan::State* scan) {
        return scan->handle == handle && scan->waiting && scan->cancelSent;
    });
}

}
