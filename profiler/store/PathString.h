#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

// A path split into drive ("C:" or empty), folder (with its leading and
// trailing separators) and file name (without its extension). Both "/" and
// "\" separate.
class CPathString : public std::string {
public:
    CPathString() = default;
    CPathString(std::string path) : std::string(std::move(path)) { }
    CPathString(const char* path) : std::string(path) { }
    CPathString(const std::filesystem::path& path) : std::string(path.string()) { }

    std::filesystem::path Path() const { return std::filesystem::path(static_cast<const std::string&>(*this)); }
    std::string GetDrive() const;
    std::string GetDir() const;
    std::string GetFileName() const;
    // Drive + folder + file name: the path without its extension.
    std::string GetStem() const { return GetDrive() + GetDir() + GetFileName(); }
};

// The running program's folder, with a trailing separator.
class CModuleDir : public CPathString {
public:
    CModuleDir();
};

// The profile data tree: the program folder's data/profiles, and the folder
// of the scanner description files beside it.
std::filesystem::path GetProfileRoot();
std::filesystem::path GetScannersFolder();

// One folder level; false when it could not be made.
bool CreateDirectoryPath(const std::filesystem::path& path);
bool GetPathSeparator(char& separator);

// `path` shortened to `limit` by putting "..." for the folders after its
// first one. `width` measures a text (in pixels); without it a text's width
// is its number of characters.
std::string CompactPath(std::string_view path, int limit, const std::function<int(std::string_view)>& width = {},
                        char separator = '/');
