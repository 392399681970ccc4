/*
 * Checks the scan area against description files written to a temporary folder, which
 * COPIVA_PROGRAM_DIR names as the program's folder. A test that needs a scanner writes its
 * description first and then loads it by file name; a name that was not written leads to the
 * built-in defaults. The remaining tests start from those defaults, a bed of 8.48 x 11 inches at
 * 360 dpi, and follow sizes, crops, zoom and paper lists from there.
 */
#include "imaging/ScanArea.h"

#include "imaging/ProfileDataFormats.h"

#include "DataTreeTestFiles.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

namespace {

class ScanAreaTest : public ::testing::Test {
protected:
    ScanAreaTest() : program_("COPIVA_PROGRAM_DIR", folder_.Path().c_str()) { }

    void Describe(std::string_view file, std::string_view text)
    {
        WriteText(folder_.Path() / "data" / "scanners" / std::string(file), text);
    }

    // Must stay declared above program_, whose initializer reads this folder's path: members are
    // built in the order of declaration.
    TempFolder folder_;
    ScopedEnvironment program_;
};

// The starting resolution is 360, although 600 ends the list: the defaults do not follow the
// last-entry rule of a description.
void ExpectDefaults(const CScanArea& area)
{
    EXPECT_DOUBLE_EQ(area.GetWidth(), 8.48);
    EXPECT_DOUBLE_EQ(area.GetHeight(), 11.0);
    EXPECT_EQ(area.GetResolution(), 360);
    EXPECT_EQ(area.GetResolutions(), std::vector<int>({ 50, 72, 120, 180, 240, 300, 360, 600 }));
}

TEST_F(ScanAreaTest, DescriptionGivesBedAndResolutions)
{
    Describe("kfb.dat", "Kaldo FB\r\nKALDO   FB\r\n3\r\n100 100\r\n200 200\r\n400 400\r\n1\r\n1\r\n8.5\r\n14\r\n");
    CScanArea area("kfb.dat");
    EXPECT_EQ(area.GetModelName(), "kfb.dat");
    EXPECT_EQ(area.GetRecordName(), "Kaldo FB");
    EXPECT_DOUBLE_EQ(area.GetWidth(), 8.5);
    EXPECT_DOUBLE_EQ(area.GetHeight(), 14.0);
    EXPECT_EQ(area.GetResolution(), 400);
    // 800 is twice the listed 400, so it is usable without being listed; 300 is neither listed nor
    // the double of 100, 200 or 400.
    EXPECT_TRUE(area.IsResolutionUsable(800));
    EXPECT_FALSE(area.IsResolutionUsable(300));
    EXPECT_FALSE(area.HasResolution(800));
    EXPECT_TRUE(area.HasResolution(200));
    DoubleRect crop;
    area.GetCropRect(crop);
    EXPECT_EQ(crop, (DoubleRect { 0.0, 0.0, 8.5, 14.0 }));
    EXPECT_EQ(area.GetWidthPixels(), 3400);
    IntRect pixels;
    area.GetAreaRectPixels(pixels);
    EXPECT_EQ(pixels, IntRect(0, 0, 3400, 5600));

    // A reload keeps the crop rectangle.
    area.SetCropRect(DoubleRect { 1.0, 1.0, 2.0, 2.0 });
    // No such file was written, so bed and resolutions fall back to the defaults while the crop
    // stays.
    area.Load("missing.dat");
    ExpectDefaults(area);
    area.GetCropRect(crop);
    EXPECT_EQ(crop, (DoubleRect { 1.0, 1.0, 2.0, 2.0 }));
}

TEST_F(ScanAreaTest, UnusableDescriptionsGiveTheDefaults)
{
    // In order: no resolutions, a negative count, only resolutions that are not positive, a text
    // that ends before the bed, and bytes that are no description. Of the beds after them, 1e10
    // inches at 600 dpi would be 6e12 pixels, far beyond a 32-bit int.
    const std::string_view descriptions[] = {
        "S\r\nI\r\n0\r\n1\r\n1\r\n8.5\r\n14\r\n",
        "S\r\nI\r\n-3\r\n1\r\n1\r\n8.5\r\n14\r\n",
        "S\r\nI\r\n2\r\n0\r\n-300\r\n1\r\n1\r\n8.5\r\n14\r\n",
        "S\r\nI\r\n2\r\n300\r\n",
        "garbage \xFF\xFE",
        // Beds no scanner has, which overflow the conversions to pixels.
        "S\r\nI\r\n1\r\n600\r\n1\r\n1\r\n1e10\r\n14\r\n",
        "S\r\nI\r\n1\r\n600\r\n1\r\n1\r\n8.5\r\n2e7\r\n",
        "S\r\nI\r\n1\r\n600\r\n1\r\n1\r\n-8.5\r\n14\r\n",
    };
    for (std::string_view text : descriptions) {
        Describe("bad.dat", text);
        CScanArea area("bad.dat", "");
        ExpectDefaults(area);
        EXPECT_EQ(area.GetRecordName(), "bad.dat");
        EXPECT_FALSE(area.UsesTwain());
        // Shows that a resolution above 0 is in place: 3600 / 360 is 10 inches, whereas
        // SetAreaPixels would return early at 0 and leave 8.48.
        area.SetAreaPixels(3600, 3600);
        EXPECT_DOUBLE_EQ(area.GetWidth(), 10.0);
    }
}

TEST_F(ScanAreaTest, TwainSourceFollowsTheDescription)
{
    // Only this description goes on after the bed size. Its "Source" line makes the scanner a
    // TWAIN one but is not taken as the source name, which comes from the caller alone.
    Describe("tw.dat", "T\r\nI\r\n1\r\n300\r\n1\r\n1\r\n8.5\r\n11\r\n\r\nSource\r\n");
    Describe("flat.dat", "F\r\nI\r\n1\r\n300\r\n1\r\n1\r\n8.5\r\n11\r\n");
    struct Case {
        std::string_view model, source;
        bool twain;
        std::string_view kept;
    };
    const Case cases[] = {
        { "tw.dat", "", true, "" },
        { "tw.dat", "Kaldo Source", true, "Kaldo Source" },
        { "flat.dat", "Kaldo Source", false, "" },
        { "none.dat", "Kaldo Source", true, "Kaldo Source" },
        { "none.dat", "", false, "" },
        { "", "", false, "" },
    };
    for (const Case& c : cases) {
        CScanArea area;
        area.Load(c.model, c.source);
        EXPECT_EQ(area.UsesTwain(), c.twain) << c.model << "/" << c.source;
        EXPECT_EQ(area.GetTwainSourceName(), c.kept) << c.model << "/" << c.source;
    }
}

// A size given in pixels is stored in inches: it comes back as the same
// pixels at its resolution, and truncated like any bed at another one.
TEST_F(ScanAreaTest, PixelSizesComeBackWhole)
{
    struct Case {
        int dpi, width, height;
    };
    const Case cases[] = {
        { 360, 1, 13 },      { 360, 26, 49 }, { 100, 29, 57 }, { 100, 57, 29 }, { 300, 2550, 3300 }, // Letter
        { 240, 2040, 2640 },                                                                         // Letter
        { 240, 1983, 2806 }, // A4, a column short
        { 360, 3058, 3958 }, // Letter, less a scanner's margin
    };
    for (const Case& c : cases) {
        CScanArea area;
        // The resolution has to be set first, because SetAreaPixels divides by the current one.
        area.SetResolution(c.dpi);
        area.SetAreaPixels(c.width, c.height);
        // Without the tolerance 29 pixels at 100 dpi would come back as 28, since 0.29 * 100 is
        // 28.999999999999996 in binary.
        EXPECT_EQ(area.GetWidthPixels(), c.width) << c.dpi << " dpi";
        EXPECT_EQ(area.GetHeightPixels(), c.height) << c.dpi << " dpi";
        IntRect rect;
        area.GetAreaRectPixels(rect);
        EXPECT_EQ(rect, IntRect(0, 0, c.width, c.height)) << c.dpi << " dpi";
    }

    CScanArea area;
    area.SetAreaPixels(13, 49); // at 360 dpi
    // The bed keeps its inches, so twice the resolution gives twice the pixels.
    area.SetResolution(720);
    EXPECT_EQ(area.GetWidthPixels(), 26);
    EXPECT_EQ(area.GetHeightPixels(), 98);
    area.SetResolution(100); // 3.61 and 13.61 pixels
    EXPECT_EQ(area.GetWidthPixels(), 3);
    EXPECT_EQ(area.GetHeightPixels(), 13);

    // A bed in inches is still cut to whole pixels.
    area.Load("");
    EXPECT_EQ(area.GetWidthPixels(), 3052); // 3052.8
    area.SetResolution(72);
    EXPECT_EQ(area.GetWidthPixels(), 610); // 610.56
    EXPECT_EQ(area.GetHeightPixels(), 792);
}

TEST_F(ScanAreaTest, CropIsClampedAndCutToHundredths)
{
    CScanArea area;
    struct Case {
        DoubleRect in, out;
    };
    // The first crop is 11 high and slides up by 2, then right by 1, which takes 4.567 to 5.567
    // and the cut to 5.56. The second must pass unchanged, though 1.15 * 100 falls just short of
    // 115. The third is cut to the bed, and the fourth keeps its size and moves back by 0.52 and
    // 1.
    const Case cases[] = {
        { { -1.0, 2.0, 4.567, 13.0 }, { 0.0, 0.0, 5.56, 11.0 } },
        { { 0.29, 0.58, 1.15, 2.01 }, { 0.29, 0.58, 1.15, 2.01 } },
        { { 0.0, 0.0, 20.0, 30.0 }, { 0.0, 0.0, 8.48, 11.0 } },
        { { 8.0, 10.0, 9.0, 12.0 }, { 7.48, 9.0, 8.48, 11.0 } },
    };
    for (const Case& c : cases) {
        area.SetCropRect(c.in);
        DoubleRect crop;
        area.GetCropRect(crop);
        EXPECT_DOUBLE_EQ(crop.left, c.out.left);
        EXPECT_DOUBLE_EQ(crop.top, c.out.top);
        EXPECT_DOUBLE_EQ(crop.right, c.out.right);
        EXPECT_DOUBLE_EQ(crop.bottom, c.out.bottom);
    }
    area.SetCropRect(DoubleRect { 1.0, 1.0, 2.0, 2.0 });
    // The size is applied from the old corner at 1, 1. A height of 20 is cut to 11, giving 1 to
    // 12, and the slide back into the bed moves the top to 0.
    area.SetCropSize(0.29, 20.0);
    DoubleRect crop;
    area.GetCropRect(crop);
    EXPECT_DOUBLE_EQ(crop.right, 1.29);
    EXPECT_DOUBLE_EQ(crop.top, 0.0);
    EXPECT_DOUBLE_EQ(crop.bottom, 11.0);
}

TEST_F(ScanAreaTest, ZoomAndFittingPapers)
{
    CScanArea area;
    // The -5 wraps to a huge unsigned value and so ends at the upper limit, not the lower.
    const std::pair<unsigned, unsigned> zooms[]
        = { { 30, 50 }, { 150, 150 }, { 250, 200 }, { static_cast<unsigned>(-5), 200 } };
    for (auto [in, out] : zooms) {
        area.SetZoom(in);
        EXPECT_EQ(area.GetZoom(), out);
    }
    std::vector<PaperSize> papers = area.BuildFittingPaperList();
    // 11x17 is too wide for the bed. 8.5x11 fits because its listed width is 8.48, the same as the
    // bed's.
    ASSERT_EQ(papers.size(), 4u);
    EXPECT_EQ(papers[0].name, "3x5");
    EXPECT_EQ(papers[3].name, "8.5x11");
    EXPECT_DOUBLE_EQ(papers[3].width, 8.48);
    EXPECT_DOUBLE_EQ(papers[1].height, 6.0);
    EXPECT_EQ(area.GetBandHeight(), 10);

    EXPECT_TRUE(CScanArea::ParsePaperSizeList("").empty());
    // Two bars make one entry, so B is dropped. Unreadable numbers do not drop an entry: it stays
    // with size 0.
    EXPECT_EQ(CScanArea::ParsePaperSizeList("A| 1 2 |B").size(), 1u);
    EXPECT_EQ(CScanArea::ParsePaperSizeList("A| x y |").front().width, 0.0);
}

}
