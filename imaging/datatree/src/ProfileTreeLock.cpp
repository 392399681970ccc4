/*
 * Guards the profile tree with a shared or exclusive lock on the data folder, and lets a thread
 * that already holds it take it again. Take looks at the thread's own depth and kind first, and
 * only an outermost call reaches platform::LockFolder. Held owns the descriptor and the thread's
 * bookkeeping, so destroying the lock undoes both.
 */
#include "imaging/ProfileTreeLock.h"

#include "imaging/DataFolderReaders.h"

#include "platform/FolderLock.h"

#include <filesystem>
#include <system_error>

namespace datatree {

namespace {

// The lock this thread holds, so that a reading inside a change of the same
// thread does not wait for itself.
thread_local int heldDepth = 0;
thread_local ProfileTreeLock::Kind heldKind = ProfileTreeLock::Kind::Shared;

}

struct ProfileTreeLock::Held {
    // The bookkeeping is per thread, so a lock must end on the thread that took it, and nested
    // locks in reverse order.
    explicit Held(platform::FileDescriptor fd, Kind kind) : folder(std::move(fd)), previousKind(heldKind)
    {
        ++heldDepth;
        heldKind = kind;
    }
    ~Held()
    {
        heldKind = previousKind;
        --heldDepth;
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

    // Closing the descriptor lets the lock go; none for a nested lock or a
    // tree without a data folder.
    platform::FileDescriptor folder;
    Kind previousKind;
};

ProfileTreeLock::ProfileTreeLock(std::unique_ptr<Held> held) : held_(std::move(held)) { }
ProfileTreeLock::ProfileTreeLock(ProfileTreeLock&&) noexcept = default;
ProfileTreeLock& ProfileTreeLock::operator=(ProfileTreeLock&&) noexcept = default;
ProfileTreeLock::~ProfileTreeLock() = default;

platform::Fallible<ProfileTreeLock> ProfileTreeLock::Take(Kind kind, std::chrono::milliseconds patience)
{
    if (heldDepth > 0) {
        // An exclusive lock covers both kinds and a shared one covers reading. The nested lock
        // keeps the kind held, not the kind asked for.
        if (heldKind == Kind::Exclusive || kind == Kind::Shared)
            return ProfileTreeLock(std::make_unique<Held>(platform::FileDescriptor(-1), heldKind));
        return platform::Outcome::Failed("the profile tree is locked for reading by this thread");
    }
    const std::filesystem::path folder = GetDataDirectory();
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        // A reader goes on without a folder; a writer creates it to have something to lock.
        if (kind == Kind::Shared) return ProfileTreeLock(std::make_unique<Held>(platform::FileDescriptor(-1), kind));
        std::filesystem::create_directories(folder, error);
        if (error) return platform::Outcome::Failed(folder.string() + ": " + error.message());
    }
    auto locked = platform::LockFolder(
        folder, kind == Kind::Shared ? platform::FolderLockKind::Shared : platform::FolderLockKind::Exclusive, patience,
        "another program is changing the profile tree");
    if (!locked) return locked.Answer();
    auto held = std::make_unique<Held>(std::move(*locked), kind);
    return ProfileTreeLock(std::move(held));
}

}
