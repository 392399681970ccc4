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
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class CopierProgram : public ::testing::Test {
protected:
    CopierProgram() : windows_("COPIVA_WINDOWS_DIR", folder_.Path().c_str()) { }
    ~CopierProgram() override
    {
        for (auto& process : processes_) {
            process->kill();
            process->waitForFinished(5000);
        }
    }

    QProcess& Start()
    {
        auto& process = *processes_.emplace_back(std::make_unique<QProcess>());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("COPIVA_WINDOWS_DIR"), QString::fromStdString(folder_.Path().string()));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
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

    platform::WriteProfileString("spooler", "priority", "high");
    for (int again = 0; again < 2; ++again) {
        QProcess& second = Start();
        ASSERT_TRUE(second.waitForFinished(20000)) << "a refused start ends by itself";
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_TRUE(SpoolerPriority("high")) << "a refused start makes no frame";
        EXPECT_EQ(first.state(), QProcess::Running);
    }

    first.kill();
    ASSERT_TRUE(first.waitForFinished(10000));
    QProcess& third = Start();
    EXPECT_TRUE(WaitUntilRunning(third)) << "the lock went with the first instance";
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
        EXPECT_FALSE(second.InitInstance());
        EXPECT_EQ(second.MainFrame(), nullptr);
        second.ExitInstance();
        EXPECT_NE(GetCopySettings(), nullptr) << "the refused start leaves the running one alone";

        GetCopySettings()->Brightness = 33;
        EXPECT_EQ(app.ExitInstance(), 0);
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
    closer.start(20);
    app.MainFrame()->AboutAction()->trigger();
    EXPECT_EQ(title, QStringLiteral("Acerca del Copiva"));
    EXPECT_TRUE(printerLine.startsWith(QStringLiteral("Nombre Impresora:\t\t"))) << printerLine.toStdString();
}

} // namespace
