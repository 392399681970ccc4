#include "platform/HelpWindow.h"
#include "platform/WinHelp.h"

#include "testsupport/ScopedEnvironment.h"

#include <QDir>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

namespace {

// The help the build lays out in the program folder, as both programs name it.
class InstalledHelp : public ::testing::Test {
protected:
    std::filesystem::path ProgramFolder() const { return std::getenv("COPIVA_BUILD_PROGRAM_DIR"); }
    ScopedEnvironment program_ { "COPIVA_PROGRAM_DIR", std::getenv("COPIVA_BUILD_PROGRAM_DIR") };
};

std::string Read(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What the page's href and src attributes name, without their #anchors.
std::vector<std::string> LinkedFiles(const std::string& page)
{
    std::vector<std::string> names;
    for (const std::string attribute : { "href=\"", "src=\"" }) {
        for (auto at = page.find(attribute); at != std::string::npos; at = page.find(attribute, at + 1)) {
            const auto start = at + attribute.size();
            const auto end = page.find_first_of("\"#", start);
            if (end != std::string::npos && end > start) names.push_back(page.substr(start, end - start));
        }
    }
    return names;
}

TEST_F(InstalledHelp, BothProgramsFindTheirHelp)
{
    EXPECT_TRUE(platform::HelpFileExists((ProgramFolder() / "duplix.hlp").string()));
    EXPECT_TRUE(platform::HelpFileExists("Tintvo.hlp")); // a bare name, as the profile builder passes it
}

// Every link of every page leads to a page or a file of the same help, and
// every page is a Spanish UTF-8 page with a title.
TEST_F(InstalledHelp, EveryLinkOfEveryPageLeadsSomewhere)
{
    for (const char* helpFile : { "duplix.hlp", "Tintvo.hlp" }) {
        const std::filesystem::path folder = platform::HelpFolder(helpFile);
        ASSERT_FALSE(folder.empty()) << helpFile;
        std::set<std::filesystem::path> reached { folder / "index.html" };
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().extension() != ".html") continue;
            SCOPED_TRACE(entry.path().string());
            const std::string text = Read(entry.path());
            EXPECT_NE(text.find("<html lang=\"es\">"), std::string::npos);
            EXPECT_NE(text.find("<meta charset=\"utf-8\">"), std::string::npos);
            EXPECT_NE(text.find("<title>"), std::string::npos);
            for (const std::string& name : LinkedFiles(text)) {
                EXPECT_TRUE(std::filesystem::is_regular_file(folder / name)) << name;
                reached.insert(folder / name);
            }
        }
        // No page is left without a way to it.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            EXPECT_TRUE(reached.count(entry.path())) << entry.path() << " is linked from nowhere";
    }
}

// The wizard's pages and the copier's tab pages open at their own help page.
TEST_F(InstalledHelp, EachDialogTemplateHasItsContextPage)
{
    const std::pair<const char*, std::vector<unsigned>> contexts[] = {
        { "Tintvo.hlp", { 131, 132, 133, 134, 138, 140, 141, 142 } },
        { "duplix.hlp", { 183, 184, 233 } },
    };
    for (const auto& [helpFile, ids] : contexts) {
        const std::filesystem::path folder = platform::HelpFolder(helpFile);
        for (unsigned id : ids)
            EXPECT_TRUE(std::filesystem::is_regular_file(folder / ("context-" + std::to_string(id) + ".html")))
                << helpFile << " " << id;
    }
}

// The program's own help window reads the pages with their accents; its
// picture is left in the build tree to look at.
TEST_F(InstalledHelp, TheHelpWindowShowsBothIndexesReadably)
{
    const std::pair<const char*, const char*> indexes[]
        = { { "duplix.hlp", "Hacer una copia" }, { "Tintvo.hlp", "Cómo se crea un perfil" } };
    const QString pictures = QString::fromStdString((ProgramFolder().parent_path() / "screenshots").string());
    QDir().mkpath(pictures);
    for (const auto& [helpFile, heading] : indexes) {
        platform::HelpWindow* window = platform::ShowHelpWindow(platform::HelpFolder(helpFile) / "index.html");
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->Browser().toPlainText().contains(QString::fromUtf8(heading))) << helpFile;
        window->grab().save(pictures + QStringLiteral("/helpwindow-%1.png").arg(QString::fromUtf8(helpFile)));
        window->close();
    }
}

}
