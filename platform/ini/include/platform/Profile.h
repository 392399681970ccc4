#pragma once

#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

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
// key removes the section. False when the file cannot be written.
bool WritePrivateProfileString(std::string_view section, std::optional<std::string_view> key,
                               std::optional<std::string_view> value, std::string_view fileName);

// The same over WIN.INI.
std::string GetProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                             size_t bufferSize = kWholeValue);
size_t GetProfileString(std::optional<std::string_view> section, std::optional<std::string_view> key,
                        std::string_view defaultValue, std::span<char> buffer);
int GetProfileInt(std::string_view section, std::string_view key, int defaultValue);
bool WriteProfileString(std::string_view section, std::optional<std::string_view> key,
                        std::optional<std::string_view> value);

// The integer rule above, on its own.
int ParseProfileInt(std::string_view text, int defaultValue);

// Cuts `text` to at most `maxBytes`, backing off to a UTF-8 character start.
std::string_view CutUtf8(std::string_view text, size_t maxBytes);

}
