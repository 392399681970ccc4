// The journal of a change of the profile tree: what a kill leaves of it is
// read safely, and the next holder of the lock undoes a change that was not
// committed and finishes one that was.
#include "imaging/TreeJournal.h"

#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

using datatree::TreeJournalStep;
using Kind = TreeJournalStep::Kind;

// Covers three of the four step kinds, RemoveFolder being absent. The spaces in "Plano .dat" check
// that only tabs split the fields.
const std::vector<TreeJournalStep> kSteps = {
    { Kind::MakeFolder, "profiles/Oficin", {} },
    { Kind::Replace, "profiles/Oficin/Plano .dat", "profiles/Oficin/Plano .new" },
    { Kind::Replace, "profiles/Oficin/Plano .mod", "profiles/Oficin/Plano .nmd" },
    { Kind::RemoveFile, "profiles/Oficin/Viejo.dat", {} },
};

// A file that cannot be opened reads as an empty string, so a missing file fails the comparisons
// with real contents below.
std::string Text(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Creates the parent folders first, so the tests can write into an empty temporary folder in any
// order.
void Write(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

}

TEST(TreeJournal, WhatAKillLeftIsReadLineByLine)
{
    const std::string whole = datatree::WriteTreeJournal(kSteps);
    ASSERT_FALSE(whole.empty());
    const std::string committed = whole + std::string(datatree::kTreeJournalCommitLine);
    struct Case {
        const char* what;
        std::string text;
        std::size_t steps;
        bool committed;
    };
    // Each text is a state a kill or a foreign file could leave. Dropping 3 characters from the
    // commit line leaves "COMM" without a line break, so the four steps stand but uncommitted.
    // Dropping 5 from the uncommitted text cuts ".dat" and the line break off the last step,
    // leaving three. In the foreign file the wrong first line stops the reading, so its D and
    // COMMIT lines count for nothing.
    const Case cases[] = {
        { "committed", committed, 4, true },
        { "not committed", whole, 4, false },
        { "commit line cut short", committed.substr(0, committed.size() - 3), 4, false },
        // A path cut short could name another file: its line is left out.
        { "last step cut short", whole.substr(0, whole.size() - 5), 3, false },
        { "header cut short", whole.substr(0, 6), 0, false },
        { "empty", "", 0, false },
        { "another file", "not a journal\nD\tprofiles/x\nCOMMIT\n", 0, false },
        { "paths that leave the folder", whole + "D\t../outside\nD\t/etc/passwd\nCOMMIT\n", 4, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto journal = datatree::ParseTreeJournal(c.text);
        EXPECT_EQ(journal.steps.size(), c.steps);
        EXPECT_EQ(journal.committed, c.committed);
    }
    // Round trip: kind, path and temporary must survive writing and parsing. Steps without a
    // temporary come back with an empty one.
    const auto read = datatree::ParseTreeJournal(committed);
    ASSERT_EQ(read.steps.size(), kSteps.size());
    for (std::size_t i = 0; i < kSteps.size(); ++i) {
        EXPECT_EQ(read.steps[i].kind, kSteps[i].kind);
        EXPECT_EQ(read.steps[i].path, kSteps[i].path);
        EXPECT_EQ(read.steps[i].temporary, kSteps[i].temporary);
    }
    // A line break or a ".." part in a path makes the writer give no text at all.
    EXPECT_EQ(datatree::WriteTreeJournal({ { Kind::RemoveFile, "a\nb", {} } }), "");
    EXPECT_EQ(datatree::WriteTreeJournal({ { Kind::RemoveFile, "../a", {} } }), "");
}

// Killed after the temporaries: undone without the commit line, finished with
// it; a recovery made twice (killed during the first) ends the same.
TEST(TreeJournal, RecoveryUndoesOrFinishesTheChange)
{
    for (const bool committed : { false, true }) {
        SCOPED_TRACE(committed ? "committed" : "not committed");
        TempFolder data;
        // The folder is listed as MakeFolder yet also holds the old files. Undoing therefore meets
        // a folder that is not empty and must leave it in place without failing.
        const auto pair = data.Path() / "profiles" / "Oficin";
        Write(pair / "Plano .dat", "old records");
        Write(pair / "Plano .mod", "old names");
        Write(pair / "Viejo.dat", "old pair");
        Write(pair / "Plano .new", "new records");
        Write(pair / "Plano .nmd", "new names");
        std::string journal = datatree::WriteTreeJournal(kSteps);
        if (committed) journal += datatree::kTreeJournalCommitLine;
        Write(datatree::TreeJournalPath(data.Path()), journal);
        EXPECT_EQ(datatree::ReadTreeJournalState(data.Path()),
                  committed ? datatree::TreeJournalState::Committed : datatree::TreeJournalState::Pending);
        // Leaves one Replace done and one open: the first temporary is gone, so recovery has to
        // pass over it and still rename "Plano .nmd".
        if (committed) {
            // The first recovery was killed after its first rename.
            std::filesystem::rename(pair / "Plano .new", pair / "Plano .dat");
        }
        ASSERT_TRUE(datatree::RecoverTree(data.Path()));
        // The journal must be gone after either outcome, otherwise the next holder of the lock
        // would replay it.
        EXPECT_EQ(datatree::ReadTreeJournalState(data.Path()), datatree::TreeJournalState::None);
        EXPECT_FALSE(std::filesystem::exists(pair / "Plano .new"));
        EXPECT_FALSE(std::filesystem::exists(pair / "Plano .nmd"));
        EXPECT_EQ(Text(pair / "Plano .dat"), committed ? "new records" : "old records");
        EXPECT_EQ(Text(pair / "Plano .mod"), committed ? "new names" : "old names");
        // The removal belongs to the change, so the file disappears only when the change was
        // committed.
        EXPECT_EQ(std::filesystem::exists(pair / "Viejo.dat"), !committed);
        // With the journal removed, a second call takes the early way out and must still report
        // success.
        ASSERT_TRUE(datatree::RecoverTree(data.Path())) << "nothing left to do";
    }
}
