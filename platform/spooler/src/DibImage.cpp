#include "platform/DibImage.h"

#include <cstdint>
#include <cstdlib>

namespace platform {

QImage StretchSource(const QImage& source, int destWidth, int destHeight, int stretchMode)
{
    const bool shrinks = destWidth < source.width() || destHeight < source.height();
    if (stretchMode != HALFTONE || !shrinks || destWidth <= 0 || destHeight <= 0) return source;
    // Qt averages the area of each destination pixel only for 32-bit
    // images; a 24-bit one it filters bilinearly, which leaves a one-pixel
    // pattern almost as black and white as it was.
    return source.convertToFormat(QImage::Format_RGB32)
        .scaled(destWidth, destHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage DibRowsToImage(const void* bits, const BitmapInfoHeader& header, int xSrc, int ySrc, int srcWidth, int srcHeight)
{
    if (!bits || header.biSize < sizeof(BitmapInfoHeader) || header.biBitCount != 24 || header.biCompression != 0
        || header.biPlanes != 1 || header.biWidth <= 0 || header.biHeight == 0)
        return {};
    const std::int64_t width = header.biWidth;
    const std::int64_t rows = std::llabs(std::int64_t { header.biHeight });
    if (xSrc < 0 || ySrc < 0 || srcWidth <= 0 || srcHeight <= 0 || xSrc + std::int64_t { srcWidth } > width
        || ySrc + std::int64_t { srcHeight } > rows)
        return {};
    const std::int64_t stride = (width * 3 + 3) / 4 * 4;
    const bool bottomUp = header.biHeight > 0;

    QImage image(srcWidth, srcHeight, QImage::Format_RGB888);
    if (image.isNull()) return {};
    const auto* base = static_cast<const unsigned char*>(bits);
    for (int y = 0; y < srcHeight; ++y) {
        // A bottom-up bitmap stores its bottom row first, and its source
        // rectangle is counted from that row.
        const std::int64_t memoryRow = bottomUp ? ySrc + (srcHeight - 1 - y) : ySrc + y;
        const unsigned char* in = base + memoryRow * stride + std::int64_t { xSrc } * 3;
        unsigned char* out = image.scanLine(y);
        for (int x = 0; x < srcWidth; ++x) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            in += 3;
            out += 3;
        }
    }
    return image;
}

}
