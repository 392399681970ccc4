// The copier over scanners that send nothing, stop answering, or put the
// program's end signals back to their default: each case is told (or is the
// user's own silent cancel), leaves no temporary file, and the program still
// ends with its settings saved. Each runs in a process of its own, whose
// SANE is SANE's test device or a backend of the tests' own that stops
// answering in the middle of a scan.

#include "CPreviewWnd.h"
#include "CTovrinApp.h"
#include "CTovrinDoc.h"
#include "CTovrinView.h"
#include "CopyTreeInBuild.h"
#include "platform/EndSignals.h"

#include "ScannerKind.h"
#include "TwainSources.h"

#include "CopyErrorBox.h"
#include "imaging/CopySettings.h"
#include "imaging/PrintAbortDialog.h"
#include "imaging/PrintJob.h"
#include "platform/IniFile.h"
#include "platform/Profile.h"
#include "scanner/ScannerHandle.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TestPictures.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The name the tests' hanging backend answers to. The tests over SANE's test device look theirs up
// with TwainSourceContaining instead.
constexpr const char* kSilentScanner = "Copiva Silent Flatbed";

// Set-up for the child process that loads the hanging backend. The dynamic loader reads
// LD_LIBRARY_PATH when a process starts, so it has to be in the child's environment from the
// outset; setting it later would not find the backend.
scanner_kind::SaneSetUp HangingScanner(std::vector<std::string> environment)
{
    environment.push_back("LD_LIBRARY_PATH=" COPIVA_TEST_SANE_BACKENDS);
    return { "hangtest\n", std::move(environment) };
}

// Tells whether the backend has logged that it now waits. The log is read afresh at every call,
// and an unset variable or a file not there yet gives false. Once true it stays true, so callers
// keep a flag of their own to act once.
bool BackendWaits()
{
    const char* log = std::getenv("COPIVA_HANG_LOG");
    if (!log) return false;
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    return text.str().find("waits") != std::string::npos;
}

// Records what the error boxes would say instead of showing them, runs the copier to its end and
// checks what it left on the disk. The hooks and the abort flag are shared by the whole process,
// so TearDown puts them back.
class ScannerHang : public ::testing::Test {
protected:
    ScannerHang() : runtimeEnv_("XDG_RUNTIME_DIR", nullptr) { }

    void SetUp() override
    {
        if (const std::string missing = tree_.LayOut(); !missing.empty()) GTEST_SKIP() << missing;
        previousBox_ = SetCopyErrorBoxHookForTesting([this](QWidget*, const std::string& reason) { Told(reason); });
        previousPreviewBox_
            = CPreviewWnd::SetErrorBoxHookForTesting([this](QWidget*, const std::string& reason) { Told(reason); });
    }

    void TearDown() override
    {
        SetCopyErrorBoxHookForTesting(previousBox_);
        CPreviewWnd::SetErrorBoxHookForTesting(previousPreviewBox_);
        // RunTheCopier leaves this hook set when it returns, after its EndSignals is gone.
        SetScanStartedHook(nullptr);
        PrintJob::ClearAbortFlag();
    }

    void Told(const std::string& reason)
    {
        // The lock lets a reason arrive on another thread than the one that reads the list.
        const std::lock_guard lock(mutex_);
        told_.push_back(reason);
    }
    // Answers a copy made under the lock, so a caller can loop over it while Told adds to the
    // list.
    std::vector<std::string> TheBoxes()
    {
        const std::lock_guard lock(mutex_);
        return told_;
    }

