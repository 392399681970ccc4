/*
 * Makes work files that carry their process's id in the name and later removes those whose process
 * has ended. CreateProcessFile writes the name, ProcessOfFile reads it back, and
 * RemoveFilesOfGoneProcesses applies such a reader to a folder. The two name functions must agree
 * on the layout, or leftovers would no longer be recognised.
 */
#include "platform/ProcessFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>

namespace platform {
namespace {

constexpr std::size_t kUniqueLength = 6; // mkstemp's XXXXXX

bool IsUniquePart(std::string_view text)
{
    if (text.size() != kUniqueLength) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    return true;
}

}

Fallible<std::filesystem::path> CreateProcessFile(const std::filesystem::path& folder, std::string_view stem)
{
    const std::filesystem::path where = folder.empty() ? std::filesystem::path(".") : folder;
    std::string pattern = (where / std::string(stem)).string() + "-" + std::to_string(::getpid()) + "-XXXXXX";
    // mkstemp replaces the X's inside `pattern`, which therefore holds the final name afterwards.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return Outcome::Failed(where.string() + ": " + std::strerror(errno));
    ::close(fd);
    return std::filesystem::path(pattern);
}

std::optional<pid_t> ProcessOfFile(std::string_view name, std::span<const std::string_view> stems)
{
    for (std::string_view stem : stems) {
        // With the stem "copiva-print", "copiva-print-123-a1B2c3" leaves "123-a1B2c3": the dash is
        // at 3, the id is 123 and the unique part has six characters.
        if (name.size() <= stem.size() + 1 || name.substr(0, stem.size()) != stem || name[stem.size()] != '-') continue;
        std::string_view rest = name.substr(stem.size() + 1);
        const auto dash = rest.find('-');
        if (dash == std::string_view::npos || dash == 0 || !IsUniquePart(rest.substr(dash + 1))) continue;
        pid_t pid = 0;
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + dash, pid);
        // The digits must reach the dash: "12x-a1B2c3" stops at the x and is refused, as are zero
        // and an id too large for pid_t.
        if (error == std::errc() && end == rest.data() + dash && pid > 0) return pid;
    }
    return std::nullopt;
}

// Only ESRCH proves absence; EPERM means that the process exists but may not be signalled.
bool ProcessIsGone(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

std::vector<std::filesystem::path>
RemoveFilesOfGoneProcesses(const std::filesystem::path& folder,
                           const std::function<std::optional<pid_t>(std::string_view)>& processOf)
{
    std::vector<std::filesystem::path> removed;
    std::error_code error;
    // A folder that cannot be read ends the loop through `error`, with the files removed so far as
    // the answer.
    for (auto it = std::filesystem::directory_iterator(folder, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        const auto pid = processOf(name);
        if (!pid || *pid == ::getpid()) continue;
        struct stat info { };
        // A link is never followed: only the user's own plain files go.
        if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
        if (!ProcessIsGone(*pid)) continue;
        // A file that cannot be removed is passed over and left out of the answer.
        if (::unlink(it->path().c_str()) == 0) removed.push_back(it->path());
    }
    return removed;
}

}
