/*
 * Checks which page each help request ends at, using pages written to a temporary folder. The
 * fixture's hook records the requests and answers true, so no browser opens and the tests compare
 * the recorded paths. Two tests do without the recording: one takes the hook away to see the
 * message box, the other calls the help window directly.
 */
#include "platform/WinHelp.h"

#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempFolder.h"

#include "platform/HelpWindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QVariant>

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace {

class WinHelpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetHelpHook([this](const platform::HelpRequest& request) {
            requests_.push_back(request);
            return true;
        });
    }
    // The hook holds a pointer to this fixture, so it must be gone before the fixture is
    // destroyed.
    void TearDown() override { platform::SetHelpHook({}); }

    void WritePage(const std::filesystem::path& relative)
    {
        std::filesystem::create_directories((folder_.Path() / relative).parent_path());
        std::ofstream(folder_.Path() / relative) << "<html></html>";
    }
    // Just a name: the .hlp file itself is not created, since the folder of pages beside it is
    // what counts.
    std::string HelpFile() const { return (folder_.Path() / "duplix.hlp").string(); }

    TempFolder folder_;
    std::vector<platform::HelpRequest> requests_;
};

TEST_F(WinHelpTest, IndexAndContextPagesOpenFromTheFolderOfTheFileName)
{
    WritePage("duplix/index.html");
    WritePage("duplix/context-1240.html");
    ASSERT_TRUE(platform::HelpFileExists(HelpFile()));

    EXPECT_TRUE(platform::WinHelp(nullptr, HelpFile(), platform::HELP_INDEX, 0));
    EXPECT_TRUE(platform::WinHelp(nullptr, HelpFile(), platform::HELP_CONTEXT, 1240));
    // A context without a page of its own shows the index.
    EXPECT_TRUE(platform::WinHelp(nullptr, HelpFile(), platform::HELP_CONTEXT, 7));
    ASSERT_EQ(requests_.size(), 3u);
    EXPECT_EQ(requests_[0].page, folder_.Path() / "duplix" / "index.html");
    EXPECT_EQ(requests_[1].page, folder_.Path() / "duplix" / "context-1240.html");
    EXPECT_EQ(requests_[1].data, 1240u);
    EXPECT_EQ(requests_[2].page, folder_.Path() / "duplix" / "index.html");
}

TEST_F(WinHelpTest, AFileWithoutPagesIsMissingAndOpensNothing)
{
    EXPECT_FALSE(platform::HelpFileExists(HelpFile()));
    EXPECT_FALSE(platform::WinHelp(nullptr, HelpFile(), platform::HELP_INDEX, 0));
    // This folder does have an index, so the next check fails on the ".txt" ending alone.
    WritePage("other/index.html");
    EXPECT_FALSE(platform::HelpFileExists((folder_.Path() / "other.txt").string()));
    EXPECT_TRUE(requests_.empty());
}

// A bare name is looked for in the program folder, then in the Windows
// folder, with its folder's name matched regardless of letter case.
TEST_F(WinHelpTest, ABareNameIsLookedForInTheProgramFolderThenTheWindowsFolder)
{
    const auto program = folder_.Path() / "bin";
    const auto windows = folder_.Path() / "win";
    std::filesystem::create_directories(program);
    std::filesystem::create_directories(windows);
    // Both lookup folders are moved into the temporary folder, so help installed on the machine
    // cannot change the result.
    ScopedEnvironment programDir("COPIVA_PROGRAM_DIR", program.c_str());
    ScopedEnvironment windowsDir("COPIVA_WINDOWS_DIR", windows.c_str());

    EXPECT_FALSE(platform::HelpFileExists("Tintvo.hlp"));
    // The pages are in the Windows folder alone, in capitals: the answer has to carry the spelling
    // on disk, not that of the name asked for.
    WritePage("win/TINTVO/INDEX.HTML");
    EXPECT_EQ(platform::HelpFolder("Tintvo.hlp"), windows / "TINTVO");
    // Now both folders have pages, and the program folder must win.
    WritePage("bin/tintvo/index.html");
    WritePage("bin/tintvo/Context-5.html");
    EXPECT_EQ(platform::HelpFolder("Tintvo.HLP"), program / "tintvo");

    EXPECT_TRUE(platform::WinHelp(nullptr, "Tintvo.hlp", platform::HELP_CONTENTS, 0));
    EXPECT_TRUE(platform::WinHelp(nullptr, "Tintvo.hlp", platform::HELP_CONTEXT, 5));
    ASSERT_EQ(requests_.size(), 2u);
    EXPECT_EQ(requests_[0].page, program / "tintvo" / "index.html");
    // The request builds "context-5.html", yet the recorded page has the capital of the file on
    // disk.
    EXPECT_EQ(requests_[1].page, program / "tintvo" / "Context-5.html");
}

