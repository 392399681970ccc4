/*
 * Turns a CTarnDib into Qt objects for the screen: a colour list and a QImage. CreateBitmap either
 * copies the pixel bytes as they are or, when given a palette, maps each pixel to an index into
 * it. 8-bit images then go through a 256-entry table built once per call, 24-bit images through a
 * cache filled on demand; both rest on NearestEntry. The stored rows run bottom-up and a QImage's
 * top-down, so both copy loops read the rows in reverse.
 */
#include "platform/TarnDib.h"

#include <array>
#include <cstring>
#include <algorithm>
#include <limits>

namespace {

// Compares squared distances, so no root is needed. The strict < lets the lowest index win a tie.
// An empty palette would give 0, but CreateBitmap rejects one before it gets here.
int NearestEntry(const QList<QRgb>& palette, int red, int green, int blue)
{
    int best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (int i = 0; i < palette.size(); ++i) {
        const int dr = qRed(palette[i]) - red, dg = qGreen(palette[i]) - green, db = qBlue(palette[i]) - blue;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

// Nearest palette entries of 24-bit colours, found once per 5-bit cell: what
// realising a true-colour image on a palette display gives.
class NearestCache {
public:
    explicit NearestCache(const QList<QRgb>& palette) : palette_(palette) { cells_.fill(-1); }

    int Index(int red, int green, int blue)
    {
        const std::size_t cell = std::size_t(red >> 3) << 10 | std::size_t(green >> 3) << 5 | std::size_t(blue >> 3);
        if (cells_[cell] < 0)
            cells_[cell] = static_cast<std::int16_t>(NearestEntry(palette_, red | 4, green | 4, blue | 4));
        return cells_[cell];
    }

private:
    // Only a reference: the palette must outlive the cache and keep its entries, as an index once
    // found is not searched again.
    const QList<QRgb>& palette_;
    std::array<std::int16_t, 1 << 15> cells_;
};

}

bool CTarnDib::CreatePalette(QList<QRgb>& palette) const
{
    if (IsEmpty()) return false;
    if (header_.bitsPerPixel != 8) return getTarnFixedPalette(&palette);
    palette.clear();
    palette.reserve(static_cast<qsizetype>(palette_.size()));
    for (const TarnRgbQuad& c : palette_) palette.append(qRgb(c.red, c.green, c.blue));
    return true;
}

bool CTarnDib::CreateBitmap(QImage& bitmap, const QList<QRgb>* palette, const QRect* rect) const
{
    if (IsEmpty() || (palette != nullptr && (palette->isEmpty() || palette->size() > 256))) return false;
    const QRect whole(QPoint(0, 0), getSize());
    const QRect area = rect ? rect->intersected(whole) : whole;
    if (area.isEmpty()) return false;

    const bool eightBit = header_.bitsPerPixel == 8;
    QList<QRgb> ownColours;
    if (eightBit) CreatePalette(ownColours);

    QImage image;
    if (palette == nullptr) {
        image = QImage(area.size(), eightBit ? QImage::Format_Indexed8 : QImage::Format_BGR888);
        if (image.isNull()) return false;
        if (eightBit) image.setColorTable(ownColours);
        const int pixelBytes = header_.bitsPerPixel / 8;
        for (int y = 0; y < area.height(); ++y) {
            // Image row 0 of a 3-row bitmap is memory row 2. Only the visible bytes are copied,
            // since the strides of the source and the QImage can differ.
            const unsigned char* in = getLineStart(header_.height - 1 - (area.top() + y)) + area.left() * pixelBytes;
            std::memcpy(image.scanLine(y), in, std::size_t(area.width()) * pixelBytes);
        }
    } else {
        image = QImage(area.size(), QImage::Format_Indexed8);
        if (image.isNull()) return false;
        image.setColorTable(*palette);
        std::array<std::uint8_t, 256> mapped {};
        if (eightBit) {
            for (int i = 0; i < ownColours.size(); ++i) {
                const QRgb c = ownColours[i];
                // An equal colour at the same index keeps that index. Without this test a palette
                // with black at both 0 and 5 would turn index 5 into 0.
                mapped[static_cast<std::size_t>(i)] = i < palette->size() && (*palette)[i] == c
                    ? i
                    : NearestEntry(*palette, qRed(c), qGreen(c), qBlue(c));
            }
        }
        auto cache = std::make_unique<NearestCache>(*palette);
        for (int y = 0; y < area.height(); ++y) {
            const unsigned char* in = getLineStart(header_.height - 1 - (area.top() + y));
            uchar* out = image.scanLine(y);
            for (int x = 0; x < area.width(); ++x) {
                const int column = area.left() + x;
                if (eightBit) {
                    out[x] = mapped[in[column]];
                } else {
                    const unsigned char* p = in + 3 * column;
                    out[x] = static_cast<uchar>(cache->Index(p[2], p[1], p[0]));
                }
            }
        }
    }
    if (header_.xDpi > 0 && header_.yDpi > 0) {
        // A block's resolution may be anything its 32-bit field holds.
        const auto dotsPerMetre = [](std::int32_t dpi) {
            // One inch is 0.0254 m, so 300 dpi gives 11811. The limit applies before rounding,
            // because qRound cannot return more than an int holds.
            return qRound(std::min(dpi * 10000.0 / 254.0, double(std::numeric_limits<int>::max() - 1)));
        };
        image.setDotsPerMeterX(dotsPerMetre(header_.xDpi));
        image.setDotsPerMeterY(dotsPerMetre(header_.yDpi));
    }
    // Assigned only here, so on failure the caller's image is unchanged.
    bitmap = std::move(image);
    return true;
}
