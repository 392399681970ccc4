/*
 * Draws and outlines pictures through a mask, using one black-pixel test for both, so that what is
 * painted and the region cut from the mask agree on the shape. A failed load gives a null image,
 * which DrawMasked skips.
 */
#include "SkinImage.h"

#include <stdexcept>

#include "CResourceDib.h"

bool MaskPixelIsBlack(const QImage& mask, int x, int y)
{
    if (mask.isNull() || x < 0 || y < 0 || x >= mask.width() || y >= mask.height()) return false;
    return qGray(mask.pixel(x, y)) < 128;
}

QImage ComposeMasked(const QImage& image, const QImage& mask)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    if (mask.isNull()) return out;
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // Pixels beyond the edge of a smaller mask count as outside the shape too.
            if (MaskPixelIsBlack(mask, x, y)) continue;
            // Outside the shape: black leaves the destination; anything else is an
            // OR onto it, approximated here by drawing it.
            if ((line[x] & 0x00FFFFFFu) == 0) line[x] = 0;
        }
    }
    return out;
}

void DrawMasked(QPainter& painter, QPoint at, const QImage& image, const QImage& mask)
{
    if (image.isNull()) return;
    painter.drawImage(at, mask.isNull() ? image : ComposeMasked(image, mask));
}

QRegion RegionFromMask(const QImage& mask)
{
    QRegion region;
    for (int y = 0; y < mask.height(); ++y) {
        int x = 0;
        while (x < mask.width()) {
            while (x < mask.width() && !MaskPixelIsBlack(mask, x, y)) ++x;
            const int start = x;
            while (x < mask.width() && MaskPixelIsBlack(mask, x, y)) ++x;
            // Black pixels at x 2 to 4 give a rectangle 3 wide at x 2. A row that ends in white
            // leaves x equal to start and adds nothing.
            if (x > start) region += QRect(start, y, x - start, 1);
        }
    }
    return region;
}

QImage LoadSkinBitmap(unsigned id)
{
    if (id == 0) return {};
    try {
        return CResourceDib(id).Image();
    } catch (const std::exception&) {
        return {};
    }
}
