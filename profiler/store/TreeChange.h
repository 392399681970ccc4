#pragma once

#include "StoreFileSystem.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One change of the data tree made of several file operations, all or none:
// each step is checked, and when one fails (StoreError) the steps before it
// are undone in reverse order, so the tree is byte for byte as before. A
// change that is neither committed nor failed is undone when it dies.
class TreeChange {
public:
    explicit TreeChange(StoreFileSystem& fileSystem = ActiveStoreFileSystem());
    ~TreeChange();
    TreeChange(const TreeChange&) = delete;
    TreeChange& operator=(const TreeChange&) = delete;

    // Creates the missing folders of `folder`, outermost first.
    void MakeFolders(const std::filesystem::path& folder);
    // The file's whole content: written to `temporary`, then renamed over it.
    void ReplaceFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                     const std::filesystem::path& temporary);
    void ReplaceFile(const std::filesystem::path& file, std::string_view text, const std::filesystem::path& temporary);
    // A file that must not exist yet.
    void CreateFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);
    void CreateFile(const std::filesystem::path& file, std::string_view text);
    void Append(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);
    void Append(const std::filesystem::path& file, std::string_view text);
    void RemoveFile(const std::filesystem::path& file);

    // Keeps every step; nothing is undone afterwards.
    void Commit() { undo_.clear(); }

private:
    [[noreturn]] void Fail(std::string_view action, const std::filesystem::path& path, std::error_code error);
    void Undo();

    StoreFileSystem& fileSystem_;
    std::vector<std::function<std::error_code()>> undo_;
};

// The whole content of a file, or nullopt when it cannot be read.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& file);

std::span<const std::uint8_t> TextBytes(std::string_view text);
