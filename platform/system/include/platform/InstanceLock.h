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

    // `program`'s lock for the Windows folder `windows`, the same file
    // whatever the environment: "<program>.lock" in that folder (made when
    // missing; an existing lock file in a folder the user may not write is
    // still taken). Only a folder that cannot hold it falls back to the
    // session's folder ($XDG_RUNTIME_DIR/copiva), under a name made from the
    // folder's canonical path; without a session that is a failure that
    // gives both reasons.
    static Fallible<std::unique_ptr<InstanceLock>> TryAcquireForFolder(std::string_view program,
                                                                       const std::filesystem::path& windows);

    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

private:
    explicit InstanceLock(int fd);
    int fd_;
};

// The lock file in the Windows folder: `windows`/"<program>.lock".
std::filesystem::path InstanceLockPath(std::string_view program, const std::filesystem::path& windows);
// Where the lock lives when the Windows folder cannot hold it; empty without
// a usable session folder.
std::filesystem::path SessionInstanceLockPath(std::string_view program, const std::filesystem::path& windows);

}
