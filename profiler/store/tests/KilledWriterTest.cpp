// A profile builder killed (SIGKILL) at a random moment of its stores and
// deletes, over many rounds with fixed seeds: after each kill the copier
// reads every name with its own record, the next store is accepted, and no
// temporary or journal of the killed change is left in the tree.
#include "CopierReading.h"

#include "StoreFixture.h"

#include "imaging/TreeJournal.h"
#include "testsupport/ChildProcess.h"

#include <random>

namespace {

using namespace concurrent_tree;

class KilledWriter : public StoreFixture {
protected:
    // The writer started on the tree and killed after `life`.
    void KillWriterAfter(const std::string& id, std::chrono::milliseconds life)
    {
        RunProgram({ COPIVA_STORE_WRITER, id, "100000" }, { "COPIVA_PROGRAM_DIR=" + folder_.Path().string() },
                   folder_.Path(), life);
    }

    // What a killed change could leave: its temporaries and the journal.
    std::vector<std::string> Leftovers() const
    {
        std::vector<std::string> found;
        for (const auto& [name, bytes] : Snapshot()) {
            const std::string extension = std::filesystem::path(name).extension().string();
            if (extension == ".new" || extension == ".nmd" || extension == ".ndm"
                || name == std::string(datatree::kTreeJournalFileName))
                found.push_back(name);
        }
        return found;
    }

    StoreResult StoreNext(const std::string& name) { return StoreMode(name, *handle_); }

    // Every mode of the pair deleted, through the store, so that the next
    // round starts with room for its modes.
    void DeleteEveryMode()
    {
        ProfileStore store;
        CProfileDatabase database(store);
        auto printer = database.FindPrinter(PrinterInfo(kPrinter, kDriver, kPort));
        auto scanner = printer ? printer->FindChild(kScanner) : nullptr;
        if (!scanner) return;
        CNodeList modes;
        scanner->GetChildren(modes);
        for (const auto& mode : modes) scanner->RemoveChild(mode.get());
    }
};

struct Damage {
    int wrongReadings = 0;
    int refusedStores = 0;
    int leftovers = 0;
    std::string first;
};

}

TEST_F(KilledWriter, EveryKillLeavesWholePairsAndNoLeftovers)
{
    constexpr int kRounds = 80;
    Damage damage;
    for (const unsigned seed : { 7u, 1234u }) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> life(1, 40);
        for (int round = 0; round < kRounds; ++round) {
            const std::string id = "S" + std::to_string(seed) + "R" + std::to_string(round) + "_";
            KillWriterAfter(id, std::chrono::milliseconds(life(random)));
            // The copier first, as it may open before the builder starts again.
            const Reading reading = ReadAsTheCopier();
            if (!reading.wrong.empty()) {
                ++damage.wrongReadings;
                if (damage.first.empty()) damage.first = id + " read: " + reading.wrong.front();
            }
            const StoreResult next = StoreNext(id + "next");
            if (!next) {
                ++damage.refusedStores;
                if (damage.first.empty()) damage.first = id + " next store: " + next.Reason();
            }
            const Reading after = ReadAsTheCopier();
            if (!after.wrong.empty()
                || (next && std::find(after.names.begin(), after.names.end(), id + "next") == after.names.end())) {
                ++damage.wrongReadings;
                if (damage.first.empty())
                    damage.first = id + " after the next store: "
                        + (after.wrong.empty() ? std::string("its mode is not listed") : after.wrong.front());
            }
            if (const auto left = Leftovers(); !left.empty()) {
                ++damage.leftovers;
                if (damage.first.empty()) damage.first = id + " left " + left.front();
            }
            DeleteEveryMode();
        }
    }
    EXPECT_EQ(damage.wrongReadings, 0) << damage.first;
    EXPECT_EQ(damage.refusedStores, 0) << damage.first;
    EXPECT_EQ(damage.leftovers, 0) << damage.first;
}