    // The program as its main runs it, a copy (of three unless told) or a
    // preview started on `scanner`;
    // `step` is asked every 20 ms while it runs, and ends the program by
    // answering true. Answers ExitInstance's code.
    enum class Job { Copy, Preview };
    int RunTheCopier(const std::string& scanner, const std::function<bool(CTovrinApp&)>& step, int copies = 3,
                     Job job = Job::Copy)
    {
        CTovrinApp app;
        // -1 keeps a start that failed apart from the 0 the tests expect of a normal end.
        if (!app.InitInstance()) return -1;
        // Declared after app, so it is destroyed first and its signal cannot reach a dead app.
        EndSignals endSignals;
        QObject::connect(&endSignals, &EndSignals::endRequested, [&app] { app.RequestEnd(); });
        // A backend may put SIGTERM back to its default when it starts a scan. Rearming at each
        // scan's start keeps the signal coming to EndSignals; without it SIGTERM would kill the
        // process with nothing saved.
        SetScanStartedHook(&EndSignals::Rearm);
        app.View()->ScanArea().Load(scanner, scanner);
        GetCopySettings()->CopyNumber = static_cast<std::int16_t>(copies);
        // Set after InitInstance has loaded the settings, as a mark: ExpectSavedAndClean looks for
        // this 21 in the profile to see that the save ran on the way out.
        GetCopySettings()->Brightness = 21;
        if (job == Job::Copy)
            app.View()->OnStart();
        else
            app.View()->OnPreview();
        // OnStart and OnPreview return while their job still runs. The ticks come from the same
        // event loop that serves the windows, so a step may read widgets and click buttons
        // directly.
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            // A step may be asked again between its first true and the end of exec, so it must
            // bear being called once more.
            if (step(app)) app.RequestEnd();
        });
        ticks.start(20);
        QApplication::exec();
        return app.ExitInstance();
    }

    // Call after RunTheCopier has returned: the settings reach the file in ExitInstance, not
    // before.
    void ExpectSavedAndClean()
    {
        EXPECT_TRUE(tree_.CacheFiles().empty()) << "the cache file went with the job";
        const auto ini = platform::IniFile::Load(platform::PrivateProfilePath(kCopierProfile));
        EXPECT_EQ(ini.Value("Settings", "Brightness"), "21") << "the settings were saved";
    }

    CopyTreeInBuild tree_;
    ScopedEnvironment runtimeEnv_;
    CopyErrorBoxHook previousBox_;
    CPreviewWnd::ErrorBoxHook previousPreviewBox_;
    std::mutex mutex_;
    std::vector<std::string> told_;
};

