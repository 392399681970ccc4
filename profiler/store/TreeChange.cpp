/*
 * Collects file operations as an ordered list of steps in memory and carries them out in Commit.
 * Staging reads the disk but does not change it, and keeps the old content of each file it will
 * replace or remove, so that Undo can restore it. Commit goes through the list twice: first it
 * makes folders and writes temporaries, then, after the journal has its commit line, it renames
 * and removes. Steps run in the order they were staged, so a folder's removal belongs after the
 * removals of its files. When either pass fails, Discard clears what was written and the first
 * error is thrown as a StoreError.
 */
#include "TreeChange.h"

#include "StoreError.h"

#include "imaging/DataFolderReaders.h"
#include "imaging/DataLog.h"
#include "imaging/TreeJournal.h"
#include "platform/WindowsPath.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

namespace {

// Looks at the name itself without following a symbolic link, so a dangling link counts as
// present. A status that cannot be read counts as absent.
bool Exists(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

std::string Extension(const std::filesystem::path& file) { return file.extension().string(); }

}

// The span views the caller's characters, which must outlive it.
std::span<const std::uint8_t> TextBytes(std::string_view text)
{
    return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// An empty file gives an empty vector; nullopt is kept for failure.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

TreeChange::TreeChange(StoreFileSystem& fileSystem) : fileSystem_(fileSystem) { }

// Extensions are compared without regard to case. "Plano .dat" and "Plano .mod" become "Plano
// .new" and "Plano .nmd", so both files of a pair can be staged in one change.
std::filesystem::path TreeChange::TemporaryFor(const std::filesystem::path& file)
{
    const std::string extension = Extension(file);
    std::filesystem::path temporary = file;
    if (platform::EqualsIgnoringCase(extension, ".dat"))
        temporary.replace_extension(".new");
    else if (platform::EqualsIgnoringCase(extension, ".dm"))
        temporary.replace_extension(".ndm");
    else if (platform::EqualsIgnoringCase(extension, ".mod"))
        temporary.replace_extension(".nmd");
    else
        temporary += ".new";
    return temporary;
}

void TreeChange::Fail(std::string_view action, const std::filesystem::path& path, std::error_code error)
{
    throw StoreError::FromSystem(action, path, error);
}

// Paths are compared as they are spelled, so callers must name a file the same way each time. The
// pointer goes into steps_ and is lost at the next push_back.
TreeChange::Step* TreeChange::StagedFile(const std::filesystem::path& file)
{
    for (Step& step : steps_)
        if ((step.kind == Step::Kind::Replace || step.kind == Step::Kind::RemoveFile) && step.path == file)
            return &step;
    return nullptr;
}

bool TreeChange::FolderStaged(const std::filesystem::path& folder) const
{
    return std::any_of(steps_.begin(), steps_.end(),
                       [&](const Step& step) { return step.kind == Step::Kind::MakeFolder && step.path == folder; });
}

void TreeChange::Stage(const std::filesystem::path& file, std::vector<std::uint8_t> bytes,
                       const std::filesystem::path& temporary)
{
    // Staging a file again changes its step in place: the position, the first temporary and the
    // `before` content stay, so undoing still leads back to what the disk held.
    if (Step* staged = StagedFile(file)) {
        staged->kind = Step::Kind::Replace;
        staged->bytes = std::move(bytes);
        return;
    }
    // Two steps sharing a temporary would overwrite each other's content. "a.dat" and "a" collide
    // this way, as both map to "a.new".
    for (const Step& step : steps_)
        if (step.kind == Step::Kind::Replace && step.temporary == temporary)
            throw StoreError("Dos archivos de un cambio tienen el mismo nombre temporal.", temporary.string());
    // `before` stays empty for a file that does not exist yet, which tells Undo to delete it
    // rather than restore it.
    Step step { Step::Kind::Replace, file, temporary, std::move(bytes), std::nullopt };
    if (Exists(file)) {
        step.before = ReadWholeFile(file);
        if (!step.before) Fail("No se puede leer", file, std::make_error_code(std::errc::io_error));
    }
    steps_.push_back(std::move(step));
}

void TreeChange::MakeFolders(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> missing;
    // Climbs from the innermost folder to the first level that exists or is already staged. With
    // only "a" on the disk, "a/b/c" collects "a/b/c" and "a/b", and the reverse loop stages "a/b"
    // first.
    for (std::filesystem::path level = folder; !level.empty() && !Exists(level) && !FolderStaged(level);
         level = level.parent_path()) {
        missing.push_back(level);
        // A root is its own parent, so without this the climb would not end.
        if (level == level.parent_path()) break;
    }
    for (auto level = missing.rbegin(); level != missing.rend(); ++level)
        steps_.push_back({ Step::Kind::MakeFolder, *level, {}, {}, std::nullopt });
}

void TreeChange::ReplaceFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                             const std::filesystem::path& temporary)
{
    Stage(file, std::vector<std::uint8_t>(bytes.begin(), bytes.end()), temporary);
}

void TreeChange::ReplaceFile(const std::filesystem::path& file, std::string_view text,
                             const std::filesystem::path& temporary)
{
    ReplaceFile(file, TextBytes(text), temporary);
}

void TreeChange::CreateFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes)
{
    // Checked while staging, so a taken name fails before anything is written.
    if (Exists(file) || StagedFile(file))
        Fail("No se puede escribir", file, std::make_error_code(std::errc::file_exists));
    Stage(file, std::vector<std::uint8_t>(bytes.begin(), bytes.end()), TemporaryFor(file));
}

