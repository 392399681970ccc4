/*
 * Locks a folder by opening it and putting flock on the descriptor, which then goes to the caller
 * and carries the lock until it is closed. With a patience the lock is polled; without one the
 * kernel does the waiting.
 */
#include "platform/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

namespace platform {
namespace {

constexpr std::chrono::milliseconds kRetry { 10 };

bool LocksUnsupported(int error) { return error == ENOLCK || error == EINVAL || error == EOPNOTSUPP; }

}

Fallible<FileDescriptor> LockFolder(const std::filesystem::path& folder, FolderLockKind kind,
                                    std::optional<std::chrono::milliseconds> patience, std::string_view busyReason)
{
    const std::filesystem::path where = folder.empty() ? std::filesystem::path(".") : folder;
    FileDescriptor fd(::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.IsOpen()) return Outcome::Failed(where.string() + ": " + std::strerror(errno));
    // Without a patience flock itself blocks, so the deadline below plays no part.
    const int operation = (kind == FolderLockKind::Shared ? LOCK_SH : LOCK_EX) | (patience ? LOCK_NB : 0);
    const auto deadline = std::chrono::steady_clock::now() + patience.value_or(std::chrono::milliseconds::zero());
    while (::flock(fd.Get(), operation) != 0) {
        const int why = errno;
        // A signal cut the wait short, which says nothing about the lock.
        if (why == EINTR) continue;
        if (LocksUnsupported(why)) break;
        if (why != EWOULDBLOCK) return Outcome::Failed(where.string() + ": " + std::strerror(why));
        // Tested after a failed try, so a patience of zero still gets one. With 25 ms the tries
        // come at about 0, 10, 20 and 30 ms.
        if (std::chrono::steady_clock::now() >= deadline) return Outcome::Failed(std::string(busyReason));
        std::this_thread::sleep_for(kRetry);
    }
    return fd;
}

}
