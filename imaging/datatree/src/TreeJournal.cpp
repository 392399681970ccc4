/*
 * Writes a change's step list as text, parses it back, and brings an interrupted change to one of
 * its two ends. RecoverTree reads the journal, hands its steps to RollForward when the commit line
 * was found and to RollBack otherwise, syncs the folders touched, and only then unlinks the
 * journal. Steps already made count as success, so the same journal can be replayed from the start
 * after any interruption. No state is held in memory between calls; everything rests on the files,
 * and callers of RecoverTree must hold the exclusive tree lock.
 */
#include "imaging/TreeJournal.h"

#include "platform/DurableWrites.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace datatree {

namespace {

// ParseTreeJournal compares the whole first line with this. A file that starts otherwise yields no
// steps and no commit, so RecoverTree undoes nothing and just removes it.
constexpr std::string_view kHeader = "COPIVA-TREE-JOURNAL 1";

using platform::Outcome;

// The letters are the on-disk format and must match the switch in ParseTreeJournal. The final '?'
// is no known mark there, so a line carrying it would be skipped on reading.
char KindMark(TreeJournalStep::Kind kind)
{
    switch (kind) {
    case TreeJournalStep::Kind::MakeFolder:
        return 'F';
    case TreeJournalStep::Kind::Replace:
        return 'W';
    case TreeJournalStep::Kind::RemoveFile:
        return 'D';
    case TreeJournalStep::Kind::RemoveFolder:
        return 'R';
    }
    return '?';
}

// A path below the data folder: relative, without "..", and fit for a line.
bool Writable(const std::filesystem::path& path)
{
    // Tab separates the fields and a line break ends a step, so a path holding either would be
    // read back as something else. The check runs both when writing and when parsing, which keeps
    // recovery from renaming or removing through an absolute path or one with a ".." part.
    const std::string text = path.generic_string();
    if (text.empty() || path.is_absolute() || text.find_first_of("\t\n\r") != std::string::npos) return false;
    for (const auto& part : path)
        if (part == "..") return false;
    return true;
}

Outcome Failure(std::string_view action, const std::filesystem::path& path, int error)
{
    return Outcome::Failed(std::string(action) + " " + path.string() + ": " + std::generic_category().message(error));
}

Outcome Synced(const std::filesystem::path& folder)
{
    if (const std::error_code error = platform::SyncFolder(folder)) return Failure("fsync", folder, error.value());
    return Outcome::Done();
}

bool Exists(const std::filesystem::path& path)
{
    // lstat looks at the entry itself, so a symbolic link counts as present even when its target
    // is gone.
    struct stat status { };
    return ::lstat(path.c_str(), &status) == 0;
}

// Undoes what a change staged: its temporaries, then the folders it made.
Outcome RollBack(const std::filesystem::path& data, const TreeJournal& journal)
{
    // Temporaries go first because a folder the change made can only be removed once it is empty.
    // ENOENT is accepted: the change may have stopped before writing this temporary, or an earlier
    // recovery removed it.
    for (const TreeJournalStep& step : journal.steps) {
        if (step.kind != TreeJournalStep::Kind::Replace) continue;
        const auto temporary = data / step.temporary;
        if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) return Failure("unlink", temporary, errno);
    }
    // Walked backwards so that a folder listed after its parent is removed before it. With steps F
    // a, F a/b, the order is a/b, then a.
    for (auto step = journal.steps.rbegin(); step != journal.steps.rend(); ++step) {
        if (step->kind != TreeJournalStep::Kind::MakeFolder) continue;
        const auto folder = data / step->path;
        // A folder that still has entries stays, for instance one that was there before the change
        // and holds other files. POSIX lets rmdir report that as ENOTEMPTY or EEXIST.
        if (::rmdir(folder.c_str()) != 0 && errno != ENOENT && errno != ENOTEMPTY && errno != EEXIST)
            return Failure("rmdir", folder, errno);
    }
    return Outcome::Done();
}

// Makes the renames and removals a committed change had left.
Outcome RollForward(const std::filesystem::path& data, const TreeJournal& journal)
{
    // Steps run in journal order, so a RemoveFolder takes effect only if the steps emptying that
    // folder are listed before it.
    for (const TreeJournalStep& step : journal.steps) {
        const auto path = data / step.path;
        switch (step.kind) {
        // Folders are created before the temporaries are written, hence before the commit line;
        // nothing is left to do here.
        case TreeJournalStep::Kind::MakeFolder:
            break;
        case TreeJournalStep::Kind::Replace: {
            // Gone when it was renamed already.
            const auto temporary = data / step.temporary;
            if (Exists(temporary) && ::rename(temporary.c_str(), path.c_str()) != 0)
                return Failure("rename", temporary, errno);
            break;
        }
        case TreeJournalStep::Kind::RemoveFile:
            if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Failure("unlink", path, errno);
            break;
        case TreeJournalStep::Kind::RemoveFolder:
            if (::rmdir(path.c_str()) != 0 && errno != ENOENT && errno != ENOTEMPTY && errno != EEXIST)
                return Failure("rmdir", path, errno);
            break;
        }
    }
    return Outcome::Done();
}

}