TEST_F(WinHelpTest, TheApplicationsHelpFileIsTheProgramsNameUnlessSet)
{
    ScopedEnvironment programDir("COPIVA_PROGRAM_DIR", folder_.Path().c_str());
    const std::string program = QCoreApplication::applicationFilePath().toStdString();
    // The expected name is the program file's stem plus ".hlp", in the folder set above.
    const auto expected = folder_.Path() / (std::filesystem::path(program).stem().string() + ".hlp");
    EXPECT_EQ(platform::ApplicationHelpFile(), expected.string());

    WritePage("duplix/index.html");
    platform::SetApplicationHelpFile(HelpFile());
    EXPECT_EQ(platform::ApplicationHelpFile(), HelpFile());
    EXPECT_TRUE(platform::ApplicationWinHelp(nullptr, platform::HELP_INDEX, 0));
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0].page, folder_.Path() / "duplix" / "index.html");
    // Setting an invalid variant removes a dynamic property. The application object outlives this
    // test, so a value left behind would become the help file of the tests that follow.
    qApp->setProperty("copivaHelpFile", QVariant());
}

// Without the hook a missing help file is said to the user, who would
// otherwise see nothing happen.
TEST_F(WinHelpTest, AMissingHelpFileIsToldToTheUser)
{
    platform::SetHelpHook({});
    QString told;
    QTimer closer;
    // The warning box runs its own event loop and holds up WinHelp until it is closed. The timer
    // fires inside that loop, notes the text and closes the box; without it the test would hang.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            told = box->text();
            box->close();
        }
    });
    closer.start(10);
    // The context id plays no part here: the folder is already missing before a page is chosen.
    EXPECT_FALSE(platform::WinHelp(nullptr, HelpFile(), platform::HELP_CONTEXT, 3));
    EXPECT_TRUE(told.contains(QStringLiteral("duplix.hlp"))) << told.toStdString();
}

TEST_F(WinHelpTest, TheHelpWindowShowsPagesAndFollowsTheirLinksInOneWindow)
{
    std::filesystem::create_directories(folder_.Path() / "duplix");
    // The title starts with a letter of two UTF-8 bytes, so the title check below also shows that
    // the page's charset is obeyed.
    std::ofstream(folder_.Path() / "duplix" / "index.html")
        << "<html><head><meta charset=\"utf-8\"><title>\xc3\x8dndice</title></head>"
           "<body><p>Primera</p><a href=\"otra.html\">otra</a></body></html>";
    std::ofstream(folder_.Path() / "duplix" / "otra.html")
        << "<html><head><title>Otra</title></head><p>Segunda</p></html>";

    platform::HelpWindow* window = platform::ShowHelpWindow(folder_.Path() / "duplix" / "index.html");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->testAttribute(Qt::WA_QuitOnClose)); // the program ends with its own windows
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("\xc3\x8dndice"));
    EXPECT_TRUE(window->Browser().toPlainText().contains(QStringLiteral("Primera")));

    // A relative address is resolved against the page being shown, as a clicked link would be, and
    // the window title must change with it.
    window->Browser().setSource(QUrl(QStringLiteral("otra.html")));
    EXPECT_TRUE(window->Browser().toPlainText().contains(QStringLiteral("Segunda")));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Otra"));

    EXPECT_EQ(platform::ShowHelpWindow(folder_.Path() / "duplix" / "index.html"), window);
    // The missing page is refused before the window is touched, so the text checked next is still
    // that of the index.
    EXPECT_EQ(platform::ShowHelpWindow(folder_.Path() / "duplix" / "falta.html"), nullptr);
    EXPECT_TRUE(window->Browser().toPlainText().contains(QStringLiteral("Primera")));
    window->close();
}

}
