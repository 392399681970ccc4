/*
 * Checks that the copier runs once per session, both as separate processes and as application
 * objects inside the test. The program's Windows folder is pointed at a temporary one, so the ini
 * files and, without a session folder, the lock land there. A start that gets the lock sets the
 * spooler priority to low, and the process tests take that as the sign that it runs; a refused
 * start leaves the value alone. A start that cannot make its lock is a third outcome, told apart
 * by its message and its exit code.
 */
#include "CAboutDlg.h"
#include "CMainFrame.h"
#include "CTovrinApp.h"
#include "CTovrinDoc.h"
#include "CTovrinView.h"
#include "SkinTestSupport.h"
#include "imaging/CopySettings.h"
#include "platform/IniFile.h"
#include "platform/Profile.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempFolder.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The folder is declared before the variable that takes its path. That variable also holds in this
// process, so the tests read the same win.ini that the started programs write.
class CopierProgram : public ::testing::Test {
protected:
    CopierProgram() : windows_("COPIVA_WINDOWS_DIR", folder_.Path().c_str()) { }
    ~CopierProgram() override
    {
        // Killed and waited for here, before the members go, so that no program is still writing
        // when its folder goes.
        for (auto& process : processes_) {
            process->kill();
            process->waitForFinished(5000);
        }
    }

    // `changes` set variables (an empty value unsets one).
    QProcess& Start(const std::vector<std::pair<std::string, std::string>>& changes = {},
                    QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel)
    {
        auto& process = *processes_.emplace_back(std::make_unique<QProcess>());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("COPIVA_WINDOWS_DIR"), QString::fromStdString(folder_.Path().string()));
        // Applied after the two settings above, so a test can replace the Windows folder for one
        // start.
        for (const auto& [name, value] : changes)
            if (value.empty())
                env.remove(QString::fromStdString(name));
            else
                env.insert(QString::fromStdString(name), QString::fromStdString(value));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(channels);
        process.start(QStringLiteral(TOVRIN40_PROGRAM), {});
        EXPECT_TRUE(process.waitForStarted(10000));
        return process;
    }
    // The frame writes the spooler priority once the instance holds the lock.
    bool SpoolerPriority(const char* value) const
    {
        return platform::IniFile::Load(platform::WinIniPath()).Value("spooler", "priority") == value;
    }
    bool WaitUntilRunning(QProcess& process)
    {
        // Stops waiting early if the program ends. A low left by an earlier start would end the
        // wait at once, so a test that waits for a later start writes another value first.
        return WaitFor([&] { return SpoolerPriority("low") || process.state() != QProcess::Running; }, 20000)
            && process.state() == QProcess::Running;
    }

    TempFolder folder_;
    ScopedEnvironment windows_;
    std::vector<std::unique_ptr<QProcess>> processes_;
};

TEST_F(CopierProgram, ASecondStartEndsAtOnceAndAThirdRunsAfterTheFirstEnded)
{
    QProcess& first = Start();
    ASSERT_TRUE(WaitUntilRunning(first)) << "the first instance shows its window";

    // With high in place, a low can come from a later start alone: the two refused ones must leave
    // it, and the third is known to run when it turns low.
    platform::WriteProfileString("spooler", "priority", "high");
    for (int again = 0; again < 2; ++again) {
        QProcess& second = Start();
        ASSERT_TRUE(second.waitForFinished(20000)) << "a refused start ends by itself";
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_TRUE(SpoolerPriority("high")) << "a refused start makes no frame";
        EXPECT_EQ(first.state(), QProcess::Running);
    }

    // kill() gives the program no chance to clean up, so the lock has to be one that goes with its
    // holder; a file left behind must not block the third start.
    first.kill();
    ASSERT_TRUE(first.waitForFinished(10000));
    QProcess& third = Start();
    EXPECT_TRUE(WaitUntilRunning(third)) << "the lock went with the first instance";
}

TEST_F(CopierProgram, TheLockLivesInTheSessionNotInTheProgramsFolders)
{
    TempFolder runtime;
    QProcess& first = Start({ { "XDG_RUNTIME_DIR", runtime.Path().string() } });
    ASSERT_TRUE(WaitUntilRunning(first));
    EXPECT_FALSE(fs::exists(folder_ / "tovrin40.lock"));
    ASSERT_TRUE(fs::is_directory(runtime / "copiva"));
    EXPECT_EQ(std::distance(fs::directory_iterator(runtime / "copiva"), fs::directory_iterator()), 1);
    QProcess& second = Start({ { "XDG_RUNTIME_DIR", runtime.Path().string() } });
    ASSERT_TRUE(second.waitForFinished(20000)) << "the lock in the session still keeps a second start out";
    EXPECT_EQ(second.exitCode(), 0);
}

