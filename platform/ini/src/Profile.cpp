/*
 * Reads and changes INI files in the manner of the Windows profile calls: bare names live in the
 * Windows folder, missing values fall back to the caller's default, and lists of names come back
 * separated by zeros. A read resolves the file name and loads the file through IniFile; text
 * results are then cut to the caller's room at a character boundary. Writes all meet in
 * WritePrivateProfileEntry, which takes writeMutex, then the folder lock, and only then reads,
 * changes and saves. The calls without a file name pass on the path of WIN.INI. Work files of
 * ended processes are recognised by name and removed separately.
 */
#include "platform/Profile.h"

#include "platform/FolderLock.h"
#include "platform/Folders.h"
#include "platform/IniFile.h"
#include "platform/ProcessFiles.h"
#include "platform/WindowsPath.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
#include <system_error>
#include <vector>

namespace platform {
namespace {

// Writers in one process take turns so that two read-modify-write cycles on
// one file never lose each other's keys.
std::mutex writeMutex;

std::filesystem::path ResolveProfile(std::string_view fileName)
{
    // One slash or backslash anywhere makes the name a path: "other/x.ini" is resolved as it
    // stands, "x.ini" inside the Windows folder.
    if (IsAbsolutePath(fileName) || fileName.find_first_of("/\\") != std::string_view::npos)
        return ResolvePath(fileName);
    return ResolvePath(WindowsDirectory(), fileName);
}

// The file a write changes: a link's target, so that the link stays.
Fallible<std::filesystem::path> WriteTarget(const std::filesystem::path& path)
{
    std::error_code error;
    // An error also counts as "no link" here, so a file that does not exist yet comes back
    // unchanged and can be created.
    if (!std::filesystem::is_symlink(path, error)) return path;
    // A link whose target is missing has no canonical path, so the write fails here with the
    // reason instead of replacing the link.
    auto target = std::filesystem::canonical(path, error);
    if (error) return Outcome::Failed(path.string() + ": " + error.message());
    return target;
}

// Writes each name with its zero and one more zero after the last. A full list answers the bytes
// used without that last zero; an empty list answers 0.
size_t CopyList(const std::vector<std::string>& names, std::span<char> buffer)
{
    if (buffer.size() < 2) {
        if (!buffer.empty()) buffer[0] = '\0';
        return 0;
    }
    size_t used = 0;
    const size_t room = buffer.size() - 2;
    for (const auto& name : names) {
        // The name fits if its text ends within room. With 10 bytes room is 8: "First" takes 6,
        // then "Second Printer" would need 14 more, so only "Se" is copied and zeros go to bytes 8
        // and 9.
        if (used + name.size() + 1 > room + 1) {
            // A name that fitted exactly leaves used at room + 1; stepping back keeps room - used
            // from wrapping and the two zeros inside the buffer.
            used = std::min(used, room);
            auto part = CutUtf8(name, room - used);
            std::memcpy(buffer.data() + used, part.data(), part.size());
            used += part.size();
            buffer[used] = '\0';
            buffer[used + 1] = '\0';
            // A cut list answers size - 2 even if the character boundary made the copy shorter, so
            // callers can tell it from the number alone.
            return buffer.size() - 2;
        }
        std::memcpy(buffer.data() + used, name.data(), name.size());
        used += name.size();
        buffer[used++] = '\0';
    }
    buffer[used] = '\0';
    return used == 0 ? 0 : used;
}

size_t CopyValue(std::string_view value, std::span<char> buffer)
{
    if (buffer.empty()) return 0;
    auto part = CutUtf8(value, buffer.size() - 1);
    std::memcpy(buffer.data(), part.data(), part.size());
    buffer[part.size()] = '\0';
    return part.size();
}

}

std::string_view CutUtf8(std::string_view text, size_t maxBytes)
{
    if (text.size() <= maxBytes) return text;
    // text[cut] is the first byte left out. While it continues a character the cut moves back:
    // "Escá" cut to 4 bytes would split the "á" and becomes "Esc".
    size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

std::filesystem::path PrivateProfilePath(std::string_view fileName) { return ResolveProfile(fileName); }

std::filesystem::path WinIniPath() { return ResolvePath(WindowsDirectory(), "WIN.INI"); }

// Takes the leading number and ignores what follows, so "12abc" gives 12. Without a digit after
// the blanks and one optional sign the default is the answer.
int ParseProfileInt(std::string_view text, int defaultValue)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return defaultValue;
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Clamping after each digit keeps the next multiplication far inside long long, however
        // many digits follow.
        if (value > 0xFFFFFFFFLL) value = 0xFFFFFFFFLL;
    }
    // Wraps like the 32-bit unsigned answer of the Windows call.
    auto bits = static_cast<unsigned>(negative ? -value : value);
    return static_cast<int>(bits);
}

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    std::string_view fileName, size_t bufferSize)
{
    if (bufferSize == 0) return {};
    auto value = IniFile::Load(ResolveProfile(fileName)).Value(section, key);
    std::string_view text = value ? std::string_view(*value) : defaultValue;
    // One byte of bufferSize counts for the closing zero of the Windows call, so size 1 gives an
    // empty text; kWholeValue turns the cut off.
    return std::string(CutUtf8(text, bufferSize == kWholeValue ? text.size() : bufferSize - 1));
}

