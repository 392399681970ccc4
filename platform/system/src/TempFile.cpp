#include "platform/TempFile.h"

#include "platform/Folders.h"
#include "platform/ProcessFiles.h"

#include <string>

namespace platform {

std::optional<std::filesystem::path> CreateTempFile(std::string_view prefix, const std::filesystem::path& folder)
{
    std::filesystem::path dir = folder.empty() ? TempDirectory() : folder;
    if (dir.empty()) dir = ".";
    // Named after this process, so that the next start removes it when a
    // kill left it behind.
    auto made = CreateProcessFile(dir, std::string(prefix.substr(0, 3)) + "-copiva");
    if (!made) return std::nullopt;
    return *made;
}

}
