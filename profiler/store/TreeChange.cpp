/*
 * Makes file changes that can be taken back: each step that succeeds pushes a function that
 * reverses it, and a failing step cleans up its own remains before the earlier ones are undone.
 * Old contents needed for that are held in memory until the change ends. The caller must call
 * Commit after the last step, or the destructor reverses everything.
 */
#include "TreeChange.h"

#include "StoreError.h"

#include <fstream>
#include <iterator>

namespace {

bool Exists(const std::filesystem::path& path)
{
    std::error_code error;
    // Looks at the entry itself without following a link, so a link whose target is gone still
    // counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

}

std::span<const std::uint8_t> TextBytes(std::string_view text)
{
    // The span points into `text`, which must outlive it.
    return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

TreeChange::TreeChange(StoreFileSystem& fileSystem) : fileSystem_(fileSystem) { }

TreeChange::~TreeChange() { Undo(); }

void TreeChange::Undo()
{
    // Newest first, because a folder can only be removed after the files made in it. The results
    // are ignored, so one failed reversal does not stop the rest.
    for (auto step = undo_.rbegin(); step != undo_.rend(); ++step) (*step)();
    undo_.clear();
}

void TreeChange::Fail(std::string_view action, const std::filesystem::path& path, std::error_code error)
{
    // Undone before the throw, so the tree is already restored when the caller catches the error.
    // The failing step has no entry in the list yet and must have cleaned up by now.
    Undo();
    throw StoreError::FromSystem(action, path, error);
}

void TreeChange::MakeFolders(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> missing;
    // Climbs until a level exists: for a/b/c with only a present, it collects c and b, then
    // creates b and c. The break stops at a root, which is its own parent.
    for (std::filesystem::path level = folder; !level.empty() && !Exists(level); level = level.parent_path()) {
        missing.push_back(level);
        if (level == level.parent_path()) break;
    }
    for (auto level = missing.rbegin(); level != missing.rend(); ++level) {
        if (auto error = fileSystem_.CreateFolder(*level)) Fail("No se puede crear la carpeta", *level, error);
        // Recorded after each level, so a failure at c still removes b.
        undo_.push_back([this, path = *level] { return fileSystem_.RemoveFolder(path); });
    }
}

void TreeChange::ReplaceFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                             const std::filesystem::path& temporary)
{
    std::optional<std::vector<std::uint8_t>> before;
    if (Exists(file)) {
        // Read before anything is touched, since the rename destroys the old content that an undo
        // needs.
        before = ReadWholeFile(file);
        if (!before) Fail("No se puede leer", file, std::make_error_code(std::errc::io_error));
    }
    // A temporary left by an interrupted run is ours to drop.
    if (Exists(temporary)) fileSystem_.RemoveFile(temporary);
    if (auto error = fileSystem_.WriteNewFile(temporary, bytes)) {
        // A taken name means the file there was not written by this step, so it is left alone;
        // after other errors a partial file may remain.
        if (error != std::errc::file_exists) fileSystem_.RemoveFile(temporary);
        Fail("No se puede escribir", temporary, error);
    }
    // The rename swaps the file in one step, so a reader finds the old content or the new, not a
    // mixture.
    if (auto error = fileSystem_.Rename(temporary, file)) {
        fileSystem_.RemoveFile(temporary);
        Fail("No se puede reemplazar", file, error);
    }
    if (before) {
        undo_.push_back([this, file, temporary, old = std::move(*before)] {
            // The way back also goes through the temporary, so the file is not seen half restored.
            fileSystem_.RemoveFile(temporary);
            if (auto error = fileSystem_.WriteNewFile(temporary, old)) return error;
            return fileSystem_.Rename(temporary, file);
        });
    } else {
        undo_.push_back([this, file] { return fileSystem_.RemoveFile(file); });
    }
}

void TreeChange::ReplaceFile(const std::filesystem::path& file, std::string_view text,
                             const std::filesystem::path& temporary)
{
    ReplaceFile(file, TextBytes(text), temporary);
}

void TreeChange::CreateFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes)
{
    if (auto error = fileSystem_.WriteNewFile(file, bytes)) {
        if (error != std::errc::file_exists) fileSystem_.RemoveFile(file);
        Fail("No se puede escribir", file, error);
    }
    undo_.push_back([this, file] { return fileSystem_.RemoveFile(file); });
}

void TreeChange::CreateFile(const std::filesystem::path& file, std::string_view text)
{
    CreateFile(file, TextBytes(text));
}

void TreeChange::Append(const std::filesystem::path& file, std::span<const std::uint8_t> bytes)
{
    // Stays empty when the file is missing, which tells `restore` to delete the file instead of
    // shortening it.
    std::optional<std::uintmax_t> sizeBefore;
    if (Exists(file)) {
        std::error_code error;
        sizeBefore = std::filesystem::file_size(file, error);
        if (error) Fail("No se puede leer", file, error);
    }
    auto restore = [this, file, sizeBefore] {
        // If a 100-byte file received 30 of 50 new bytes, cutting it to 100 removes just those 30.
        return sizeBefore ? fileSystem_.Truncate(file, *sizeBefore) : fileSystem_.RemoveFile(file);
    };
    if (auto error = fileSystem_.Append(file, bytes)) {
        // Part of the bytes may have reached the file.
        if (sizeBefore || Exists(file)) restore();
        Fail("No se puede escribir", file, error);
    }
    undo_.push_back(restore);
}

void TreeChange::Append(const std::filesystem::path& file, std::string_view text) { Append(file, TextBytes(text)); }

void TreeChange::RemoveFile(const std::filesystem::path& file)
{
    // The content is read first because the undo has to write it again; a file that cannot be read
    // is therefore not removed.
    auto before = ReadWholeFile(file);
    if (!before) Fail("No se puede leer", file, std::make_error_code(std::errc::io_error));
    if (auto error = fileSystem_.RemoveFile(file)) Fail("No se puede borrar", file, error);
    undo_.push_back([this, file, old = std::move(*before)] { return fileSystem_.WriteNewFile(file, old); });
}
