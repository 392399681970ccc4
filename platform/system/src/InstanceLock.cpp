/*
 * Keeps a second instance out with an exclusive flock on a lock file, and works out where that
 * file lives. InstanceLockPath prefers the session folder and falls back to the Windows folder;
 * TryAcquire opens the file and hands the locked descriptor to an InstanceLock, which releases it
 * when destroyed. The file stays on disk afterwards: the lock on it is what counts, not its
 * presence.
 */
#include "platform/InstanceLock.h"

#include "platform/Folders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace platform {
namespace {

std::string SystemWords(int error) { return std::strerror(error); }

// FNV-1a: the same name in every build and every run.
std::string FolderKey(const std::filesystem::path& folder)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : folder.string()) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    // Sixteen hex digits, padded with zeros, and the terminator.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// $XDG_RUNTIME_DIR/copiva, made private to the user; empty when the session
// has no usable folder.
std::filesystem::path SessionFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || *runtime != '/') return {};
    std::error_code error;
    if (!std::filesystem::is_directory(runtime, error)) return {};
    const std::filesystem::path folder = std::filesystem::path(runtime) / "copiva";
    // The mode applies to a folder made here. EEXIST is also the answer when a plain file has the
    // name, hence the directory test that follows.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    if (!std::filesystem::is_directory(folder, error) || access(folder.c_str(), W_OK | X_OK) != 0) return {};
    return folder;
}

}

InstanceLock::InstanceLock(int fd) : fd_(fd) { }

InstanceLock::~InstanceLock()
{
    flock(fd_, LOCK_UN);
    close(fd_);
}

Fallible<std::unique_ptr<InstanceLock>> InstanceLock::TryAcquire(const std::filesystem::path& lockFile)
{
    // O_CLOEXEC keeps programs started from this one from inheriting the descriptor, which would
    // hold the lock after this process ends.
    int fd = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return Outcome::Failed(lockFile.string() + ": " + SystemWords(errno));
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Kept before close, which may change errno.
        const int error = errno;
        close(fd);
        // A held lock is a success with a null pointer inside, so callers test the Fallible first
        // and then the pointer.
        if (error == EWOULDBLOCK) return std::unique_ptr<InstanceLock>();
        return Outcome::Failed(lockFile.string() + ": " + SystemWords(error));
    }
    return std::unique_ptr<InstanceLock>(new InstanceLock(fd));
}

std::filesystem::path InstanceLockPath(std::string_view program)
{
    const std::filesystem::path windows = WindowsDirectory();
    const std::filesystem::path session = SessionFolder();
    std::error_code error;
    if (session.empty()) {
        // A Windows folder not made yet is made, as the first INI write would.
        std::filesystem::create_directories(windows, error);
        return windows / (std::string(program) + ".lock");
    }
    // Different spellings of one folder (relative, through a link, with "..") must give the same
    // key, or two instances would lock different files. The weak form also accepts a folder that
    // does not exist yet.
    std::filesystem::path folder = std::filesystem::weakly_canonical(std::filesystem::absolute(windows), error);
    if (error) folder = windows;
    return session / (std::string(program) + "-" + FolderKey(folder) + ".lock");
}

}
