#pragma once

#include "platform/Outcome.h"

#include <filesystem>
#include <memory>
#include <string_view>

namespace platform {

// A single-instance guard: the first process to take the lock file holds it
// until it ends; the kernel releases it when the process dies, so a crashed
// instance never blocks the next one.
class InstanceLock {
public:
    // The lock, or null when another process holds it; a failure when the
    // lock file cannot be made or locked: "<path>: <the system's words>".
    static Fallible<std::unique_ptr<InstanceLock>> TryAcquire(const std::filesystem::path& lockFile);

    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

private:
    explicit InstanceLock(int fd);
    int fd_;
};

// Where `program`'s lock for the current Windows folder lives: in the user's
// session ($XDG_RUNTIME_DIR/copiva), named after that folder so that a
// program over another Windows folder runs beside it; beside the settings,
// in the Windows folder itself, when the session has no folder of its own.
// Running the programs thus leaves nothing in an installation's folders.
std::filesystem::path InstanceLockPath(std::string_view program);

}
