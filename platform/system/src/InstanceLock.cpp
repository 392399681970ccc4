/*
 * Keeps a program to one instance per Windows folder by holding an exclusive flock on a lock file
 * for as long as the object lives. TryAcquireForFolder tries the file in the folder itself through
 * TryAcquire and turns to the session's folder only when that attempt fails. A lock held elsewhere
 * is no failure: it comes back as a null pointer inside a successful Fallible and ends the search.
 * Lock files stay on disk after release, so the kernel's lock, not the file's existence, tells
 * whether an instance runs.
 */
#include "platform/InstanceLock.h"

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
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// $XDG_RUNTIME_DIR/copiva, made private to the user; empty when the session
// has no usable folder.
std::filesystem::path SessionFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative value is refused too: it would name a different folder for each current folder.
    if (!runtime || *runtime != '/') return {};
    std::error_code error;
    if (!std::filesystem::is_directory(runtime, error)) return {};
    const std::filesystem::path folder = std::filesystem::path(runtime) / "copiva";
    // EEXIST is the usual case after the first run, but a plain file gives it as well, hence the
    // folder check that follows.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    if (!std::filesystem::is_directory(folder, error) || access(folder.c_str(), W_OK | X_OK) != 0) return {};
    return folder;
}

// The folder as every process names it, whatever path led there.
std::filesystem::path CanonicalFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    // Weakly, because the folder may not exist when the session's lock is needed; strict
    // canonicalising would fail on it.
    std::filesystem::path canonical = std::filesystem::weakly_canonical(std::filesystem::absolute(folder), error);
    return error ? folder : canonical;
}

}

InstanceLock::InstanceLock(int fd) : fd_(fd) { }

InstanceLock::~InstanceLock()
{
    // Unlocking frees the lock even if a forked child still has a copy of the descriptor; closing
    // alone would not.
    flock(fd_, LOCK_UN);
    close(fd_);
}

Fallible<std::unique_ptr<InstanceLock>> InstanceLock::TryAcquire(const std::filesystem::path& lockFile)
{
    int fd = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // A lock file made before in a folder that is read-only now still locks:
    // flock needs no write access.
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        // The second open overwrites errno; the first reason is the one to report when both fail.
        const int why = errno;
        fd = open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) errno = why;
    }
    if (fd < 0) return Outcome::Failed(lockFile.string() + ": " + SystemWords(errno));
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved before close, which may change errno.
        const int error = errno;
        close(fd);
        if (error == EWOULDBLOCK) return std::unique_ptr<InstanceLock>();
        return Outcome::Failed(lockFile.string() + ": " + SystemWords(error));
    }
    return std::unique_ptr<InstanceLock>(new InstanceLock(fd));
}

Fallible<std::unique_ptr<InstanceLock>> InstanceLock::TryAcquireForFolder(std::string_view program,
                                                                          const std::filesystem::path& windows)
{
    // A Windows folder not made yet is made, as the first INI write would.
    std::error_code error;
    std::filesystem::create_directories(windows, error);
    auto inFolder = TryAcquire(InstanceLockPath(program, windows));
    // True also for a null lock, so a second instance stops here and cannot go on to take the
    // session's lock.
    if (inFolder) return inFolder;
    const std::filesystem::path session = SessionInstanceLockPath(program, windows);
    if (session.empty()) return inFolder;
    auto inSession = TryAcquire(session);
    if (inSession) return inSession;
    return Outcome::Failed(inFolder.Reason() + "; " + inSession.Reason());
}

std::filesystem::path InstanceLockPath(std::string_view program, const std::filesystem::path& windows)
{
    return windows / (std::string(program) + ".lock");
}

std::filesystem::path SessionInstanceLockPath(std::string_view program, const std::filesystem::path& windows)
{
    const std::filesystem::path session = SessionFolder();
    if (session.empty()) return {};
    // One session folder serves every Windows folder, so the key keeps their locks apart.
    return session / (std::string(program) + "-" + FolderKey(CanonicalFolder(windows)) + ".lock");
}

}