TEST_F(ScannerHang, AScannerThatStopsAnsweringIsToldAtTheLimit)
{
    // The limit is cut to 800 ms so that the silent scanner is given up on soon.
    COPIVA_RUN_AS_SCANNER_KIND("", HangingScanner({ "COPIVA_SCANNER_ANSWER_LIMIT_MS=800" }));
    // The copy's own box, as the user sees it; answered here.
    SetCopyErrorBoxHookForTesting({});
    QString text, details;
    // The step finds the box among the top-level widgets, keeps its texts before accepting it, and
    // goes on ticking until the copy has wound down.
    const int code = RunTheCopier(kSilentScanner, [&](CTovrinApp& app) {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
                text = box->text();
                details = box->detailedText();
                box->grab().save(QString::fromStdString(TestPicturePath("scanner-stopped-answering").string()));
                box->accept();
            }
        // Both halves are needed: the text shows that the box came, and the idle view that the
        // copy was over before the program was asked to end.
        return !text.isEmpty() && !app.View()->IsBusy();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(text.toStdString(), kCopyErrorText);
    EXPECT_TRUE(details.contains(QStringLiteral("el escáner dejó de responder"))) << details.toStdString();
    ExpectSavedAndClean();
}

TEST_F(ScannerHang, TheProgressBoxsCancelStopsAScanThatWaits)
{
    const TempFolder folder;
    // The path travels to the backend in the environment, and BackendWaits reads it from there
    // too, not from the folder object.
    COPIVA_RUN_AS_SCANNER_KIND("", HangingScanner({ "COPIVA_HANG_LOG=" + (folder / "hang.log").string() }));
    bool clicked = false;
    const int code = RunTheCopier(kSilentScanner, [&](CTovrinApp& app) {
        // Clicking before the backend waits would cancel a scan that is still starting, which is
        // another case than this one.
        if (!clicked && BackendWaits()) {
            // The box may not be up yet; the step then tries again at the next tick.
            CPrintAbortDlg* box = PrintJob::CurrentDialog();
            if (!box) return false;
            // The window stays drawn while its scanner says nothing.
            app.View()->window()->grab().save(QString::fromStdString(TestPicturePath("scan-waits-window").string()));
            box->grab().save(QString::fromStdString(TestPicturePath("scan-waits-progress-box").string()));
            box->CancelButton()->click();
            clicked = true;
        }
        // The end is asked for after the cancelled copy has finished, so the result is the
        // cancel's doing and not the program's end.
        return clicked && !app.View()->IsBusy();
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(clicked) << "the progress box was there while the scan waited";
    EXPECT_TRUE(TheBoxes().empty()) << "the user's own cancel is silent";
    ExpectSavedAndClean();
}

TEST_F(ScannerHang, SigtermEndsTheProgramWhileACopyWaits)
{
    const TempFolder folder;
    COPIVA_RUN_AS_SCANNER_KIND("", HangingScanner({ "COPIVA_HANG_LOG=" + (folder / "hang.log").string() }));
    bool sent = false;
    const int code = RunTheCopier(kSilentScanner, [&](CTovrinApp&) {
        // Sent once, and to this very process, when the scan is known to be stuck in the backend.
        if (!sent && BackendWaits()) {
            ::kill(::getpid(), SIGTERM);
            sent = true;
        }
        // The step never asks for the end itself, so the way out of the loop is the signal,
        // through EndSignals to RequestEnd.
        return false;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(sent);
    EXPECT_TRUE(TheBoxes().empty()) << "an ending program says nothing";
    ExpectSavedAndClean();
}

TEST_F(ScannerHang, SigtermEndsTheProgramWhileAPreviewWaits)
{
    const TempFolder folder;
    COPIVA_RUN_AS_SCANNER_KIND("", HangingScanner({ "COPIVA_HANG_LOG=" + (folder / "hang.log").string() }));
    bool sent = false;
    // The same wait as for a copy, entered through OnPreview.
    const int code = RunTheCopier(
        kSilentScanner,
        [&](CTovrinApp&) {
            if (!sent && BackendWaits()) {
                ::kill(::getpid(), SIGTERM);
                sent = true;
            }
            return false;
        },
        1, Job::Preview);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(sent);
    EXPECT_TRUE(TheBoxes().empty()) << "an ending program says nothing";
    ExpectSavedAndClean();
}

TEST_F(ScannerHang, AScannerThatIgnoresItsCancelIsGivenUpOnAndTheProgramStillEnds)
{
    // The program leaves its scan's thread in the backend and ends at once
    // (no test report then): the child says where its files are and what it
    // was told, and the test looks at them here.
    const auto run = scanner_kind::RunAsScannerKind(
        "", HangingScanner({ "COPIVA_SCANNER_ANSWER_LIMIT_MS=500", "COPIVA_HANG_IGNORES_CANCEL=1" }));
    // The parent gets a result here and checks it; in the child run is empty and the code below
    // the block is carried out.
    if (run) {
        ASSERT_EQ(run->exitCode, 0) << run->output;
        std::string root, busy;
        std::vector<std::string> told;
        // Each mark is six characters long with its colon and space, so substr(6) leaves the
        // value: "busy: no" gives "no".
        for (const std::string& line : run->Lines()) {
            if (line.starts_with("root: ")) root = line.substr(6);
            if (line.starts_with("told: ")) told.push_back(line.substr(6));
            if (line.starts_with("busy: ")) busy = line.substr(6);
        }
        // An empty root would turn the paths below into relative ones, and remove_all must not
        // work on those.
        ASSERT_FALSE(root.empty()) << run->output;
        // Comparing the whole list also catches a reason told twice.
        EXPECT_EQ(told, std::vector<std::string> { kScannerHangsReason }) << run->output;
        EXPECT_EQ(busy, "no") << "the window was free again once the scan was given up on";
        EXPECT_TRUE(CopyCacheFilesIn(std::filesystem::path(root) / "tmp").empty()) << "the cache file was removed";
        const auto ini = platform::IniFile::Load(std::filesystem::path(root) / "windows" / kCopierProfile);
        EXPECT_EQ(ini.Value("Settings", "Brightness"), "21") << "the settings were saved";
        // The child ended without running its destructors, so its tree is still there and the
        // parent removes it.
        std::filesystem::remove_all(root);
        return;
    }
    std::printf("root: %s\n", tree_.Root().c_str());
    // Flushed at once, as the child's abrupt end would lose what is still in the stdio buffer.
    std::fflush(stdout);
    RunTheCopier(kSilentScanner, [this](CTovrinApp& app) {
        // Waits for the scan to be given up on, then reports and asks for the end while the
        // backend's thread is still stuck.
        if (TheBoxes().empty()) return false;
        for (const std::string& reason : TheBoxes()) std::printf("told: %s\n", reason.c_str());
        std::printf("busy: %s\n", app.View()->IsBusy() ? "yes" : "no");
        std::fflush(stdout);
        return true;
    });
    // Reached only if RunTheCopier returns, which it must not do with a thread left in the
    // backend.
    ADD_FAILURE() << "the program came back from its end";
}

TEST_F(ScannerHang, SigtermAfterAScanThroughABackendThatResetsIt)
{
    // SANE's test device sets SIGTERM back to its default in the reader
    // thread it starts with each scan.
    COPIVA_RUN_AS_SCANNER_KIND("");
    const std::string scanner = TwainSourceContaining("frontend-tester");
    ASSERT_FALSE(scanner.empty());
    bool sent = false;
    const int code = RunTheCopier(scanner, [&](CTovrinApp& app) {
        // An idle view means that the scan is over, so the backend has already reset SIGTERM. The
        // program must have its own handling back by now, or this signal would kill the child.
        if (!sent && !app.View()->IsBusy()) {
            ::kill(::getpid(), SIGTERM);
            sent = true;
        }
        return false;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(TheBoxes().empty());
    ExpectSavedAndClean();
}

TEST_F(ScannerHang, AScanOfNoLineIsToldInTheCopyAndThePreview)
{
    // Makes the test device answer end of file at the first read, so a scan ends without a line.
    COPIVA_RUN_AS_SCANNER_KIND("read-status-code \"SANE_STATUS_EOF\"\n");
    const std::string scanner = TwainSourceContaining("frontend-tester");
    ASSERT_FALSE(scanner.empty());
    // One copy, then three, then the preview.
    int step = 0;
    // RunTheCopier starts the single copy. The first idle tick makes step 1 and starts three
    // copies, the second makes it 2 and starts the preview, and the third makes it 3 and ends the
    // program. That is three jobs and three boxes.
    const int code = RunTheCopier(
        scanner,
        [&](CTovrinApp& app) {
            if (app.View()->IsBusy()) return false;
            if (++step == 1) {
                GetCopySettings()->CopyNumber = 3;
                app.View()->OnStart();
            } else if (step == 2) {
                app.View()->OnPreview();
            }
            // Further ticks only raise step, so no job starts after the preview.
            return step > 2;
        },
        1);
    EXPECT_EQ(code, 0);
    const std::string noLine = "el escáner terminó el escaneo sin enviar ninguna línea";
    ASSERT_EQ(TheBoxes().size(), 3u) << "the boxes of both copies and of the preview";
    for (const std::string& reason : TheBoxes()) EXPECT_NE(reason.find(noLine), std::string::npos) << reason;
    ExpectSavedAndClean();
}

}
