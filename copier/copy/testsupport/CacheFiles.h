#pragma once

// The copy cache files ("lm" + a unique part) left in a temporary folder.

#include <filesystem>
#include <vector>

inline std::vector<std::filesystem::path> CopyCacheFilesIn(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind("lm", 0) == 0) found.push_back(entry.path());
    return found;
}
