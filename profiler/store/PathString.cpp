/*
 * Splits paths into drive, folder and name, builds the program's data folders, and shortens long
 * paths for display. Splitting is pure text work that accepts both separators and does not ask the
 * disk. Shortening walks the path from separator to separator, dropping folders after the first
 * until the remaining tail fits.
 */
#include "PathString.h"

#include "platform/Folders.h"
#include "platform/WindowsPath.h"

#include <sys/stat.h>

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::size_t DriveLength(std::string_view path) { return path.size() >= 2 && path[1] == ':' ? 2 : 0; }

std::size_t LastSeparator(std::string_view path)
{
    for (std::size_t i = path.size(); i > 0; --i)
        if (IsSeparator(path[i - 1])) return i - 1;
    return std::string_view::npos;
}

}

std::string CPathString::GetDrive() const { return substr(0, DriveLength(*this)); }

std::string CPathString::GetDir() const
{
    const std::size_t drive = DriveLength(*this);
    const std::size_t last = LastSeparator(*this);
    if (last == npos || last < drive) return {};
    // For "C:\data\x.dat" the drive takes 2 characters and the last separator is at 7, so 6
    // characters are taken: "\data\".
    return substr(drive, last + 1 - drive);
}

std::string CPathString::GetFileName() const
{
    const std::size_t last = LastSeparator(*this);
    std::string name = substr(last == npos ? DriveLength(*this) : last + 1);
    // Only the last dot counts: "a.b.icc" gives "a.b", and ".icc" gives an empty name.
    if (std::size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
    return name;
}

CModuleDir::CModuleDir() : CPathString(platform::ProgramDirectory().string() + "/") { }

std::filesystem::path GetProfileRoot() { return platform::ResolvePath(platform::ProgramDirectory(), "data\\profiles"); }

std::filesystem::path GetScannersFolder()
{
    return platform::ResolvePath(platform::ProgramDirectory(), "data\\Scanners");
}

// The parent must exist already, and a folder that is already there also answers false.
bool CreateDirectoryPath(const std::filesystem::path& path) { return ::mkdir(path.c_str(), 0777) == 0; }

bool GetPathSeparator(char& separator)
{
    separator = '/';
    return true;
}

namespace {

// Characters of a UTF-8 text: every byte but the continuation bytes.
int CharacterCount(std::string_view text)
{
    int count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

// The byte at which character `index` begins (the text's size beyond it).
std::size_t CharacterOffset(std::string_view text, int index)
{
    std::size_t at = 0;
    // The counter moves on lead bytes only, because the test on the left stops continuation bytes
    // from reaching it.
    for (int seen = 0; at < text.size(); ++at)
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && seen++ == index) return at;
    return text.size();
}

}

std::string CompactPath(std::string_view path, int limit, const std::function<int(std::string_view)>& width,
                        char separator)
{
    auto measure = [&](std::string_view text) { return width ? width(text) : CharacterCount(text); };
    if (CharacterCount(path) <= 3 || measure(path) <= limit) return std::string(path);
    // Searching from the fourth character skips the root separator: in "C:/data/x.icc" it finds
    // the one after "data".
    const std::size_t firstEnd = path.find(separator, CharacterOffset(path, 3));
    if (firstEnd == std::string_view::npos) return std::string(path);
    const std::string first = std::string(path.substr(0, firstEnd + 1)) + "...";
    const int firstCharacters = CharacterCount(path.substr(0, firstEnd + 1));
    const std::size_t start = firstEnd;
    std::size_t rest = start;
    auto fits = [&](std::size_t at) {
        std::string_view tail = path.substr(at);
        if (width) return measure(first) + measure(tail) <= limit;
        return firstCharacters + CharacterCount(tail) <= limit + 1;
    };
    // Separators are single bytes, so every cut below falls between
    // characters.
    for (;;) {
        const std::size_t next = path.find(separator, rest + 1);
        if (next == std::string_view::npos) break;
        rest = next;
        if (fits(rest)) break;
    }
    // No separator follows the first folder, so that folder gives way instead: "/data/x.icc"
    // becomes ".../x.icc".
    if (rest == start) return "..." + std::string(path.substr(rest));
    return first + std::string(path.substr(rest));
}
