#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform {

// GetTempFileName: creates a new, empty file with a unique name that starts
// with the first three characters of `prefix` in `folder` (the temporary
// folder when empty, "." when there is none) and answers its path; nullopt
// when no file can be created there. The file is made readable and writable
// by its owner only. The name is "<prefix>-copiva-<pid>-XXXXXX", a process
// file (ProcessFiles.h): "lm" gives kCacheFileStem.
std::optional<std::filesystem::path> CreateTempFile(std::string_view prefix, const std::filesystem::path& folder = {});

}
