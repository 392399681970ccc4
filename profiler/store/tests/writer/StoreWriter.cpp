// One profile builder storing and deleting modes over and over, for the test
// of two writers at once: stores mode <id><i>, then deletes <id><i-1>.
// Arguments: the writer's id and the number of modes. The program folder is
// $COPIVA_PROGRAM_DIR. Exits 1 with the reason when a change fails.
#include "ConcurrentTree.h"

#include "ChartFixtures.h"
#include "ProfileDatabase.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace concurrent_tree;

// Another writer's change may keep the tree longer than a change waits:
// the person would press Next again.
template <typename Change> bool Retrying(Change change, std::string& reason)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        const StoreResult result = change();
        if (result) return true;
        reason = result.Reason() + " (" + result.Details() + ")";
        if (reason.find("Otro programa") == std::string::npos) return false;
    }
    return false;
}

StoreResult Store(const std::string& name)
{
    ScannerHandle handle(std::make_unique<FunctionScanner>(8, 8, IntPair(120), [](int, std::vector<Rgb>&) {}));
    return StoreMode(name, handle);
}

StoreResult Delete(const std::string& name)
{
    ProfileStore store;
    CProfileDatabase database(store);
    try {
        auto printer = database.FindPrinter(PrinterInfo(kPrinter, kDriver, kPort));
        auto scanner = printer ? printer->FindChild(kScanner) : nullptr;
        auto mode = scanner ? scanner->FindChild(name) : nullptr;
        if (!mode) return StoreResult::Failed("the mode " + name + " is not listed");
        scanner->RemoveChild(mode.get());
        return StoreResult::Done();
    } catch (const StoreError& error) {
        return StoreResult::Failed(error);
    }
}

}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s id count\n", argv[0]);
        return 2;
    }
    const std::string id = argv[1];
    const int count = std::atoi(argv[2]);
    std::string reason;
    for (int i = 0; i < count; ++i) {
        const std::string name = id + std::to_string(i);
        if (!Retrying([&] { return Store(name); }, reason)) {
            std::fprintf(stderr, "writer %s: storing %s: %s\n", id.c_str(), name.c_str(), reason.c_str());
            return 1;
        }
        if (i > 0 && !Retrying([&] { return Delete(id + std::to_string(i - 1)); }, reason)) {
            std::fprintf(stderr, "writer %s: deleting %s%d: %s\n", id.c_str(), id.c_str(), i - 1, reason.c_str());
            return 1;
        }
    }
    return 0;
}
