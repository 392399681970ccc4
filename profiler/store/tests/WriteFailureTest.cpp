#include "StoreFixture.h"

#include "FailingFileSystem.h"
#include "StoreError.h"

namespace {

struct Failure {
    const char* what;
    std::errc error;
    unsigned kinds;
};

const Failure kFailures[] = {
    { "full disk", std::errc::no_space_on_device, FailingFileSystem::Writes | FailingFileSystem::Folders },
    { "read-only folder", std::errc::read_only_file_system, FailingFileSystem::All },
    { "refused", std::errc::permission_denied, FailingFileSystem::All },
    { "failing rename", std::errc::io_error, FailingFileSystem::Renames },
};

void PrintTo(const Failure& failure, std::ostream* out) { *out << failure.what; }

class WriteFailure : public StoreFixture, public ::testing::WithParamInterface<Failure> {
protected:
    void Prepare(int modes)
    {
        std::filesystem::remove_all(folder_.Path() / "data");
        for (int i = 0; i < modes; ++i)
            ASSERT_TRUE(Store(office_, "TWAIN: Plano 600", "Plano 600", NewMode("M" + std::to_string(i), i + 1)));
    }

    // Fails each change of the operation in turn: every failure must leave
    // the tree byte for byte as it was and say why; the operation must end
    // by succeeding once no step fails.
    template <typename Operation> void FailEachStep(int existingModes, Operation operation)
    {
        Prepare(existingModes);
        int failures = 0;
        for (int step = 1; step < 100; ++step) {
            SCOPED_TRACE(step);
            const auto before = Snapshot();
            FailingFileSystem fileSystem(step, std::make_error_code(GetParam().error), GetParam().kinds);
            ScopedStoreFileSystemForTesting scoped(fileSystem);
            const std::string error = operation();
            if (!fileSystem.Failed()) {
                EXPECT_EQ(error, "");
                EXPECT_NE(Snapshot(), before);
                break;
            }
            ++failures;
            EXPECT_NE(error.find(std::make_error_code(GetParam().error).message()), std::string::npos) << error;
            ASSERT_EQ(Snapshot(), before);
        }
        // Every operation changes something; not every one renames.
        if (GetParam().kinds == FailingFileSystem::All) {
            EXPECT_GT(failures, 0);
        }
    }

    std::string StoreMode()
    {
        const StoreResult result = Store(office_, "TWAIN: Plano 600", "Plano 600", NewMode("Nuevo", 9));
        return result.Reason();
    }
    std::string DeleteMode(const std::string& name)
    {
        auto scanner = NewPrinter(office_)->FindChild("TWAIN: Plano 600");
        try {
            scanner->RemoveChild(scanner->FindChild(name).get());
        } catch (const StoreError& error) {
            return error.what();
        }
        return {};
    }
};

TEST_P(WriteFailure, FirstModeOfANewPrinter)
{
    FailEachStep(0, [this] { return StoreMode(); });
}

TEST_P(WriteFailure, AnotherModeOfAPair)
{
    FailEachStep(2, [this] { return StoreMode(); });
}

TEST_P(WriteFailure, DeletingTheMiddleMode)
{
    FailEachStep(3, [this] { return DeleteMode("M1"); });
}

TEST_P(WriteFailure, DeletingTheLastMode)
{
    FailEachStep(1, [this] { return DeleteMode("M0"); });
}

INSTANTIATE_TEST_SUITE_P(Kinds, WriteFailure, ::testing::ValuesIn(kFailures), [](const auto& info) {
    std::string name = info.param.what;
    for (char& c : name)
        if (c == ' ' || c == '-') c = '_';
    return name;
});

}
