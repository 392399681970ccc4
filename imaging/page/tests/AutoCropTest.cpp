#include "imaging/AutoCrop.h"

#include "platform/TarnDib.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

void PrintTo(const IntRect& r, std::ostream* out)
{
    *out << "(" << r.Left() << ", " << r.Top() << ", " << r.Right() << ", " << r.Bottom() << ")";
}

namespace {

struct Colour {
    int red, green, blue;
};

// A prescan to draw on in top-down image coordinates.
class Prescan {
public:
    Prescan(int width, int height, Colour bed) : dib_(std::make_unique<CTarnDib>(QSize(width, height), 24))
    {
        Paint(0, 0, width, height, bed);
    }

    // Fills columns [left, right) of image rows [top, bottom).
    Prescan& Paint(int left, int top, int right, int bottom, Colour c)
    {
        for (int y = top; y < bottom; ++y) {
            unsigned char* row = dib_->getLineStart(dib_->getHeight() - 1 - y);
            for (int x = left; x < right; ++x) {
                row[3 * x] = static_cast<unsigned char>(c.blue);
                row[3 * x + 1] = static_cast<unsigned char>(c.green);
                row[3 * x + 2] = static_cast<unsigned char>(c.red);
            }
        }
        return *this;
    }

    IntRect Crop() const
    {
        IntRect result(-1, -1, -1, -1);
        AutoCrop(*dib_, result);
        return result;
    }

    int Width() const { return dib_->getWidth(); }
    int Height() const { return dib_->getHeight(); }

private:
    std::unique_ptr<CTarnDib> dib_;
};

// A colour whose grey ((R + G + B) / 3) equals the neutral bed's, so only its
// chroma marks it: the found box is then exact.
constexpr Colour kBed { 100, 100, 100 };
constexpr Colour kInk { 150, 50, 100 }; // grey 100, chroma 100
constexpr Colour kWhite { 255, 255, 255 };

TEST(AutoCrop, ABlankBedGivesTheDefaultBox)
{
    for (Colour bed : { kWhite, kBed, Colour { 0, 0, 0 } }) {
        SCOPED_TRACE(bed.red);
        Prescan blank(60, 80, bed);
        EXPECT_EQ(blank.Crop(), IntRect(2, 3, 58, 79));
    }
    EXPECT_EQ(Prescan(9, 9, kWhite).Crop(), IntRect(2, 3, 7, 8));
}

TEST(AutoCrop, ColouredAreaGivesExactColumnsAndRowsOneBelow)
{
    // Image rows 30..79, columns 20..59 of a 100 x 120 prescan.
    Prescan scan(100, 120, kBed);
    scan.Paint(20, 30, 60, 80, kInk);
    EXPECT_EQ(scan.Crop(), IntRect(20, 31, 60, 81));
}

TEST(AutoCrop, MarksTooSmallOrOnlyAtTheBorderGiveTheDefaultBox)
{
    struct Area {
        int left, top, right, bottom;
    };
    struct Case {
        const char* what;
        std::vector<Area> marks;
    };
    const Case cases[] = {
        { "one coloured pixel", { { 40, 40, 41, 41 } } },
        { "a line of eight across", { { 30, 40, 38, 41 } } },
        { "a line of eight down", { { 30, 40, 31, 48 } } },
        { "an eight by eight square", { { 30, 40, 38, 48 } } },
        { "the top two rows", { { 0, 0, 60, 2 } } },
        { "the bottom two rows", { { 0, 78, 60, 80 } } },
        { "the left two columns", { { 0, 0, 2, 80 } } },
        { "the right two columns", { { 58, 0, 60, 80 } } },
        { "top two rows and left two columns", { { 0, 0, 60, 2 }, { 0, 0, 2, 80 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Prescan scan(60, 80, kBed);
        for (const Area& a : c.marks) scan.Paint(a.left, a.top, a.right, a.bottom, kInk);
        EXPECT_EQ(scan.Crop(), IntRect(2, 3, 58, 79));
    }
}

TEST(AutoCrop, NineInARowIsEnough)
{
    Prescan across(60, 80, kBed);
    across.Paint(30, 40, 39, 41, kInk);
    EXPECT_EQ(across.Crop(), IntRect(30, 41, 39, 42));

    // A long vertical line counts through its first nine pixels from the
    // image's bottom (the vertical filter walks memory rows upward).
    Prescan down(60, 80, kBed);
    down.Paint(30, 20, 31, 50, kInk);
    EXPECT_EQ(down.Crop(), IntRect(30, 42, 31, 51));
}

TEST(AutoCrop, ChromaThresholdIsTwentySix)
{
    struct Case {
        Colour colour;
        bool marked;
    };
    const Case cases[] = {
        { { 113, 87, 100 }, true },  // chroma 26, grey 100
        { { 112, 87, 101 }, false }, // chroma 25, grey 100
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour.red);
        Prescan scan(60, 80, kBed);
        scan.Paint(10, 10, 50, 70, c.colour);
        EXPECT_EQ(scan.Crop(), c.marked ? IntRect(10, 11, 50, 71) : IntRect(2, 3, 58, 79));
    }
}

TEST(AutoCrop, MarksInTheOuterRowsDoNotCrossTheBox)
{
    // A document inside and stray marks in the outermost rows and columns:
    // the box is the document's, never turned inside out.
    Prescan scan(60, 80, kBed);
    scan.Paint(0, 0, 60, 2, kInk).Paint(0, 78, 60, 80, kInk).Paint(0, 0, 2, 80, kInk);
    scan.Paint(20, 30, 40, 50, kInk);
    const IntRect box = scan.Crop();
    EXPECT_EQ(box, IntRect(20, 31, 40, 51));
    EXPECT_LT(box.Left(), box.Right());
    EXPECT_LT(box.Top(), box.Bottom());
}

TEST(AutoCrop, FindsAPaperDocumentOnAWhiteBedInADraftScan)
{
    // 8.5 x 11.7 inch bed at 50 dpi; a sheet of slightly grey paper with a
    // picture and a line of text, its corner 1 x 1.5 inch from the bed's.
    Prescan scan(425, 585, { 252, 252, 252 });
    const int left = 50, top = 75, right = 350, bottom = 475;
    scan.Paint(left, top, right, bottom, { 228, 226, 224 });
    scan.Paint(80, 110, 200, 200, { 40, 120, 200 });
    scan.Paint(80, 300, 320, 306, { 20, 20, 20 });
    const IntRect box = scan.Crop();
    EXPECT_NEAR(box.Left(), left, 3);
    EXPECT_NEAR(box.Right(), right, 3);
    EXPECT_NEAR(box.Top(), top, 3);
    EXPECT_NEAR(box.Bottom(), bottom, 3);
}

TEST(AutoCrop, ImagesSmallerThanTheFiltersGiveTheWholeImage)
{
    const QSize sizes[] = { { 8, 40 }, { 40, 8 }, { 1, 1 }, { 3, 3 } };
    for (QSize size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        Prescan scan(size.width(), size.height(), kInk);
        EXPECT_EQ(scan.Crop(), IntRect(0, 0, size.width(), size.height()));
    }
    IntRect result(5, 5, 5, 5);
    AutoCrop(CTarnDib(), result);
    EXPECT_EQ(result, IntRect(0, 0, 0, 0));
}

}
