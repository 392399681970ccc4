/*
 * Checks how the copier starts and ends: one running copy for each Windows folder, what a failed
 * start or save tells the user, and what is left on the disk. Part of the tests start the built
 * program as child processes, since a kill or a refused start needs a real process; the rest drive
 * CTovrinApp inside the test's own process. Both kinds point COPIVA_WINDOWS_DIR at a temporary
 * folder and read the results from the lock, WIN.INI and the settings file in it. Modal boxes hold
 * up the code that opens them, so a watcher must be running before the application starts.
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

#include "platform/EndSignals.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the built program in child processes that share one temporary Windows folder.
class CopierProgram : public ::testing::Test {
protected:
    // Set in the test's process as well as in the children, because SpoolerPriority and
    // WriteProfileString look up WIN.INI from here.
    CopierProgram() : windows_("COPIVA_WINDOWS_DIR", folder_.Path().c_str()) { }
    ~CopierProgram() override
    {
        // Runs before the members are destroyed, so no copier is still using the folder when it is
        // removed, even after a failed assertion.
        for (auto& process : processes_) {
            process->kill();
            process->waitForFinished(5000);
        }
    }

    // `changes` set variables (an empty value unsets one).
    QProcess& Start(const std::vector<std::pair<std::string, std::string>>& changes = {},
                    QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel)
    {
        // The vector holds pointers, so a reference returned earlier stays good when a later Start
        // makes the vector grow.
        auto& process = *processes_.emplace_back(std::make_unique<QProcess>());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("COPIVA_WINDOWS_DIR"), QString::fromStdString(folder_.Path().string()));
        // Applied last, so a test can replace the folder set above. An empty value removes the
        // variable, which is not the same as setting it to nothing.
        for (const auto& [name, value] : changes)
            if (value.empty())
                env.remove(QString::fromStdString(name));
            else
                env.insert(QString::fromStdString(name), QString::fromStdString(value));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(channels);
        process.start(QStringLiteral(TOVRIN40_PROGRAM), {});
        // EXPECT, as gtest's ASSERT returns without a value and cannot stand in a function that
        // answers a reference.
        EXPECT_TRUE(process.waitForStarted(10000));
        return process;
    }
    // The frame writes the spooler priority once the instance holds the lock.
    bool SpoolerPriority(const char* value) const
    {
        return platform::IniFile::Load(platform::WinIniPath()).Value("spooler", "priority") == value;
    }
    // The priority must not be "low" beforehand, or the wait ends before the program is up. It
    // also ends when the process dies, so a failed start does not use up the 20 seconds; the last
    // check tells the two apart.
    bool WaitUntilRunning(QProcess& process)
    {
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

    // A mark: the first copier has already written its "low", so the value turns back only if
    // another start gets as far as making its frame.
    platform::WriteProfileString("spooler", "priority", "high");
    // The second round shows that a refused start does not loosen the first one's lock.
    for (int again = 0; again < 2; ++again) {
        QProcess& second = Start();
        ASSERT_TRUE(second.waitForFinished(20000)) << "a refused start ends by itself";
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_TRUE(SpoolerPriority("high")) << "a refused start makes no frame";
        EXPECT_EQ(first.state(), QProcess::Running);
    }

    // A kill gives the program no chance to tidy up, so the lock has to be freed by the system.
    first.kill();
    ASSERT_TRUE(first.waitForFinished(10000));
    QProcess& third = Start();
    // WIN.INI still says "high" here, so "low" can only come from the third start.
    EXPECT_TRUE(WaitUntilRunning(third)) << "the lock went with the first instance";
}

TEST_F(CopierProgram, OneWindowsFolderRunsOneCopierWithOrWithoutASession)
{
    // A copier of the desktop's session and one of a terminal without one,
    // in either order, on one Windows folder.
    TempFolder runtime;
    const std::vector<std::pair<std::string, std::string>> withSession { { "XDG_RUNTIME_DIR",
                                                                           runtime.Path().string() } },
        without { { "XDG_RUNTIME_DIR", "" } };
    // Each round lets the first of the pair run and expects the other to be refused. The empty
    // value in without makes Start remove the variable.
    for (const auto& [first, second] : { std::pair { withSession, without }, std::pair { without, withSession } }) {
        SCOPED_TRACE(first == withSession ? "the session's first" : "the terminal's first");
        platform::WriteProfileString("spooler", "priority", "high"); // the running one writes "low"
        QProcess& running = Start(first);
        ASSERT_TRUE(WaitUntilRunning(running));
        QProcess& refused = Start(second);
        ASSERT_TRUE(refused.waitForFinished(20000)) << "a second copier on the folder ends by itself";
        EXPECT_EQ(refused.exitCode(), 0);
        EXPECT_EQ(running.state(), QProcess::Running);
        // Frees the lock for the next round.
        running.kill();
        ASSERT_TRUE(running.waitForFinished(10000));
    }
    // The file outlasts the killed copiers. Its presence alone refuses nobody, as the second round
    // started with it there.
    EXPECT_TRUE(fs::exists(folder_ / "tovrin40.lock")) << "the lock lives with the folder";
}

TEST_F(CopierProgram, AStartThatCannotMakeItsLockSaysWhereAndEndsWithAnError)
{
    // No session folder, and a Windows folder that cannot be made: under a
    // plain file (root may write anywhere else).
    std::ofstream(folder_ / "plain") << "not a folder";
    const fs::path windows = folder_ / "plain" / "windows";
    // Separate channels keep the standard error readable here; by default Start forwards it to the
    // test's own.
    QProcess& process
        = Start({ { "COPIVA_WINDOWS_DIR", windows.string() }, { "XDG_RUNTIME_DIR", "" } }, QProcess::SeparateChannels);
    QByteArray said;
    // Reads in slices of 100 ms until a whole line has come, the process has ended or 20 seconds
    // are over, so a silent program cannot hang the test.
    for (QDeadlineTimer deadline(20000); !said.contains("\n") && !deadline.hasExpired();) {
        if (process.state() != QProcess::Running) break;
        process.waitForReadyRead(100);
        said += process.readAllStandardError();
    }
    EXPECT_TRUE(said.contains("single-instance lock")) << said.toStdString();
    EXPECT_TRUE(said.contains((windows / "tovrin40.lock").string().c_str())) << said.toStdString();
    // The box is up; the end of the session closes it.
    process.terminate();
    // terminate sends SIGTERM, which the program must answer while its box is open. A death by the
    // signal would show as a crash exit, not as NormalExit.
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1) << "not the silent end of a second instance";
}

// The application in this process, as the program runs it.
class CopierApplication : public ::testing::Test {
protected:
    CopierApplication() : windows_("COPIVA_WINDOWS_DIR", folder_.Path().c_str()) { }
    // Declared before windows_, whose constructor argument reads its path.
    TempFolder folder_;
    ScopedEnvironment windows_;
};

// The boxes the program shows while it lives: each is recorded, then closed
// by `answer` (which may leave it up for something else to close).
class BoxWatcher {
public:
    struct Box {
        std::string title, text, details;
    };
    // Must exist before the code that may open a box. A modal box runs an event loop of its own,
    // and the timer fires inside it while the opener waits.
    explicit BoxWatcher(std::function<void(QMessageBox&)> answer = [](QMessageBox& box) { box.accept(); })
        : answer_(std::move(answer))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // A box left up by its answer is met again at every tick; comparing it with the last
            // one records it once.
            if (!box || box == last_) return;
            last_ = box;
            // Recorded before the answer, which may close the box.
            boxes_.push_back(
                { box->windowTitle().toStdString(), box->text().toStdString(), box->detailedText().toStdString() });
            answer_(*box);
        });
        timer_.start(20);
    }
    const std::vector<Box>& Boxes() const { return boxes_; }

private:
    std::function<void(QMessageBox&)> answer_;
    QTimer timer_;
    // A QPointer turns null when its box is deleted, so a new box at the same address is not taken
    // for the old one.
    QPointer<QMessageBox> last_;
    std::vector<Box> boxes_;
};

// What the program writes on the standard error while it lives.
class StandardErrorCapture {
public:
    StandardErrorCapture() : file_(std::tmpfile())
    {
        // Sends text still in the buffer to the real standard error, so that it does not end up in
        // the capture.
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        dup2(fileno(file_), STDERR_FILENO);
    }
    ~StandardErrorCapture()
    {
        Restore();
        std::fclose(file_);
    }
    std::string Text()
    {
        // Ends the capture: what is written later goes to the real standard error again.
        Restore();
        std::string text;
        // The redirected descriptor shares its offset with file_, so after the writes it stands at
        // the end.
        std::rewind(file_);
        char buffer[512];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) text.append(buffer, n);
        return text;
    }

private:
    void Restore()
    {
        // Text and the destructor both come here; -1 makes the second call do nothing.
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }
    std::FILE* file_;
    int saved_ = -1;
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(CopierApplication, ASettingsSaveThatFailsIsToldWithTheFileAndWhy)
{
    // Read-only (to root too): the save cannot replace it, and says so.
    const fs::path ini = folder_.Path() / kCopierProfile;
    std::ofstream(ini) << "[Settings]\nZoom=150\n";
    fs::permissions(ini, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    StandardErrorCapture standardError;
    // Without it the box about the failed save would keep ExitInstance waiting for ever.
    BoxWatcher boxes;
    {
        CTovrinApp app;
        ASSERT_TRUE(app.InitInstance());
        EXPECT_TRUE(boxes.Boxes().empty()) << "the start had nothing to tell";
        // A save that fails is told to the user but does not change the exit code.
        EXPECT_EQ(app.ExitInstance(), 0);
    }
    const std::string said = standardError.Text();
    EXPECT_TRUE(Contains(said, "settings were not saved")) << said;
    EXPECT_TRUE(Contains(said, ini.string() + ": Permission denied")) << said;
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_TRUE(Contains(boxes.Boxes()[0].text, "No se pudieron guardar los ajustes")) << boxes.Boxes()[0].text;
    EXPECT_TRUE(Contains(boxes.Boxes()[0].text, ini.string() + ": Permission denied")) << boxes.Boxes()[0].text;
    std::ifstream in(ini);
    // The old settings are still whole after the failed save.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[Settings]\nZoom=150\n");
}

TEST_F(CopierApplication, AWindowsFolderThatCannotBeMadeIsToldAndTheCopierRunsOn)
{
    // With a session folder the copier runs on without its Windows folder;
    // AStartWithoutAWindowsFolderMakesItOrSaysWhyNot shows the same folder refused when there is
    // no session.
    TempFolder runtime;
    ScopedEnvironment session("XDG_RUNTIME_DIR", runtime.Path().c_str());
    std::ofstream(folder_ / "plain") << "not a folder";
    const fs::path unusable = folder_ / "plain" / "windows";
    // Overrides the fixture's value until the end of the test.
    ScopedEnvironment windows("COPIVA_WINDOWS_DIR", unusable.c_str());
    StandardErrorCapture standardError;
    BoxWatcher boxes;
    CTovrinApp app;
    ASSERT_TRUE(app.InitInstance()) << app.StartFailure();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Warning: Can not set the print manager priority");
    EXPECT_EQ(boxes.Boxes()[0].details, unusable.string() + ": Not a directory");
    EXPECT_TRUE(app.MainFrame()->isVisible());
    // The boxes were counted before this call; the watcher is still there to close one that the
    // save may bring up.
    app.ExitInstance();
    EXPECT_TRUE(Contains(standardError.Text(), unusable.string() + ": Not a directory"));
}

TEST_F(CopierApplication, AnEndSignalDuringTheStartUpBoxEndsTheProgramOnceItIsGone)
{
    // WIN.INI may not be written: the start shows its warning, and the
    // session ends while it is up.
    const fs::path winIni = folder_ / "WIN.INI";
    std::ofstream(winIni) << "[windows]\n";
    fs::permissions(winIni, fs::perms::owner_read);
    // The answer leaves the box open and sends the signal instead, so closing it is up to the
    // program's handling of the end.
    BoxWatcher boxes([](QMessageBox&) { ::kill(::getpid(), SIGTERM); });
    bool leftByTheTest = false;
    QTimer giveUp;
    giveUp.setSingleShot(true);
    // If the end request got lost, Run would stay in its main loop; after 20 seconds this leaves
    // it with code 1 and marks the test as failed.
    QObject::connect(&giveUp, &QTimer::timeout, [&] {
        leftByTheTest = true;
        QCoreApplication::exit(1);
    });
    giveUp.start(20000);
    int code = -1;
    {
        CTovrinApp app;
        // Has to be in place before Run, since the signal comes while Run is still starting up.
        EndSignals endSignals;
        QObject::connect(&endSignals, &EndSignals::endRequested, [&app] { app.RequestEnd(); });
        code = app.Run();
    }
    // The end reached no main loop, and Qt keeps ending every loop until one
    // runs: the next tests' boxes need it to run once.
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    QApplication::exec();
    EXPECT_FALSE(leftByTheTest) << "the window opened and stayed";
    EXPECT_EQ(code, 0);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].details, winIni.string() + ": Permission denied");
    const auto ini = platform::IniFile::Load(platform::PrivateProfilePath(kCopierProfile));
    // The same number of keys as after the ordinary end in
    // StartsOnceSetsTheSpoolerAndSavesTheSettingsAtTheEnd.
    EXPECT_EQ(ini.Keys("Settings").size(), 11u) << "the settings were saved on the way out";
}

TEST_F(CopierApplication, AStartAfterAKillRemovesWhatTheKilledCopierLeftAndNothingElse)
{
    TempFolder temp;
    ScopedEnvironment tempEnv("TMPDIR", temp.Path().c_str());
    // A copier killed while it wrote WIN.INI and copied: its work files stay.
    QProcess killed;
    killed.setProgram(QStringLiteral(TOVRIN40_PROGRAM));
    // Carries COPIVA_WINDOWS_DIR and TMPDIR along, which the scoped variables have set in this
    // process.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    killed.setProcessEnvironment(env);
    killed.start();
    ASSERT_TRUE(killed.waitForStarted(10000));
    // Once "low" is written the child holds the lock, so the kill hits a copier that really owned
    // it.
    ASSERT_TRUE(WaitFor(
        [&] {
            return platform::IniFile::Load(platform::WinIniPath()).Value("spooler", "priority") == "low"
                || killed.state() != QProcess::Running;
        },
        20000));
    // Taken while the process runs, as QProcess answers 0 after its end.
    const std::string dead = std::to_string(killed.processId());
    ::kill(static_cast<pid_t>(killed.processId()), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(10000));
    // The work files carry their owner's process id. With id 4321 the first is WIN.INI.tmp4321,
    // and the start must see that no such process runs any more.
    const std::vector<fs::path> leftovers = {
        folder_ / ("WIN.INI.tmp" + dead),
        folder_ / ("tovrin40.ini.tmp" + dead),
        temp / ("lm-copiva-" + dead + "-Ab12Cd"),
        temp / ("copiva-job-" + dead + "-Ab12Cd"),
        temp / ("copiva-print-" + dead + "-Ab12Cd"),
    };
    // A process that runs (this one's parent), and other programs' files.
    const std::string live = std::to_string(getppid());
    // The parent's id belongs to a live process, so its files must stay. The others hold the dead
    // id but not a name of the copier's form, so the id alone must not be enough for removal.
    const std::vector<fs::path> kept = {
        folder_ / ("WIN.INI.tmp" + live),     temp / ("lm-copiva-" + live + "-Ab12Cd"), temp / ("lm" + dead + "Ab12Cd"),
        temp / ("other-" + dead + "-Ab12Cd"), folder_ / ("notes.tmp" + dead),
    };
    for (const auto& file : leftovers) std::ofstream(file) << "left";
    for (const auto& file : kept) std::ofstream(file) << "kept";

    CTovrinApp app;
    ASSERT_TRUE(app.InitInstance()) << "the kill freed the lock";
    for (const auto& file : leftovers) EXPECT_FALSE(fs::exists(file)) << file;
    for (const auto& file : kept) EXPECT_TRUE(fs::exists(file)) << file;
}

TEST_F(CopierApplication, StartsOnceSetsTheSpoolerAndSavesTheSettingsAtTheEnd)
{
    // Both values are out of range on purpose: Zoom 20 is raised to 50 and CopyNumber 70000
    // becomes 1, and the save at the end writes the corrected values back.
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

        // The lock also refuses a second application object within the same process.
        CTovrinApp second;
        EXPECT_FALSE(second.InitInstance());
        EXPECT_EQ(second.MainFrame(), nullptr);
        // Ending a refused start must not free the settings, which GetCopySettings shares across
        // the process.
        second.ExitInstance();
        EXPECT_NE(GetCopySettings(), nullptr) << "the refused start leaves the running one alone";

        GetCopySettings()->Brightness = 33;
        EXPECT_EQ(app.ExitInstance(), 0);
        // Null again after the end, so the settings must not be used past ExitInstance.
        EXPECT_EQ(GetCopySettings(), nullptr);
    }
    const auto ini = platform::IniFile::Load(platform::PrivateProfilePath(kCopierProfile));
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
    // Without a session folder an unusable Windows folder stops the start altogether.
    ScopedEnvironment noSession("XDG_RUNTIME_DIR", nullptr);
    {
        const fs::path missing = folder_ / "new" / "windows";
        ScopedEnvironment windows("COPIVA_WINDOWS_DIR", missing.c_str());
        CTovrinApp app;
        EXPECT_TRUE(app.InitInstance()) << app.StartFailure();
        // The start made both missing levels of the path before it put its lock there.
        EXPECT_TRUE(fs::exists(missing / "tovrin40.lock"));
    }
    std::ofstream(folder_ / "plain") << "not a folder";
    const fs::path unusable = folder_ / "plain" / "windows";
    ScopedEnvironment windows("COPIVA_WINDOWS_DIR", unusable.c_str());
    CTovrinApp app;
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(app.MainFrame(), nullptr);
    EXPECT_NE(app.StartFailure().find((unusable / "tovrin40.lock").string()), std::string::npos) << app.StartFailure();
    // ExitInstance has to cope with a start that made neither lock nor frame.
    app.ExitInstance();
}

TEST_F(CopierApplication, TheHelpMenuShowsTheInformationDialog)
{
    CTovrinApp app;
    ASSERT_TRUE(app.InitInstance());
    QString title, printerLine;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // Looks for this dialog's class and leaves other modal windows alone.
        if (auto* dialog = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget())) {
            title = dialog->windowTitle();
            printerLine = dialog->LineText(1252);
            dialog->accept();
        }
    });
    // Started before the trigger, which does not return until the dialog is closed; the timer
    // fires in the dialog's own loop, reads the texts and accepts it.
    closer.start(20);
    app.MainFrame()->AboutAction()->trigger();
    EXPECT_EQ(title, QStringLiteral("Acerca del Copiva"));
    EXPECT_TRUE(printerLine.startsWith(QStringLiteral("Nombre Impresora:\t\t"))) << printerLine.toStdString();
}

} // namespace
