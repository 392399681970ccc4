/*
 * Drives a strip of three tabs with simulated clicks and compares what it draws with the skin
 * pictures. The fixture shows the host first, then gives each tab three bitmaps and a page, with
 * the first tab selected and only its page visible. Clicks are sent to the host's window at strip
 * coordinates, so a press that the strip's shape lets through is counted by the host. The last
 * case needs no window and checks a tab item alone.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "CTabStrip.h"
#include "SkinTestSupport.h"

class TabStripWidget : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.ShowAndWait();
        const unsigned ids[3][3] = { { 216, 229, 257 }, { 217, 230, 258 }, { 219, 231, 259 } };
        strip = new CTabStrip(&host);
        strip->setGeometry(15, 143, 273, 35);
        for (int i = 0; i < 3; ++i) {
            pages[i] = new QWidget(&host);
            auto tab = std::make_unique<CTabItem>();
            tab->SetBitmaps(ids[i][0], ids[i][1], ids[i][2]);
            tab->SetPage(pages[i]);
            if (i == 0)
                tab->Select();
            else
                tab->Deselect();
            pages[i]->setVisible(i == 0);
            // The raw pointer is taken before the tab is moved into the strip, so items keeps the
            // creation order while Tabs() is reordered by a selection.
            items[i] = tab.get();
            strip->AddTab(std::move(tab));
        }
        strip->show();
    }
    // The click goes to the window and not to the strip, so that Qt itself finds the receiving
    // widget.
    void ClickStrip(QPoint at) { QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, strip->mapTo(&host, at)); }
    PressRecordingHost host;
    CTabStrip* strip = nullptr;
    QWidget* pages[3] = {};
    CTabItem* items[3] = {};
};

TEST_F(TabStripWidget, ClickingATabBringsItsPageForward)
{
    ClickStrip({ 2 + 84 + 50, 20 }); // the middle of the second tab
    EXPECT_EQ(strip->Tabs().front().get(), items[1]);
    EXPECT_FALSE(pages[0]->isVisible());
    EXPECT_TRUE(pages[1]->isVisible());
    EXPECT_TRUE(items[0]->Back());
    EXPECT_FALSE(items[1]->Back());
    ClickStrip({ 2 + 84 + 50, 20 }); // again: nothing changes
    EXPECT_EQ(strip->Tabs().front().get(), items[1]);
    EXPECT_TRUE(pages[1]->isVisible());
    EXPECT_EQ(host.presses, 0);
}

TEST_F(TabStripWidget, OverlapGoesToTheNearerTabAndGapsFallThrough)
{
    // x = 95 lies on both the first and the second tab's shape; the first is in front.
    ASSERT_TRUE(items[0]->HitTest(95, 30));
    ASSERT_TRUE(items[1]->HitTest(95, 30));
    ClickStrip({ 95, 30 });
    EXPECT_EQ(strip->Tabs().front().get(), items[0]);
    ClickStrip({ 270, 1 }); // above every tab
    // One press in all: the click at (95, 30) was taken by the strip, the one at (270, 1) was not.
    EXPECT_EQ(host.presses, 1);
}

TEST_F(TabStripWidget, FrontTabDrawnOnTopAndBackTabsDimmer)
{
    const QImage shot = Grab(*strip);
    // 216 is the first bitmap of the selected tab, 258 the third bitmap of the second tab.
    const QImage front = LoadSkinPicture(216), back2 = LoadSkinPicture(258);
    EXPECT_EQ(shot.pixel(30, 30), front.pixel(30, 30));
    EXPECT_EQ(shot.pixel(150, 30), back2.pixel(150, 30));
    EXPECT_EQ(shot.pixel(270, 1), qRgb(10, 200, 30)) << "the form shows beside the tabs";
}

TEST(TabItem, MissingBitmapsThrowAndNoMaskMeansEverywhere)
{
    CTabItem tab;
    try {
        tab.SetBitmaps(216, 9999, 257);
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "can't load bitmaps for tabs");
    }
    CTabItem unloaded;
    EXPECT_TRUE(unloaded.HitTest(5, 5));
}
