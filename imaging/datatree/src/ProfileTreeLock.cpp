#include "imaging/ProfileTreeLock.h"

#include "imaging/DataFolderReaders.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace datatree {

namespace {

// The lock this thread holds, so that a reading inside a change of the same
// thread does not wait for itself.
thread_local int heldDepth = 0;
thread_local ProfileTreeLock::Kind heldKind = ProfileTreeLock::Kind::Shared;

constexpr std::chrono::milliseconds kRetry { 10 };

// File systems without advisory locks: the tree is used without one.
bool LocksUnsupported(int error) { return error == ENOLCK || error == EINVAL || error == EOPNOTSUPP; }

}

struct ProfileTreeLock::Held {
    explicit Held(int fd, Kind kind) : folder(fd), previousKind(heldKind)
    {
        ++heldDepth;
        heldKind = kind;
    }
    ~Held()
    {
        if (folder >= 0) ::close(folder);
        heldKind = previousKind;
        --heldDepth;
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

    // Closing the descriptor lets the lock go; -1 for a nested lock or a
    // tree without a data folder.
    int folder;
    Kind previousKind;
};

ProfileTreeLock::ProfileTreeLock(std::unique_ptr<Held> held) : held_(std::move(held)) { }
ProfileTreeLock::ProfileTreeLock(ProfileTreeLock&&) noexcept = default;
ProfileTreeLock& ProfileTreeLock::operator=(ProfileTreeLock&&) noexcept = default;
ProfileTreeLock::~ProfileTreeLock() = default;

platform::Fallible<ProfileTreeLock> ProfileTreeLock::Take(Kind kind, std::chrono::milliseconds patience)
{
    if (heldDepth > 0) {
        if (heldKind == Kind::Exclusive || kind == Kind::Shared)
            return ProfileTreeLock(std::make_unique<Held>(-1, heldKind));
        return platform::Outcome::Failed("the profile tree is locked for reading by this thread");
    }
    const std::filesystem::path folder = GetDataDirectory();
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        if (kind == Kind::Shared) return ProfileTreeLock(std::make_unique<Held>(-1, kind));
        std::filesystem::create_directories(folder, error);
        if (error) return platform::Outcome::Failed(folder.string() + ": " + error.message());
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return platform::Outcome::Failed(folder.string() + ": " + std::strerror(errno));
    auto held = std::make_unique<Held>(fd, kind);
    const int operation = (kind == Kind::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (::flock(fd, operation) != 0) {
        const int why = errno;
        if (why == EINTR) continue;
        if (LocksUnsupported(why)) break;
        if (why != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline)
            return platform::Outcome::Failed(why == EWOULDBLOCK ? "another program is changing the profile tree"
                                                                : folder.string() + ": " + std::strerror(why));
        std::this_thread::sleep_for(kRetry);
    }
    return ProfileTreeLock(std::move(held));
}

}