void TreeChange::CreateFile(const std::filesystem::path& file, std::string_view text)
{
    CreateFile(file, TextBytes(text));
}

void TreeChange::Append(const std::filesystem::path& file, std::span<const std::uint8_t> bytes)
{
    std::vector<std::uint8_t> content;
    // Builds on the bytes already staged, not on the disk: for a file holding "X", appending "A"
    // and then "B" stages "XAB".
    if (const Step* staged = StagedFile(file); staged && staged->kind == Step::Kind::Replace) {
        content = staged->bytes;
    } else if (!staged && Exists(file)) {
        auto current = ReadWholeFile(file);
        if (!current) Fail("No se puede leer", file, std::make_error_code(std::errc::io_error));
        content = std::move(*current);
    }
    content.insert(content.end(), bytes.begin(), bytes.end());
    Stage(file, std::move(content), TemporaryFor(file));
}

void TreeChange::Append(const std::filesystem::path& file, std::string_view text) { Append(file, TextBytes(text)); }

void TreeChange::RemoveFile(const std::filesystem::path& file)
{
    if (Step* staged = StagedFile(file)) {
        staged->kind = Step::Kind::RemoveFile;
        staged->bytes.clear();
        return;
    }
    // The content is read now because Undo has no other copy; a file that cannot be read, or is
    // missing, fails here.
    auto before = ReadWholeFile(file);
    if (!before) Fail("No se puede leer", file, std::make_error_code(std::errc::io_error));
    steps_.push_back({ Step::Kind::RemoveFile, file, {}, {}, std::move(before) });
}

void TreeChange::RemoveFolder(const std::filesystem::path& folder)
{
    steps_.push_back({ Step::Kind::RemoveFolder, folder, {}, {}, std::nullopt });
}

void TreeChange::Discard(std::size_t stepsWritten, bool journalWritten)
{
    for (std::size_t i = 0; i < stepsWritten; ++i)
        if (steps_[i].kind == Step::Kind::Replace) fileSystem_.RemoveFile(steps_[i].temporary);
    // Backwards, so that inner folders go before the ones that hold them.
    for (std::size_t i = stepsWritten; i-- > 0;)
        if (steps_[i].kind == Step::Kind::MakeFolder) fileSystem_.RemoveFolder(steps_[i].path);
    if (journalWritten) fileSystem_.RemoveFile(journal_);
}

// Its results are ignored, so Commit reports the error that started the undo.
void TreeChange::Undo(std::size_t stepsMade)
{
    // Backwards, so that a removed folder is there again before the files that were in it are
    // written.
    for (std::size_t i = stepsMade; i-- > 0;) {
        const Step& step = steps_[i];
        switch (step.kind) {
        case Step::Kind::Replace:
            if (step.before) {
                // The old content also goes through the temporary and a rename, so the file's own
                // name does not show a half-written state.
                fileSystem_.RemoveFile(step.temporary);
                if (!fileSystem_.WriteNewFile(step.temporary, *step.before))
                    fileSystem_.Rename(step.temporary, step.path);
            } else {
                fileSystem_.RemoveFile(step.path);
            }
            break;
        case Step::Kind::RemoveFile:
            if (step.before) fileSystem_.WriteNewFile(step.path, *step.before);
            break;
        case Step::Kind::RemoveFolder:
            fileSystem_.CreateFolder(step.path);
            break;
        // Left to Discard, which runs afterwards, when the files put into the folder are gone.
        case Step::Kind::MakeFolder:
            break;
        }
    }
}

void TreeChange::SyncFolders()
{
    std::set<std::filesystem::path> folders;
    // The set syncs a folder once however many steps it has; the parent is the one holding the
    // changed name.
    for (const Step& step : steps_) folders.insert(step.path.parent_path());
    // A parent may itself have been removed by the change.
    for (const auto& folder : folders)
        if (Exists(folder)) fileSystem_.SyncFolder(folder);
}

