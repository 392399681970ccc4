// Two profile builders at once, in two processes, each storing and deleting
// its modes 50 times in one pair of one printer: every name keeps its own
// record throughout (the copier reading meanwhile) and at the end.
#include "CopierReading.h"
#include "writer/ConcurrentTree.h"

#include "StoreFixture.h"
#include "TreeWriteLock.h"

#include "imaging/DataFolderReaders.h"
#include "imaging/ProfileTreeLock.h"
#include "imaging/ScannerFileName.h"

#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <future>
#include <thread>

extern char** environ;

namespace {

using namespace concurrent_tree;

pid_t StartWriter(const std::string& id, int count)
{
    const std::string program = COPIVA_STORE_WRITER;
    const std::string modes = std::to_string(count);
    char* arguments[] = { const_cast<char*>(program.c_str()), const_cast<char*>(id.c_str()),
                          const_cast<char*>(modes.c_str()), nullptr };
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, arguments, environ) != 0) return -1;
    return pid;
}

using ConcurrentWriters = StoreFixture;

}

TEST_F(ConcurrentWriters, TwoBuildersStoringAndDeletingKeepEveryNameWithItsRecord)
{
    constexpr int kModes = 50;
    const pid_t first = StartWriter("A", kModes);
    const pid_t second = StartWriter("B", kModes);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    std::vector<std::string> wrong;
    int readings = 0;
    int status[2] = { -1, -1 };
    bool running[2] = { true, true };
    while (running[0] || running[1]) {
        const Reading reading = ReadAsTheCopier();
        wrong.insert(wrong.end(), reading.wrong.begin(), reading.wrong.end());
        ++readings;
        for (int w = 0; w < 2; ++w)
            if (running[w] && waitpid(w == 0 ? first : second, &status[w], WNOHANG) != 0) running[w] = false;
        std::this_thread::yield();
    }
    for (int w = 0; w < 2; ++w) {
        EXPECT_TRUE(WIFEXITED(status[w]) && WEXITSTATUS(status[w]) == 0) << "writer " << w << " failed";
    }
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong readings of " << readings << ", first: " << wrong.front();
    // Each writer's last mode is left, with its record, and nothing else.
    const Reading last = ReadAsTheCopier();
    EXPECT_TRUE(last.wrong.empty()) << last.wrong.front();
    std::vector<std::string> names = last.names;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "A49", "B49" }));
    const auto stem = Root() / "Oficin" / "Plano ";
    EXPECT_EQ(std::filesystem::file_size(stem.string() + ".dat"), 2u * datatree::kProfileRecordSize);
    // One printer folder: the second builder found the first one's folder.
    std::size_t folders = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Root())) folders += entry.is_directory();
    EXPECT_EQ(folders, 1u);
}

// A builder that finds the tree kept by another one waits, then says so.
TEST_F(ConcurrentWriters, AStoreThatFindsTheTreeKeptSaysAnotherOneIsStoring)
{
    ASSERT_TRUE(Store(office_, "TWAIN: Plano 600", "Plano 600", NewMode("Uno", 1)));
    const auto before = Snapshot();
    std::promise<void> held;
    std::promise<void> release;
    std::thread other([&] {
        auto lock
            = datatree::ProfileTreeLock::Take(datatree::ProfileTreeLock::Kind::Exclusive, std::chrono::seconds(30));
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    const StoreResult result = Store(office_, "TWAIN: Plano 600", "Plano 600", NewMode("Dos", 2));
    release.set_value();
    other.join();
    EXPECT_FALSE(result);
    EXPECT_EQ(result.Reason(),
              "Otro programa está guardando o borrando perfiles en este momento. Espere a que "
              "termine e inténtelo de nuevo.");
    EXPECT_EQ(Snapshot(), before);
    // Once the other one is done, the same change is made.
    EXPECT_TRUE(Store(office_, "TWAIN: Plano 600", "Plano 600", NewMode("Dos", 2)));
}
