#pragma once
// An advisory lock on a folder, held while the returned descriptor is open:
// flock on the folder itself, which outlives any file that a rename replaces
// in it and needs no file of its own. On a file system without advisory locks
// the folder is answered open and unlocked, and is used as without a lock.
#include "platform/FileDescriptor.h"
#include "platform/Outcome.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>

namespace platform {

enum class FolderLockKind { Shared, Exclusive };

// Waits for other holders as long as `patience` (without one, as long as they
// hold it) and then fails with `busyReason`; a folder that cannot be opened
// fails with the system's reason.
Fallible<FileDescriptor> LockFolder(const std::filesystem::path& folder, FolderLockKind kind,
                                    std::optional<std::chrono::milliseconds> patience = std::nullopt,
                                    std::string_view busyReason = "the folder is locked by another program");

}
