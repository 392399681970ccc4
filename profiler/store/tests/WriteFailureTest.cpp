#include "StoreFixture.h"

#include "FailingFileSystem.h"
#include "TreeWriteLock.h"

#include "imaging/TreeJournal.h"
#include "StoreError.h"

namespace {

struct Failure {
    const char* what;
    std::errc error;
    // A mask of FailingFileSystem kinds. Changes of other kinds are neither counted nor made to
    // fail.
    unsigned kinds;
    // What the person is told to do.
    const char* advice;
};

// A full disk stops only what needs room, so that row selects writes and new folders and lets
// renames and removals pass.
const Failure kFailures[] = {
    { "full disk", std::errc::no_space_on_device, FailingFileSystem::Writes | FailingFileSystem::Folders,
      "el disco está lleno. Libere espacio en el disco e inténtelo de nuevo." },
    { "read-only folder", std::errc::read_only_file_system, FailingFileSystem::All,
      "la carpeta de los perfiles es de solo lectura o no tiene permiso para cambiarla." },
    { "refused", std::errc::permission_denied, FailingFileSystem::All,
      "la carpeta de los perfiles es de solo lectura o no tiene permiso para cambiarla." },
    { "failing rename", std::errc::io_error, FailingFileSystem::Renames, "Compruebe el disco e inténtelo de nuevo." },
};

// The text and the details of a failed change.
struct Said {
    std::string text, details;
};

// GoogleTest finds this by argument lookup and prints the name in its messages instead of the
// bytes of the struct.
void PrintTo(const Failure& failure, std::ostream* out) { *out << failure.what; }

class WriteFailure : public StoreFixture, public ::testing::WithParamInterface<Failure> {
protected:
    // Runs before the failing file system is put in place, so these modes, M0 upwards, are stored
    // undisturbed.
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
            const Said said = operation();
            if (!fileSystem.Failed()) {
                EXPECT_EQ(said.text, "");
                EXPECT_NE(Snapshot(), before);
                break;
            }
            if (said.text.empty()) {
                // Only the journal's removal failed, after the change was
                // whole: it is done, and the next holder of the lock removes
                // the journal.
                EXPECT_TRUE(std::filesystem::exists(folder_.Path() / "data" / datatree::kTreeJournalFileName));
                {
                    const auto lock = LockTreeForChange();
                }
                EXPECT_FALSE(std::filesystem::exists(folder_.Path() / "data" / datatree::kTreeJournalFileName));
                EXPECT_NE(Snapshot(), before);
                break;
            }
            ++failures;
            // The text says in Spanish what failed and what to do; the
            // system's words and the path are the details.
            EXPECT_EQ(said.text.rfind("No se han podido escribir los archivos de los perfiles", 0), 0u) << said.text;
            EXPECT_NE(said.text.find(GetParam().advice), std::string::npos) << said.text;
            const std::string system = std::make_error_code(GetParam().error).message();
            EXPECT_EQ(said.text.find(system), std::string::npos) << said.text;
            EXPECT_EQ(said.text.find(folder_.Path().string()), std::string::npos) << said.text;
            EXPECT_NE(said.details.find(system), std::string::npos) << said.details;
            EXPECT_NE(said.details.find(folder_.Path().string()), std::string::npos) << said.details;
            ASSERT_EQ(Snapshot(), before);
        }
        // Every operation changes something; not every one renames.
        if (GetParam().kinds == FailingFileSystem::All) {
            EXPECT_GT(failures, 0);
        }
    }

    Said StoreMode()
    {
        const StoreResult result = Store(office_, "TWAIN: Plano 600", "Plano 600", NewMode("Nuevo", 9));
        return { result.Reason(), result.Details() };
    }
    // RemoveChild reports a failure by throwing, which is turned into the same form StoreMode
    // returns. The scanner and the named mode must already be stored, as neither lookup is
    // checked.
    Said DeleteMode(const std::string& name)
    {
        auto scanner = NewPrinter(office_)->FindChild("TWAIN: Plano 600");
        try {
            scanner->RemoveChild(scanner->FindChild(name).get());
        } catch (const StoreError& error) {
            return { error.what(), error.Details() };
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
    // Of M0, M1 and M2, this one has a neighbour on either side.
    FailEachStep(3, [this] { return DeleteMode("M1"); });
}

TEST_P(WriteFailure, DeletingTheLastMode)
{
    // M0 is the only mode, so the deletion leaves the scanner with none.
    FailEachStep(1, [this] { return DeleteMode("M0"); });
}

// GoogleTest does not accept spaces or hyphens in the names of parameterized tests, so "read-only
// folder" becomes "read_only_folder".
INSTANTIATE_TEST_SUITE_P(Kinds, WriteFailure, ::testing::ValuesIn(kFailures), [](const auto& info) {
    std::string name = info.param.what;
    for (char& c : name)
        if (c == ' ' || c == '-') c = '_';
    return name;
});

}
