#pragma once

#include "platform/Outcome.h"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The Windows profile calls over plain INI files. A private file given by a
// bare name ("tovrin40.ini") lives in the Windows folder; WIN.INI is the
// Windows folder's "WIN.INI". Names are found without regard to case.
namespace platform {

inline constexpr size_t kWholeValue = std::numeric_limits<size_t>::max();

std::filesystem::path PrivateProfilePath(std::string_view fileName);
std::filesystem::path WinIniPath();

// The value, or `defaultValue` when the file, section or key is missing,
// cut to bufferSize - 1 bytes (never inside a UTF-8 character).
std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    std::string_view fileName, size_t bufferSize = kWholeValue);

// The Win32 form into a caller's buffer. With no key, the section's key names;
// with no section, the section names: each ended by a zero byte, the list by
// one more. Answers the count of bytes written before the final zero; when a
// list does not fit, it is cut, ended by two zeros, and the answer is the
// buffer size - 2 (for a single value, the size - 1).
size_t GetPrivateProfileString(std::optional<std::string_view> section, std::optional<std::string_view> key,
                               std::string_view defaultValue, std::span<char> buffer, std::string_view fileName);

// Optional white space and sign, then digits; what follows is ignored. The
// default when the key is missing or holds no digits.
int GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue, std::string_view fileName);

// Writes the value (creating file and section); no value removes the key, no
// key removes the section. False when the file cannot be written; a file
// that exists but cannot be read, or may not be written, is then left as it
// is. A link is written through to its target. Other processes' writes to
// the folder are waited for as long as kProfileWritePatience.
bool WritePrivateProfileString(std::string_view section, std::optional<std::string_view> key,
                               std::optional<std::string_view> value, std::string_view fileName);
// The same, with a failure's reason: the file or folder and the system's
// words.
Outcome WritePrivateProfileEntry(std::string_view section, std::optional<std::string_view> key,
                                 std::optional<std::string_view> value, std::string_view fileName);

inline constexpr std::chrono::milliseconds kProfileWritePatience { 3000 };

// The same over WIN.INI.
std::string GetProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                             size_t bufferSize = kWholeValue);
size_t GetProfileString(std::optional<std::string_view> section, std::optional<std::string_view> key,
                        std::string_view defaultValue, std::span<char> buffer);
int GetProfileInt(std::string_view section, std::string_view key, int defaultValue);
bool WriteProfileString(std::string_view section, std::optional<std::string_view> key,
                        std::optional<std::string_view> value);
Outcome WriteProfileEntry(std::string_view section, std::optional<std::string_view> key,
                          std::optional<std::string_view> value);

// The process in the name of an INI work file, "<name>.ini.tmp<pid>"
// (without regard to case).
std::optional<pid_t> ProcessOfIniWorkFile(std::string_view name);
// Removes from `folder` the INI work files that processes which are gone
// left behind (a kill during a write); answers the files removed.
std::vector<std::filesystem::path> RemoveIniLeftovers(const std::filesystem::path& folder);

// The integer rule above, on its own.
int ParseProfileInt(std::string_view text, int defaultValue);

// Cuts `text` to at most `maxBytes`, backing off to a UTF-8 character start.
std::string_view CutUtf8(std::string_view text, size_t maxBytes);

}
