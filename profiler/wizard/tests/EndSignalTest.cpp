// SIGTERM reaching velkar32 in the middle of a change of the tree, as the
// program's main meets it: the change is finished first, whole, and the
// sheet then ends.
#include "WizardFixture.h"

#include "DeleteModePage.h"
#include "ModePages.h"
#include "WizardEndSignals.h"

#include "imaging/TreeJournal.h"

#include <QCoreApplication>
#include <QTimer>

#include <csignal>

namespace {

// The disk, with SIGTERM sent to this process at the first rename of a
// change: after its commit, with part of its files still to replace.
class SignallingFileSystem : public DiskFileSystem {
public:
    std::error_code Rename(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        if (!sent_) {
            sent_ = true;
            ::kill(::getpid(), SIGTERM);
        }
        return DiskFileSystem::Rename(from, to);
    }
    bool Sent() const { return sent_; }

private:
    bool sent_ = false;
};

class EndSignal : public WizardFixture {
protected:
    // Runs the sheet as the program does, pressing Next once it shows, with
    // the program's end signals; false when the sheet did not end by itself.
    bool RunSheetPressingNext(SignallingFileSystem& fileSystem, const std::function<void()>& choose = {})
    {
        const WizardEndSignals endSignals(*app_);
        bool guarded = false;
        QTimer::singleShot(0, [&] {
            // The page shown again by the sheet's own showing.
            if (choose) choose();
            ScopedStoreFileSystemForTesting scoped(fileSystem);
            Next();
        });
        // A bounded wait: the end must come from the signal.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            guarded = true;
            sheet_->reject();
        });
        guard.start(30000);
        app_->RunSheet();
        // The end asked every event loop to stop, a later one's too: the
        // application's own loop clears that when it ends.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        return !guarded;
    }

    bool JournalLeft() const
    {
        return std::filesystem::exists(folder_.Path() / "data" / datatree::kTreeJournalFileName);
    }
};

}

TEST_F(EndSignal, ASigtermDuringTheStoreEndsTheProgramWithTheModeWhole)
{
    ToPrintChart("Normal");
    Next();
    PrintPaper("Normal");
    LayOnBed(0);
    Next();
    LayOnBed(1);
    SignallingFileSystem fileSystem;
    EXPECT_TRUE(RunSheetPressingNext(fileSystem));
    EXPECT_TRUE(fileSystem.Sent());
    EXPECT_FALSE(JournalLeft());
    // The mode as the copier reads it: its name and its record.
    EXPECT_EQ(CopierModes(), std::vector<std::string> { "Normal" });
    EXPECT_TRUE(CopierRecord(0).has_value());
}

TEST_F(EndSignal, ASigtermDuringADeletionEndsTheProgramWithTheModeGone)
{
    AddMode("Normal");
    PageOf<CFinishPage>()->ContinueChoice()->click();
    Next();
    AddMode("Mate");
    PageOf<CFinishPage>()->ContinueChoice()->click();
    Next();
    const auto mate = CopierRecord(1);
    ASSERT_TRUE(mate.has_value());
    ChooseDelete();
    Next();
    CModeTree* tree = PageOf<CDeleteModePage>()->Tree();
    SignallingFileSystem fileSystem;
    EXPECT_TRUE(RunSheetPressingNext(fileSystem, [tree] {
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        tree->setCurrentItem(tree->topLevelItem(0)->child(0)->child(0));
    }));
    EXPECT_TRUE(fileSystem.Sent());
    EXPECT_FALSE(JournalLeft());
    EXPECT_EQ(CopierModes(), std::vector<std::string> { "Mate" });
    EXPECT_EQ(CopierRecord(0), mate);
}