std::filesystem::path TreeJournalPath(const std::filesystem::path& dataFolder)
{
    return dataFolder / kTreeJournalFileName;
}

std::string WriteTreeJournal(const std::vector<TreeJournalStep>& steps)
{
    std::string text = std::string(kHeader) + "\n";
    for (const TreeJournalStep& step : steps) {
        // One unfit path voids the whole text, since a journal lacking a step could not undo or
        // finish the change. Callers must treat the empty result as a refusal.
        if (!Writable(step.path)) return {};
        text += KindMark(step.kind);
        text += '\t';
        text += step.path.generic_string();
        if (step.kind == TreeJournalStep::Kind::Replace) {
            if (!Writable(step.temporary)) return {};
            text += '\t';
            text += step.temporary.generic_string();
        }
        text += '\n';
    }
    return text;
}

TreeJournal ParseTreeJournal(std::string_view text)
{
    TreeJournal journal;
    bool headed = false;
    std::size_t start = 0;
    // Only text up to a line break is taken, so an unfinished last line never becomes a step or a
    // commit.
    for (std::size_t end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1) {
        const std::string_view line = text.substr(start, end - start);
        if (!headed) {
            if (line != kHeader) return journal;
            headed = true;
            continue;
        }
        // The constant includes its line break, which the split has already taken off; the
        // comparison is with "COMMIT" alone. Lines after it are ignored.
        if (line == kTreeJournalCommitLine.substr(0, kTreeJournalCommitLine.size() - 1)) {
            journal.committed = true;
            break;
        }
        // The shortest step is a mark, a tab and one path character, such as "D\tx".
        if (line.size() < 3 || line[1] != '\t') continue;
        TreeJournalStep step;
        std::string_view rest = line.substr(2);
        switch (line[0]) {
        case 'F':
            step.kind = TreeJournalStep::Kind::MakeFolder;
            break;
        case 'W':
            step.kind = TreeJournalStep::Kind::Replace;
            break;
        case 'D':
            step.kind = TreeJournalStep::Kind::RemoveFile;
            break;
        case 'R':
            step.kind = TreeJournalStep::Kind::RemoveFolder;
            break;
        default:
            continue;
        }
        if (step.kind == TreeJournalStep::Kind::Replace) {
            const std::size_t tab = rest.find('\t');
            if (tab == std::string_view::npos) continue;
            step.temporary = std::filesystem::path(std::string(rest.substr(tab + 1)));
            rest = rest.substr(0, tab);
            if (!Writable(step.temporary)) continue;
        }
        step.path = std::filesystem::path(std::string(rest));
        if (!Writable(step.path)) continue;
        journal.steps.push_back(std::move(step));
    }
    return journal;
}

TreeJournalState ReadTreeJournalState(const std::filesystem::path& dataFolder)
{
    std::ifstream in(TreeJournalPath(dataFolder), std::ios::binary);
    if (!in) return TreeJournalState::None;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Pending covers every file that opens but has no commit line, including an empty one.
    return ParseTreeJournal(text).committed ? TreeJournalState::Committed : TreeJournalState::Pending;
}

Outcome RecoverTree(const std::filesystem::path& dataFolder)
{
    const auto journalPath = TreeJournalPath(dataFolder);
    std::ifstream in(journalPath, std::ios::binary);
    if (!in) {
        // No journal means no change was cut short, the usual case, and counts as success.
        if (errno == ENOENT || !Exists(journalPath)) return Outcome::Done();
        return Failure("open", journalPath, errno);
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const TreeJournal journal = ParseTreeJournal(text);
    if (Outcome done = journal.committed ? RollForward(dataFolder, journal) : RollBack(dataFolder, journal); !done)
        return done;
    // A rename or removal is durable once the folder holding the entry is synced. The set syncs
    // each parent once, however many steps share it.
    std::set<std::filesystem::path> folders { dataFolder };
    for (const TreeJournalStep& step : journal.steps) folders.insert((dataFolder / step.path).parent_path());
    for (const auto& folder : folders)
        if (Exists(folder))
            if (Outcome synced = Synced(folder); !synced) return synced;
    // The journal goes last: if it vanished before the folder syncs, a power loss could drop some
    // renames with nothing left to tell which. The sync after it makes the removal itself durable.
    if (::unlink(journalPath.c_str()) != 0 && errno != ENOENT) return Failure("unlink", journalPath, errno);
    return Synced(dataFolder);
}

}
