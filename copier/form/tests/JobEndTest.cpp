// The program ends while a copy or a preview runs on the driver scanner's
// worker: the view going, SIGTERM. The job is cancelled and waited for, its
// cache file removed and the settings saved; nothing is used after it went
// (AddressSanitizer sees that). The scan is held at its first command to the
// emulated driver until the test lets it go.

#include "CMainFrame.h"
#include "CPreviewWnd.h"
#include "CTovrinApp.h"
#include "CTovrinView.h"
#include "CopyTreeInBuild.h"
#include "platform/EndSignals.h"

#include "CacheFiles.h"
#include "SaneTestConfiguration.h"

#include "CTovrinDoc.h"
#include "CopyErrorBox.h"
#include "imaging/CopySettings.h"
#include "imaging/PrintJob.h"
#include "platform/Folders.h"
#include "platform/InstanceLock.h"
#include "platform/IniFile.h"
#include "platform/OsVersion.h"
#include "platform/Profile.h"
#include "platform/Sleep.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempFolder.h"

#include <QApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The first command the job sends to the driver waits here until Release.
class HeldScan {
public:
    HeldScan()
    {
        previous_ = platform::SetSleepHook([this](unsigned) {
            std::unique_lock lock(mutex_);
            if (!armed_ || reached_) return;
            reached_ = true;
            changed_.notify_all();
            if (const auto onReach = onReach_) {
                lock.unlock();
                onReach();
                lock.lock();
            }
            changed_.wait_for(lock, 60s, [this] { return released_; });
        });
    }
    ~HeldScan()
    {
        Release();
        platform::SetSleepHook(previous_);
    }
    // From now on the next command is held; `onReach` runs on the job's thread.
    void Arm(std::function<void()> onReach = {})
    {
        std::lock_guard lock(mutex_);
        armed_ = true;
        onReach_ = std::move(onReach);
    }
    bool Reached() const
    {
        std::lock_guard lock(mutex_);
        return reached_;
    }
    void Release()
    {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false;
    bool reached_ = false;
    bool released_ = false;
    std::function<void()> onReach_;
    std::function<void(unsigned)> previous_;
};

template <typename Done> bool ProcessEventsUntil(Done done)
{
    for (QDeadlineTimer deadline(60000); !done() && !deadline.hasExpired();)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class JobEnd : public ::testing::Test {
protected:
    JobEnd() : runtimeEnv_("XDG_RUNTIME_DIR", nullptr) { }

    void SetUp() override
    {
        if (const std::string missing = tree_.LayOut(); !missing.empty()) GTEST_SKIP() << missing;
        tree_.PlaceSamplePageInTheDriver();
        previousBox_ = SetCopyErrorBoxHookForTesting([this](QWidget*, const std::string&) { ++errorBoxes_; });
        previousPreviewBox_
            = CPreviewWnd::SetErrorBoxHookForTesting([this](QWidget*, const std::string&) { ++errorBoxes_; });
        platform::SetVersionPlatformIdForTesting(platform::PlatformWindowsNT);
    }

    void TearDown() override
    {
        SetCopyErrorBoxHookForTesting(previousBox_);
        CPreviewWnd::SetErrorBoxHookForTesting(previousPreviewBox_);
        platform::SetVersionPlatformIdForTesting(std::nullopt);
        PrintJob::ClearAbortFlag();
    }

    // The view's scanner becomes the maker's driver scanner, whose jobs run
    // on a worker.
    static void UseTheDriverScanner(CTovrinView& view)
    {
        view.ScanArea().Load("", "");
        ASSERT_FALSE(view.ScanArea().UsesTwain());
        ASSERT_TRUE(view.Printer().SetResolution(300));
    }

    std::vector<fs::path> CacheFiles() const { return tree_.CacheFiles(); }

    CopyTreeInBuild tree_;
    ScopedEnvironment runtimeEnv_;
    CopyErrorBoxHook previousBox_;
    CPreviewWnd::ErrorBoxHook previousPreviewBox_;
    std::atomic<int> errorBoxes_ { 0 };
};

// The window as the application makes it: the frame around the view.
class ViewWithSettings {
public:
    ViewWithSettings() : frame(std::make_unique<CMainFrame>())
    {
        SetCopySettings(&settings);
        view = new CTovrinView(settings, {});
        frame->SetView(view);
        view->OnInitialUpdate();
        frame->show();
    }
    ~ViewWithSettings()
    {
        frame.reset();
        SetCopySettings(nullptr);
    }
    CopySettings settings;
    std::unique_ptr<CMainFrame> frame;
    CTovrinView* view = nullptr;
};

TEST_F(JobEnd, TheWindowGoingDuringAPreviewOrACopyEndsTheJobFirst)
{
    // The frame going, and the view alone going.
    for (const bool copy : { false, true })
        for (const bool wholeFrame : { true, false }) {
            SCOPED_TRACE(copy ? "copy" : "preview");
            SCOPED_TRACE(wholeFrame ? "the frame goes" : "the view goes");
            HeldScan held;
            ViewWithSettings form;
            UseTheDriverScanner(*form.view);
            form.settings.CopyNumber = 3;
            held.Arm();
            if (copy)
                form.view->OnStart();
            else
                form.view->OnPreview();
            ASSERT_TRUE(ProcessEventsUntil([&] { return held.Reached(); })) << "the job reached the scanner";
            ASSERT_TRUE(form.view->IsBusy());
            // The worker goes on while the window is destroyed.
            held.Release();
            if (wholeFrame)
                form.frame.reset();
            else
                delete form.view;
            EXPECT_TRUE(CacheFiles().empty()) << "the cache file went with the job";
            EXPECT_EQ(errorBoxes_, 0) << "an ending job says nothing";
        }
}

TEST_F(JobEnd, StartDoesNothingWhileAPreviewRuns)
{
    HeldScan held;
    ViewWithSettings form;
    UseTheDriverScanner(*form.view);
    held.Arm();
    form.view->OnPreview();
    ASSERT_TRUE(ProcessEventsUntil([&] { return held.Reached(); }));
    form.view->OnStart();
    EXPECT_FALSE(form.view->Job()->IsBusy()) << "no copy beside the preview";
    held.Release();
    form.view->Preview()->WaitForPreview();
    EXPECT_FALSE(form.view->IsBusy());
    EXPECT_EQ(errorBoxes_, 0);
}

TEST_F(JobEnd, SigtermDuringACopyEndsTheProgramCleanly)
{
    // As the program's main runs it: a SIGTERM reaching the process while a
    // copy of three runs on the worker.
    HeldScan held;
    int exitCode = -1;
    {
        CTovrinApp app;
        ASSERT_TRUE(app.InitInstance());
        EndSignals endSignals;
        QObject::connect(&endSignals, &EndSignals::endRequested, [&app] { app.RequestEnd(); });
        UseTheDriverScanner(*app.View());
        GetCopySettings()->CopyNumber = 3;
        GetCopySettings()->Brightness = 21;
        held.Arm([&held] {
            ::kill(::getpid(), SIGTERM);
            held.Release();
        });
        app.View()->OnStart();
        ASSERT_TRUE(app.View()->IsBusy());
        QApplication::exec();
        exitCode = app.ExitInstance();
        EXPECT_TRUE(held.Reached());
    }
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(CacheFiles().empty()) << "the cache file went with the job";
    EXPECT_EQ(errorBoxes_, 0);
    const auto ini = platform::IniFile::Load(platform::PrivateProfilePath(kCopierProfile));
    EXPECT_EQ(ini.Keys("Settings").size(), 11u) << "the settings were saved";
    EXPECT_EQ(ini.Value("Settings", "Brightness"), "21");
    auto lock
        = platform::InstanceLock::TryAcquire(platform::InstanceLockPath("tovrin40", platform::WindowsDirectory()));
    ASSERT_TRUE(lock) << lock.Reason();
    EXPECT_NE(*lock, nullptr) << "the next instance may start";
}

} // namespace
