/*
 * Maps Windows-style names onto a case-sensitive file system. ResolvePath picks a starting folder,
 * splits the rest with Components and lets MatchEntry find each part inside the folder reached so
 * far. Nothing is created and no failure is reported: a part that cannot be found is appended as
 * written.
 */
#include "platform/WindowsPath.h"

#include <system_error>
#include <vector>

namespace platform {
namespace {

// Independent of the locale; bytes outside A to Z, such as those of UTF-8 letters, are compared as
// they are.
char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool HasDrive(std::string_view path)
{
    return path.size() >= 2 && path[1] == ':'
        && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

std::vector<std::string_view> Components(std::string_view path)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    // Runs one step past the end so that the last part is closed without a separator. Empty parts
    // are dropped: "data\\\\x/" gives "data" and "x".
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\' || path[i] == '/') {
            if (i > start) parts.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// The entry of `dir` named `name`, exactly or else without regard to case.
std::filesystem::path MatchEntry(const std::filesystem::path& dir, std::string_view name)
{
    std::error_code error;
    auto exact = dir / std::string(name);
    // symlink_status does not follow links, so a dangling link with the exact name still matches.
    if (name == "." || name == ".." || std::filesystem::exists(std::filesystem::symlink_status(exact, error)))
        return exact;
    // An empty `dir` is listed as "." but stays out of the answer, which remains relative. If
    // several entries differ only in case, the first one listed wins, and that order is not fixed.
    // A folder that cannot be listed leaves the name as written.
    for (auto it = std::filesystem::directory_iterator(dir.empty() ? "." : dir, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const auto entry = it->path().filename().string();
        if (EqualsIgnoringCase(entry, name)) return dir / entry;
    }
    return exact;
}

}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    return true;
}

bool IsAbsolutePath(std::string_view path)
{
    if (HasDrive(path)) return true;
    return !path.empty() && (path[0] == '/' || path[0] == '\\');
}

std::filesystem::path ResolvePath(const std::filesystem::path& base, std::string_view windowsPath)
{
    std::string_view rest = windowsPath;
    if (HasDrive(rest)) rest.remove_prefix(2);
    std::filesystem::path result;
    // Any drive leads to the root, with or without a separator after it, in step with
    // IsAbsolutePath: "C:\x" and "C:x" both start from "/", and only a name with neither drive nor
    // leading separator uses `base`.
    if (!rest.empty() && (rest[0] == '/' || rest[0] == '\\'))
        result = "/";
    else if (HasDrive(windowsPath))
        result = "/";
    else
        result = base;
    // Each match decides where the next part is looked up, so "DATA\caps.dat" first finds "data"
    // and then searches inside it.
    for (auto part : Components(rest)) result = MatchEntry(result, part);
    return result;
}

std::filesystem::path ResolvePath(std::string_view windowsPath)
{
    return ResolvePath(std::filesystem::path(), windowsPath);
}

}