TEST_F(CopierProgram, AStartThatCannotMakeItsLockSaysWhereAndEndsWithAnError)
{
    // No session folder, and a Windows folder that cannot be made: under a
    // plain file (root may write anywhere else).
    std::ofstream(folder_ / "plain") << "not a folder";
    const fs::path windows = folder_ / "plain" / "windows";
    // Without the session variable the lock falls back to the Windows folder, where it fails here.
    // The error output is kept separate, because the test reads it.
    QProcess& process
        = Start({ { "COPIVA_WINDOWS_DIR", windows.string() }, { "XDG_RUNTIME_DIR", "" } }, QProcess::SeparateChannels);
    QByteArray said;
    // The program stays up with its box, so its end cannot be awaited; the output is read in steps
    // of 100 ms until a line is there, the program ends or 20 seconds pass.
    for (QDeadlineTimer deadline(20000); !said.contains("\n") && !deadline.hasExpired();) {
        if (process.state() != QProcess::Running) break;
        process.waitForReadyRead(100);
        said += process.readAllStandardError();
    }
    EXPECT_TRUE(said.contains("single-instance lock")) << said.toStdString();
    EXPECT_TRUE(said.contains((windows / "tovrin40.lock").string().c_str())) << said.toStdString();
    // The box is up; the end of the session closes it.
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1) << "not the silent end of a second instance";
}

// The application in this process, as the program runs it.
class CopierApplication : public ::testing::Test {
protected:
    CopierApplication() : windows_("COPIVA_WINDOWS_DIR", folder_.Path().c_str()) { }
    TempFolder folder_;
    ScopedEnvironment windows_;
};

TEST_F(CopierApplication, StartsOnceSetsTheSpoolerAndSavesTheSettingsAtTheEnd)
{
    // 20 lies below the zoom's lower limit of 50 and is raised to it; the copy number starts at 1
    // and not at the stored value.
    platform::WritePrivateProfileString("Settings", "Zoom", "20", kCopierProfile);
    platform::WritePrivateProfileString("Settings", "CopyNumber", "70000", kCopierProfile);
    {
        CTovrinApp app;
        ASSERT_TRUE(app.InitInstance());
        ASSERT_NE(GetCopySettings(), nullptr);
        EXPECT_EQ(GetCopySettings()->Zoom, 50) << "loaded into its control's range";
        EXPECT_EQ(GetCopySettings()->CopyNumber, 1) << "RESET at start";
        EXPECT_EQ(app.View()->size(), QSize(309, 422));
        EXPECT_EQ(platform::IniFile::Load(platform::WinIniPath()).Value("spooler", "priority"), "low");

        CTovrinApp second;
        // A second object in the same process is refused too, so the lock does not tell holders
        // apart by process alone. Its ExitInstance must not drop the settings of the running one.
        EXPECT_FALSE(second.InitInstance());
        EXPECT_EQ(second.MainFrame(), nullptr);
        second.ExitInstance();
        EXPECT_NE(GetCopySettings(), nullptr) << "the refused start leaves the running one alone";

        GetCopySettings()->Brightness = 33;
        EXPECT_EQ(app.ExitInstance(), 0);
        EXPECT_EQ(GetCopySettings(), nullptr);
    }
    const auto ini = platform::IniFile::Load(platform::PrivateProfilePath(kCopierProfile));
    // Two keys were written before the start; 11 at the end show that the whole set is saved, not
    // just what was there or changed.
    EXPECT_EQ(ini.Keys("Settings").size(), 11u);
    EXPECT_EQ(ini.Value("Settings", "Zoom"), "50");
    EXPECT_EQ(ini.Value("Settings", "CopyNumber"), "1");
    EXPECT_EQ(ini.Value("Settings", "Brightness"), "33");
    EXPECT_EQ(platform::IniFile::Load(platform::WinIniPath()).Value("spooler", "priority"), "low") << "never put back";

    CTovrinApp next;
    EXPECT_TRUE(next.InitInstance()) << "a start after the end succeeds";
}

TEST_F(CopierApplication, AStartWithoutAWindowsFolderMakesItOrSaysWhyNot)
{
    ScopedEnvironment noSession("XDG_RUNTIME_DIR", nullptr);
    {
        const fs::path missing = folder_ / "new" / "windows";
        ScopedEnvironment windows("COPIVA_WINDOWS_DIR", missing.c_str());
        CTovrinApp app;
        // Two levels are missing here, new and windows; the start has to make both before it can
        // put the lock there.
        EXPECT_TRUE(app.InitInstance()) << app.StartFailure();
        EXPECT_TRUE(fs::exists(missing / "tovrin40.lock"));
    }
    std::ofstream(folder_ / "plain") << "not a folder";
    const fs::path unusable = folder_ / "plain" / "windows";
    ScopedEnvironment windows("COPIVA_WINDOWS_DIR", unusable.c_str());
    CTovrinApp app;
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(app.MainFrame(), nullptr);
    EXPECT_NE(app.StartFailure().find((unusable / "tovrin40.lock").string()), std::string::npos) << app.StartFailure();
    app.ExitInstance();
}

TEST_F(CopierApplication, TheHelpMenuShowsTheInformationDialog)
{
    CTovrinApp app;
    ASSERT_TRUE(app.InitInstance());
    QString title, printerLine;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget())) {
            title = dialog->windowTitle();
            printerLine = dialog->LineText(1252);
            dialog->accept();
        }
    });
    // trigger() does not return while the modal dialog is open, so the timer has to run first:
    // every 20 ms it looks for the dialog, and once it is there copies the texts and accepts it.
    // The texts are kept outside, as the dialog may be gone afterwards.
    closer.start(20);
    app.MainFrame()->AboutAction()->trigger();
    EXPECT_EQ(title, QStringLiteral("Acerca del Copiva"));
    EXPECT_TRUE(printerLine.startsWith(QStringLiteral("Nombre Impresora:\t\t"))) << printerLine.toStdString();
}

} // namespace
