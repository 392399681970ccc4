#include "imaging/ProfileTreeLock.h"

#include "imaging/DataFolderReaders.h"
#include "imaging/TreeJournal.h"

#include "platform/FolderLock.h"

#include <algorithm>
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
        if (heldKind == Kind::Exclusive || kind == Kind::Shared)
            return ProfileTreeLock(std::make_unique<Held>(platform::FileDescriptor(-1), heldKind));
        return platform::Outcome::Failed("the profile tree is locked for reading by this thread");
    }
    const std::filesystem::path folder = GetDataDirectory();
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        if (kind == Kind::Shared) return ProfileTreeLock(std::make_unique<Held>(platform::FileDescriptor(-1), kind));
        std::filesystem::create_directories(folder, error);
        if (error) return platform::Outcome::Failed(folder.string() + ": " + error.message());
    }
    const auto deadline = std::chrono::steady_clock::now() + patience;
    const auto left = [&deadline] {
        return std::max(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()),
            std::chrono::milliseconds(0));
    };
    // A change cut short by a kill left its journal: the exclusive holder
    // finishes or undoes it before anything else. A reader reads a change
    // that was not committed as if it had not begun (the tree's files are
    // untouched until the commit); a committed one has replaced part of its
    // files already, so the reader finishes it under the exclusive lock
    // first, as the dead writer would have: only the state after it is
    // whole.
    for (int attempt = 0;; ++attempt) {
        const bool exclusive = kind == Kind::Exclusive || attempt % 2 == 1;
        auto locked = platform::LockFolder(
            folder, exclusive ? platform::FolderLockKind::Exclusive : platform::FolderLockKind::Shared, left(),
            "another program is changing the profile tree");
        if (!locked) return locked.Answer();
        if (exclusive) {
            if (platform::Outcome recovered = RecoverTree(folder); !recovered)
                return platform::Outcome::Failed("a change of the profile tree cut short cannot be finished: "
                                                 + recovered.Reason());
            if (kind == Kind::Exclusive) return ProfileTreeLock(std::make_unique<Held>(std::move(*locked), kind));
            continue;
        }
        if (ReadTreeJournalState(folder) != TreeJournalState::Committed)
            return ProfileTreeLock(std::make_unique<Held>(std::move(*locked), kind));
        if (attempt > 8) return platform::Outcome::Failed("the profile tree keeps a change that cannot be finished");
    }
}

}
