/*
 * Creates a uniquely named empty file and leaves it closed for the caller to open and, in time,
 * remove.
 */
#include "platform/TempFile.h"

#include "platform/Folders.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace platform {

std::optional<std::filesystem::path> CreateTempFile(std::string_view prefix, const std::filesystem::path& folder)
{
    std::filesystem::path dir = folder.empty() ? TempDirectory() : folder;
    if (dir.empty()) dir = ".";
    std::string name = (dir / std::string(prefix.substr(0, 3))).string() + "XXXXXX";
    // mkstemp writes the chosen characters over the six X's, so `name` holds the real path
    // afterwards.
    int fd = mkstemp(name.data());
    if (fd < 0) return std::nullopt;
    close(fd);
    return std::filesystem::path(name);
}

}
