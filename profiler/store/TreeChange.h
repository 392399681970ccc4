#pragma once

#include "StoreFileSystem.h"

#include "imaging/TreeJournal.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One change of the data tree made of several file operations, all or none,
// even across a kill: the operations are only staged until Commit, which
// writes every new content under a temporary name beside its file, lists the
// steps in the tree's journal (datatree::TreeJournal), and then renames and
// removes. A failure (StoreError) leaves the tree byte for byte as before; a
// kill leaves a journal that the next holder of the tree's lock finishes or
// undoes. A change that dies uncommitted has touched nothing.
//
// Each file is staged once per change; reads of the tree during a change see
// it as it was before.
class TreeChange {
public:
    explicit TreeChange(StoreFileSystem& fileSystem = ActiveStoreFileSystem());
    TreeChange(const TreeChange&) = delete;
    TreeChange& operator=(const TreeChange&) = delete;

    // Creates the missing folders of `folder`, outermost first.
    void MakeFolders(const std::filesystem::path& folder);
    // The file's whole content, staged as `temporary`.
    void ReplaceFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                     const std::filesystem::path& temporary);
    void ReplaceFile(const std::filesystem::path& file, std::string_view text, const std::filesystem::path& temporary);
    // A file that must not exist yet.
    void CreateFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);
    void CreateFile(const std::filesystem::path& file, std::string_view text);
    // The file's content with `bytes` after it (a missing file is empty).
    void Append(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);
    void Append(const std::filesystem::path& file, std::string_view text);
    void RemoveFile(const std::filesystem::path& file);
    // Removed when it is empty once the files are removed; kept otherwise.
    void RemoveFolder(const std::filesystem::path& folder);

    // Makes every step, all or none; throws StoreError.
    void Commit();

    // The temporary a file is staged as: ".dat" to ".new", ".dm" to ".ndm",
    // ".mod" to ".nmd", any other name with ".new" added.
    static std::filesystem::path TemporaryFor(const std::filesystem::path& file);

private:
    struct Step {
        // The journal's kinds: a step is listed there as it is.
        using Kind = datatree::TreeJournalStep::Kind;
        Kind kind;
        std::filesystem::path path;
        std::filesystem::path temporary;
        std::vector<std::uint8_t> bytes;
        // What was there before, for undoing in this process.
        std::optional<std::vector<std::uint8_t>> before;
    };
    [[noreturn]] void Fail(std::string_view action, const std::filesystem::path& path, std::error_code error);
    Step* StagedFile(const std::filesystem::path& file);
    void Stage(const std::filesystem::path& file, std::vector<std::uint8_t> bytes,
               const std::filesystem::path& temporary);
    bool FolderStaged(const std::filesystem::path& folder) const;
    // Removes what was staged on the disk, the journal last.
    void Discard(std::size_t stepsWritten, bool journalWritten);
    // Puts back what the first `stepsMade` steps replaced or removed.
    void Undo(std::size_t stepsMade);
    void SyncFolders();

    StoreFileSystem& fileSystem_;
    std::vector<Step> steps_;
    std::filesystem::path journal_;
};

// The whole content of a file, or nullopt when it cannot be read.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& file);

std::span<const std::uint8_t> TextBytes(std::string_view text);
