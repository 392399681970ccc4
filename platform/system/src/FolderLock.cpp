#include "platform/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace platform {
namespace {

bool LocksUnsupported(int error) { return error == ENOLCK || error == EINVAL || error == EOPNOTSUPP; }

// Answers 0 or the error of a waiting flock.
int LockBlocking(int fd, int operation)
{
    while (::flock(fd, operation) != 0)
        if (errno != EINTR) return errno;
    return 0;
}

// A blocking flock with a time limit. The kernel wakes a blocked waiter the
// moment the holder lets go, so a writer that locks again and again never
// starves it (polling would mostly find the lock taken). The wait runs on a
// thread of its own over a duplicate of the descriptor (a lock taken through
// it is the same lock); given up, that thread lets the lock go as soon as it
// gets it.
int LockWithin(int fd, int operation, std::chrono::milliseconds patience)
{
    struct Wait {
        std::mutex mutex;
        std::condition_variable answered;
        bool done = false;
        int error = 0;
    };
    const int waiterFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (waiterFd < 0) return errno;
    auto wait = std::make_shared<Wait>();
    try {
        std::thread([wait, waiterFd, operation] {
            const int error = LockBlocking(waiterFd, operation);
            {
                std::lock_guard lock(wait->mutex);
                wait->done = true;
                wait->error = error;
            }
            // Given up on, the caller's descriptor is closed: closing this last
            // one lets the lock go. Otherwise the caller's keeps it.
            ::close(waiterFd);
            wait->answered.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // No thread to wait on (the system's limit): the lock stays busy.
        ::close(waiterFd);
        return EWOULDBLOCK;
    }
    std::unique_lock lock(wait->mutex);
    if (wait->answered.wait_for(lock, patience, [&] { return wait->done; })) return wait->error;
    return EWOULDBLOCK;
}

}

Fallible<FileDescriptor> LockFolder(const std::filesystem::path& folder, FolderLockKind kind,
                                    std::optional<std::chrono::milliseconds> patience, std::string_view busyReason)
{
    const std::filesystem::path where = folder.empty() ? std::filesystem::path(".") : folder;
    FileDescriptor fd(::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.IsOpen()) return Outcome::Failed(where.string() + ": " + std::strerror(errno));
    const int operation = kind == FolderLockKind::Shared ? LOCK_SH : LOCK_EX;
    int error = 0;
    if (!patience) {
        error = LockBlocking(fd.Get(), operation);
    } else {
        error = LockBlocking(fd.Get(), operation | LOCK_NB);
        if (error == EWOULDBLOCK) error = LockWithin(fd.Get(), operation, *patience);
    }
    if (error == 0 || LocksUnsupported(error)) return fd;
    if (error == EWOULDBLOCK) return Outcome::Failed(std::string(busyReason));
    return Outcome::Failed(where.string() + ": " + std::strerror(error));
}

}
