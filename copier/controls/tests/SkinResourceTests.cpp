/*
 * Checks the bitmaps, cursors and icon built into the program against tables of ids, sizes, depths
 * and masks. Bitmaps are loaded through CResourceDib by number or by name, and a failed lookup
 * throws from the constructor. Cursors and icons have loader functions of their own.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "CResourceDib.h"
#include "SkinBitmapIds.h"
#include "SkinImage.h"

TEST(ResourceDib, EveryBitmapTheCopierUsesExistsAtItsSizeAndDepth)
{
    for (const SkinBitmap& expected : kSkinBitmaps) {
        // Names the id in the message of a failure below, which would otherwise not tell which
        // bitmap was at fault.
        SCOPED_TRACE(expected.id);
        const CResourceDib dib(expected.id);
        EXPECT_EQ(dib.getWidth(), expected.width);
        EXPECT_EQ(dib.getHeight(), expected.height);
        EXPECT_EQ(dib.BitsPerPixel(), expected.depth);
    }
}

TEST(ResourceDib, ImagesAreBlackOutsideTheirMasks)
{
    for (const auto& [imageId, maskId] : kMaskedSkinBitmaps) {
        SCOPED_TRACE(imageId);
        const QImage image = CResourceDib(imageId).Image();
        const QImage mask = CResourceDib(maskId).Image();
        ASSERT_EQ(image.size(), mask.size());
        // Counts the shape's pixels, because a mask without black would make an all-black picture
        // pass.
        int inside = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                // Black in the mask marks the shape; the picture may have a colour there and must
                // be black elsewhere.
                if (MaskPixelIsBlack(mask, x, y)) {
                    ++inside;
                    continue;
                }
                // The mask of 0xFFFFFF leaves the alpha byte out of the comparison.
                ASSERT_EQ(image.pixel(x, y) & 0xFFFFFFu, 0u) << "at " << x << "," << y;
            }
        EXPECT_GT(inside, 0) << "an empty shape";
    }
}

TEST(ResourceDib, FormBackgroundComesBackWhole)
{
    const CResourceDib form(223);
    EXPECT_EQ(form.Image().size(), QSize(564, 422));
    // Only the low 16 bits name the resource.
    EXPECT_EQ(CResourceDib(223u + 0x10000u).Image().size(), QSize(564, 422));
}

TEST(ResourceDib, UnknownIdsAndNamesThrowCantFindTheResource)
{
    for (const auto& name : { QStringLiteral("1"), QStringLiteral("9999"), QStringLiteral("STARTU"), QString() }) {
        try {
            CResourceDib dib(name);
            // Reached only if the constructor did not throw.
            ADD_FAILURE() << "no exception for " << name.toStdString();
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "can't find the resource");
        }
    }
    EXPECT_THROW(CResourceDib(4242u), std::runtime_error);
}

TEST(ResourceDib, StippleIsTheOnePixelCheckerboard)
{
    const QImage stipple = CResourceDib(262).Image();
    // An odd x + y is light: (0, 0) is dark, (1, 0) is light.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(qGray(stipple.pixel(x, y)) > 128, (x + y) % 2 == 1) << x << "," << y;
}

TEST(ResourceDib, CursorsAndIconLoad)
{
    EXPECT_EQ(LoadResourceCursor(kHoverCursor).pixmap().size(), QSize(32, 32));
    EXPECT_EQ(LoadResourceCursor(kDragCursor).hotSpot(), QPoint(15, 15));
    // An unknown cursor id falls back to the arrow, where an unknown bitmap throws.
    EXPECT_EQ(LoadResourceCursor(1).shape(), Qt::ArrowCursor);
    EXPECT_EQ(LoadResourceIcon(kProgramIcon).size(), QSize(32, 32));
}
