#pragma once

#include <filesystem>
#include <memory>

namespace platform {

// A single-instance guard: the first process to take the lock file holds it
// until it ends; the kernel releases it when the process dies, so a crashed
// instance never blocks the next one.
class InstanceLock {
public:
    // Null when another process holds the lock (or the file cannot be opened).
    static std::unique_ptr<InstanceLock> TryAcquire(const std::filesystem::path& lockFile);

    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

private:
    explicit InstanceLock(int fd);
    int fd_;
};

}
