#pragma once
// Work files named after the process that made them, so that a process that
// was killed before it could remove its own files has them removed by the
// next start: "<stem>-<pid>-XXXXXX". Only the programs' own stems are ever
// matched, only files of the user, and only when their process is gone.
#include "platform/Outcome.h"

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace platform {

// A new, empty file "<stem>-<this process's id>-XXXXXX" in `folder`, readable
// and writable by its owner only; the failure names the folder and the
// system's reason.
Fallible<std::filesystem::path> CreateProcessFile(const std::filesystem::path& folder, std::string_view stem);

// The process id in a name made by CreateProcessFile with one of `stems`.
std::optional<pid_t> ProcessOfFile(std::string_view name, std::span<const std::string_view> stems);

// True when no process with this id exists (a process of another user
// exists too).
bool ProcessIsGone(pid_t pid);

// Removes the plain files of `folder` (not its subfolders) whose names give a
// process (`processOf`) that is gone and that belong to this user. Answers
// the files removed.
std::vector<std::filesystem::path>
RemoveFilesOfGoneProcesses(const std::filesystem::path& folder,
                           const std::function<std::optional<pid_t>(std::string_view)>& processOf);

// The stems of the temporary folder's work files: the copy cache and the
// printed documents.
inline constexpr std::string_view kCacheFileStem = "lm-copiva";
inline constexpr std::string_view kPrintFileStem = "copiva-print";
inline constexpr std::string_view kQueueFileStem = "copiva-job";
inline constexpr std::string_view kTempFileStems[] = { kCacheFileStem, kPrintFileStem, kQueueFileStem };

}
