#pragma once
// The advisory lock that keeps the profile data tree whole between the
// programs: the profile builder changes the tree under the exclusive lock,
// for the whole change; the copier's readers read under the shared lock, so
// that a reading never sees half a change (names of one moment with records
// of another). The lock is on the data folder itself, so it needs no file of
// its own and no write permission.
#include "platform/Outcome.h"

#include <chrono>
#include <memory>

namespace datatree {

class ProfileTreeLock {
public:
    enum class Kind { Shared, Exclusive };

    // How long the readers wait for a change to end.
    static constexpr std::chrono::milliseconds kReaderPatience { 5000 };

    // Waits up to `patience` for the lock; fails when another holder keeps
    // it that long. A thread that holds the lock already has it at once.
    // Without a data folder there is nothing to read: a shared lock is then
    // taken without a lock, while an exclusive one creates the folder.
    static platform::Fallible<ProfileTreeLock> Take(Kind kind, std::chrono::milliseconds patience);

    ProfileTreeLock(ProfileTreeLock&&) noexcept;
    ProfileTreeLock& operator=(ProfileTreeLock&&) noexcept;
    ~ProfileTreeLock();

private:
    struct Held;
    explicit ProfileTreeLock(std::unique_ptr<Held> held);
    std::unique_ptr<Held> held_;
};

}
