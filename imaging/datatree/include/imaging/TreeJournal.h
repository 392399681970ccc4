#pragma once
// The journal of one change of the profile data tree. A change stages every
// file it writes under a temporary name beside the file, and lists its steps
// here before it touches anything; once every temporary is on the disk it
// adds the commit line, and only then renames and removes. The next program
// that takes the tree's lock finds the journal of a change cut short: without
// the commit line it removes what the change staged (the tree is as before);
// with it, it makes the renames and removals left (the tree is as after).
// Each step may be made again, so a recovery cut short is finished by the
// next one. The files of the tree keep their formats: only this file is new.
#include "platform/Outcome.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace datatree {

// In the data folder, beside the folders of the tree.
inline constexpr std::string_view kTreeJournalFileName = "profiles.journal";

struct TreeJournalStep {
    enum class Kind {
        MakeFolder,   // `path` is created before the temporaries are written
        Replace,      // `temporary` is renamed over `path`
        RemoveFile,   // `path` goes
        RemoveFolder, // `path` goes when it is empty
    };
    Kind kind = Kind::Replace;
    // Relative to the data folder.
    std::filesystem::path path;
    std::filesystem::path temporary;
};

struct TreeJournal {
    std::vector<TreeJournalStep> steps;
    bool committed = false;
};

std::filesystem::path TreeJournalPath(const std::filesystem::path& dataFolder);

// The journal's text without its commit line; paths relative to the data
// folder. Empty when a path cannot be written in it (a line break, a tab, a
// path that leaves the folder).
std::string WriteTreeJournal(const std::vector<TreeJournalStep>& steps);
inline constexpr std::string_view kTreeJournalCommitLine = "COMMIT\n";

// The steps of the lines that ended; a line cut short by a kill, or that
// names a path outside the data folder, is left out.
TreeJournal ParseTreeJournal(std::string_view text);

enum class TreeJournalState { None, Pending, Committed };
TreeJournalState ReadTreeJournalState(const std::filesystem::path& dataFolder);

// Under the exclusive lock: the change the journal lists is undone (not
// committed) or finished (committed), made durable, and the journal removed.
// Fails with the file and the system's words when a step cannot be made; the
// journal then stays for the next try.
platform::Outcome RecoverTree(const std::filesystem::path& dataFolder);

}
