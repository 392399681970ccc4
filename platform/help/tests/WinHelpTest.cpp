#include "platform/WinHelp.h"

#include "testsupport/TempFolder.h"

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
    void TearDown() override { platform::SetHelpHook({}); }

    void WritePage(const std::filesystem::path& relative)
    {
        std::filesystem::create_directories((folder_.Path() / relative).parent_path());
        std::ofstream(folder_.Path() / relative) << "<html></html>";
    }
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
    WritePage("other/index.html");
    EXPECT_FALSE(platform::HelpFileExists((folder_.Path() / "other.txt").string()));
    EXPECT_TRUE(requests_.empty());
}

}