void TreeChange::Commit()
{
    if (steps_.empty()) return;
    const std::filesystem::path data = GetDataDirectory();
    journal_ = datatree::TreeJournalPath(data);
    std::vector<datatree::TreeJournalStep> listed;
    for (const Step& step : steps_) {
        datatree::TreeJournalStep entry;
        entry.kind = step.kind;
        // The journal holds paths relative to the data folder; an empty journal text below means a
        // step could not be listed, and nothing has been written yet.
        entry.path = step.path.lexically_relative(data);
        if (step.kind == Step::Kind::Replace) entry.temporary = step.temporary.lexically_relative(data);
        listed.push_back(std::move(entry));
    }
    const std::string journal = datatree::WriteTreeJournal(listed);
    if (journal.empty())
        throw StoreError("Un archivo del cambio no está en el árbol de perfiles; no se ha cambiado nada.",
                         steps_.front().path.string());

    // 1. The journal, before anything of the change is on the disk; one a
    //    recovery could not remove is taken as ours to replace.
    if (Exists(journal_)) fileSystem_.RemoveFile(journal_);
    if (auto error = fileSystem_.WriteNewFile(journal_, TextBytes(journal))) {
        // With file_exists the journal there is not the one being written, so it stays; after
        // other errors a partial one may be left.
        if (error != std::errc::file_exists) fileSystem_.RemoveFile(journal_);
        Fail("No se puede escribir", journal_, error);
    }
    // The journal's name must be durable before the first temporary appears, or a crash could
    // leave temporaries that no journal lists.
    fileSystem_.SyncFolder(data);
    // 2. The folders and the new contents under their temporary names.
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        const Step& step = steps_[i];
        std::error_code error;
        if (step.kind == Step::Kind::MakeFolder) {
            error = fileSystem_.CreateFolder(step.path);
        } else if (step.kind == Step::Kind::Replace) {
            // A temporary left by a run of old is ours to drop.
            if (Exists(step.temporary)) fileSystem_.RemoveFile(step.temporary);
            error = fileSystem_.WriteNewFile(step.temporary, step.bytes);
        }
        if (error) {
            // Half a temporary may be on the disk.
            Discard(i + (step.kind == Step::Kind::Replace && error != std::errc::file_exists ? 1 : 0), true);
            Fail(step.kind == Step::Kind::MakeFolder ? "No se puede crear la carpeta" : "No se puede escribir",
                 step.kind == Step::Kind::MakeFolder ? step.path : step.temporary, error);
        }
    }
    // The temporaries' names must be durable before the commit line, since finishing the change
    // depends on finding them.
    SyncFolders();
    // 3. The commit: from here on the change is finished, by us or by the
    //    next holder of the lock.
    if (auto error = fileSystem_.Append(journal_, TextBytes(datatree::kTreeJournalCommitLine))) {
        Discard(steps_.size(), true);
        Fail("No se puede escribir", journal_, error);
    }
    // 4. The renames and removals.
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        const Step& step = steps_[i];
        std::error_code error;
        switch (step.kind) {
        case Step::Kind::MakeFolder:
            break;
        case Step::Kind::Replace:
            error = fileSystem_.Rename(step.temporary, step.path);
            break;
        case Step::Kind::RemoveFile:
            error = fileSystem_.RemoveFile(step.path);
            break;
        case Step::Kind::RemoveFolder:
            error = fileSystem_.RemoveFolder(step.path);
            // A folder that still holds something is kept, and one already gone is as wanted;
            // neither fails the change.
            if (error == std::errc::directory_not_empty || error == std::errc::no_such_file_or_directory) error = {};
            break;
        }
        if (error) {
            // Step i itself failed, so the steps before it are undone: a failure at step 2 undoes
            // 1, then 0. This must precede Discard, which can remove a new folder only once it is
            // empty.
            Undo(i);
            // The temporaries not renamed yet, the folders made, the journal.
            Discard(steps_.size(), true);
            Fail(step.kind == Step::Kind::Replace          ? "No se puede reemplazar"
                     : step.kind == Step::Kind::RemoveFile ? "No se puede borrar"
                                                           : "No se puede borrar la carpeta",
                 step.path, error);
        }
    }
    // The renames and removals must be durable before the journal goes, as it is the record from
    // which they could be finished.
    SyncFolders();
    // The change is whole; a journal left here is finished (with nothing left
    // to do) and removed by the next holder of the lock.
    if (auto error = fileSystem_.RemoveFile(journal_))
        qCWarning(lcDataTree, "%s: %s; the next change removes it", journal_.c_str(), error.message().c_str());
    fileSystem_.SyncFolder(data);
    // A second Commit then finds nothing to do, and the object can stage another change.
    steps_.clear();
}
