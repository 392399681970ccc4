#pragma once

#include <filesystem>
#include <string_view>

namespace platform {

// Turns a Windows-style path ("data\profiles\CAPS.DAT") into a path on this
// machine. Backslashes and slashes both separate; each component that exists
// on disk is matched without regard to letter case (ASCII), the first exact
// match winning; components that exist nowhere are kept as written, so the
// result can name a file about to be created. A leading drive ("C:") is
// dropped. A relative path is resolved against `base`.
std::filesystem::path ResolvePath(const std::filesystem::path& base, std::string_view windowsPath);

// The same, relative to the current folder.
std::filesystem::path ResolvePath(std::string_view windowsPath);

// True for "/x", "\x" and "C:\x": a name that does not depend on a base folder.
bool IsAbsolutePath(std::string_view windowsPath);

// ASCII case-insensitive comparison, the rule for every name the system matches.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

}