// A missing section asks for the section names and a missing key for the section's keys;
// defaultValue plays no part in either list.
size_t GetPrivateProfileString(std::optional<std::string_view> section, std::optional<std::string_view> key,
                               std::string_view defaultValue, std::span<char> buffer, std::string_view fileName)
{
    auto file = IniFile::Load(ResolveProfile(fileName));
    if (!section) return CopyList(file.Sections(), buffer);
    if (!key) return CopyList(file.Keys(*section), buffer);
    auto value = file.Value(*section, *key);
    return CopyValue(value ? std::string_view(*value) : defaultValue, buffer);
}

int GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue, std::string_view fileName)
{
    auto value = IniFile::Load(ResolveProfile(fileName)).Value(section, key);
    return value ? ParseProfileInt(*value, defaultValue) : defaultValue;
}

// Without a key the whole section goes, whatever value holds; with a key but no value only that
// key goes.
Outcome WritePrivateProfileEntry(std::string_view section, std::optional<std::string_view> key,
                                 std::optional<std::string_view> value, std::string_view fileName)
{
    std::lock_guard lock(writeMutex);
    const auto target = WriteTarget(ResolveProfile(fileName));
    if (!target) return target.Answer();
    const std::filesystem::path& path = *target;
    const std::filesystem::path folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return Outcome::Failed(folder.string() + ": " + error.message());
    // Other processes write the same files (WIN.INI is shared by both
    // programs and by every instance): the read, change and rename hold the
    // folder's lock. A holder that never lets go fails the write.
    const auto folderLock = LockFolder(folder, FolderLockKind::Exclusive, kProfileWritePatience,
                                       folder.string() + ": another program keeps the folder locked");
    if (!folderLock) return folderLock.Answer();
    // Read reports a file it cannot read, and the write stops there. Going on with empty contents
    // would save a file that holds nothing but the new key.
    auto file = IniFile::Read(path);
    if (!file) return file.Answer();
    if (!key)
        file->RemoveSection(section);
    else if (!value)
        file->RemoveKey(section, *key);
    else
        file->SetValue(section, *key, *value);
    // Save finishes before the locals are destroyed, so both locks still cover it.
    return file->Save(path);
}

bool WritePrivateProfileString(std::string_view section, std::optional<std::string_view> key,
                               std::optional<std::string_view> value, std::string_view fileName)
{
    return static_cast<bool>(WritePrivateProfileEntry(section, key, value, fileName));
}

Outcome WriteProfileEntry(std::string_view section, std::optional<std::string_view> key,
                          std::optional<std::string_view> value)
{
    return WritePrivateProfileEntry(section, key, value, WinIniPath().string());
}

// Gives the process id from a work file's name: "WIN.INI.tmp123" gives 123. Anything that does not
// match exactly gives nothing, which protects other files from RemoveIniLeftovers.
std::optional<pid_t> ProcessOfIniWorkFile(std::string_view name)
{
    const auto mark = name.rfind(".tmp");
    // The test for mark < 4 comes first because mark - 4 is unsigned and would wrap.
    if (mark == std::string_view::npos || mark < 4 || !EqualsIgnoringCase(name.substr(mark - 4, 4), ".ini"))
        return std::nullopt;
    const std::string_view digits = name.substr(mark + 4);
    pid_t pid = 0;
    const auto [end, failed] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    // The digits must reach the end of the name, which rules out "12x" and "12.bak"; from_chars
    // accepts a minus sign, so the sign is checked too.
    if (digits.empty() || failed != std::errc() || end != digits.data() + digits.size() || pid <= 0)
        return std::nullopt;
    return pid;
}

std::vector<std::filesystem::path> RemoveIniLeftovers(const std::filesystem::path& folder)
{
    return RemoveFilesOfGoneProcesses(folder, ProcessOfIniWorkFile);
}

std::string GetProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                             size_t bufferSize)
{
    return GetPrivateProfileString(section, key, defaultValue, WinIniPath().string(), bufferSize);
}

size_t GetProfileString(std::optional<std::string_view> section, std::optional<std::string_view> key,
                        std::string_view defaultValue, std::span<char> buffer)
{
    return GetPrivateProfileString(section, key, defaultValue, buffer, WinIniPath().string());
}

int GetProfileInt(std::string_view section, std::string_view key, int defaultValue)
{
    return GetPrivateProfileInt(section, key, defaultValue, WinIniPath().string());
}

bool WriteProfileString(std::string_view section, std::optional<std::string_view> key,
                        std::optional<std::string_view> value)
{
    return static_cast<bool>(WriteProfileEntry(section, key, value));
}

}
