/*
 * Builds the fixed 256-colour palette and converts images to it. The first 216 entries are a 6 x 6
 * x 6 colour cube, the other 40 are greys between its levels. Direct24to8 pulls rows from a
 * reader, maps each pixel through FixedIndex and pushes the 8-bit rows to a writer in the same
 * order. The palette and the grey table are built on first use and then shared by later calls.
 */
#include "platform/TarnDib.h"

#include <array>
#include <cstdlib>
#include <memory>
#include <new>

namespace {

constexpr int kLevelStep = 51; // the cube's levels: 0, 51, ..., 255
constexpr int kCubeEntries = 216;
constexpr int kGreysPerGap = 8;

// Cube entry 36 r + 6 g + b holds levels r, g and b. FixedIndex uses the same formula, so the two
// must change together. Entry 67 has levels 1, 5, 1 and the colour (51, 255, 51).
std::array<TarnRgbQuad, 256> MakeFixedPalette()
{
    std::array<TarnRgbQuad, 256> palette {};
    for (int i = 0; i < kCubeEntries; ++i) {
        palette[i].red = static_cast<std::uint8_t>(i / 36 * kLevelStep);
        palette[i].green = static_cast<std::uint8_t>(i / 6 % 6 * kLevelStep);
        palette[i].blue = static_cast<std::uint8_t>(i % 6 * kLevelStep);
    }
    int entry = kCubeEntries;
    for (int gap = 0; gap < 5; ++gap) {
        for (int k = 1; k <= kGreysPerGap; ++k) {
            // The + 4 rounds the division by 9. The first gap gets 6, 11, 17, 23, 28, 34, 40 and
            // 45, so neither end repeats a cube grey.
            const auto grey = static_cast<std::uint8_t>(gap * kLevelStep + (kLevelStep * k + 4) / 9);
            palette[entry++] = { grey, grey, grey, 0 };
        }
    }
    return palette;
}

const std::array<TarnRgbQuad, 256>& FixedPalette()
{
    static const std::array<TarnRgbQuad, 256> palette = MakeFixedPalette();
    return palette;
}

// For every grey level, the fixed palette's nearest grey entry.
const std::array<std::uint8_t, 256>& GreyIndex()
{
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> index {};
        const auto& palette = FixedPalette();
        for (int v = 0; v < 256; ++v) {
            int best = 0;
            int bestDistance = 1 << 30;
            for (int i = 0; i < 256; ++i) {
                const TarnRgbQuad& c = palette[i];
                if (c.red != c.green || c.green != c.blue) continue;
                const int distance = std::abs(int(c.red) - v);
                // On a tie the lower index stays. Level 128 lies 3 from 125 and 2 from 130, so it
                // takes 130, entry 236.
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = i;
                }
            }
            index[v] = static_cast<std::uint8_t>(best);
        }
        return index;
    }();
    return table;
}

// 4 x 4 ordered-dither thresholds.
constexpr int kBayer[4][4] = { { 0, 8, 2, 10 }, { 12, 4, 14, 6 }, { 3, 11, 1, 9 }, { 15, 7, 13, 5 } };

// Gives a level from 0 to 5. Without dither 25 goes to 0 and 26 to 1. With dither, a value of 20
// rounds up for thresholds 0 to 5, six pixels in sixteen, which averages about 19; 255 leaves no
// rest and stays at 5.
int CubeLevel(int value, int threshold, bool dither)
{
    if (!dither) return (value + kLevelStep / 2) / kLevelStep;
    const int low = value / kLevelStep;
    const int rest = value - low * kLevelStep;
    // Rounds up for a share rest / 51 of the 16 thresholds.
    return low + (rest * 32 > (2 * threshold + 1) * kLevelStep ? 1 : 0);
}

std::uint8_t FixedIndex(int red, int green, int blue, int threshold, bool dither)
{
    // Greys bypass the dither, so a grey area comes out in one even shade instead of a pattern.
    if (red == green && green == blue) return GreyIndex()[static_cast<std::size_t>(red)];
    return static_cast<std::uint8_t>(36 * CubeLevel(red, threshold, dither) + 6 * CubeLevel(green, threshold, dither)
                                     + CubeLevel(blue, threshold, dither));
}

}

std::span<const TarnRgbQuad, 256> TarnFixedPalette() { return FixedPalette(); }

bool getTarnFixedPalette(QList<QRgb>* palette)
{
    if (palette == nullptr) return false;
    palette->clear();
    palette->reserve(256);
    for (const TarnRgbQuad& c : FixedPalette()) palette->append(qRgb(c.red, c.green, c.blue));
    return true;
}

RWErr Direct24to8(CReader* source, CWriter* target, CProgress* progress, int dither)
{
    RWErr result = source->rdr_open();
    TarnBmpHeader in;
    if (result == RWErr::Ok) result = source->rdr_read_header(&in);
    std::array<TarnRgbQuad, 256> sourcePalette {};
    if (result == RWErr::Ok && in.bitsPerPixel == 8)
        result = source->rdr_read_palette(sourcePalette.data());
    else if (result == RWErr::Ok && in.bitsPerPixel != 24)
        result = RWErr::BadHeader;

    TarnBmpHeader out = in;
    out.bitsPerPixel = 8;
    out.colours = 256;
    std::unique_ptr<unsigned char[]> inRow;
    std::unique_ptr<unsigned char[]> outRow;
    if (result == RWErr::Ok) {
        inRow.reset(new (std::nothrow) unsigned char[static_cast<std::size_t>(in.Stride())]());
        // Zeroed because the loop does not set the padding at the end of an output row: a width of
        // 5 has a stride of 8. The nothrow form turns a failed allocation into a result, so the
        // close and abort calls below still run.
        outRow.reset(new (std::nothrow) unsigned char[static_cast<std::size_t>(out.Stride())]());
        if (!inRow || !outRow) result = RWErr::NoMemory;
    }
    if (result == RWErr::Ok) result = target->wtr_open();
    if (result == RWErr::Ok) result = target->wtr_write_header(&out);
    if (result == RWErr::Ok) result = target->wtr_write_palette(FixedPalette().data(), 256);

    for (int row = 0; result == RWErr::Ok && row < in.height; ++row) {
        result = source->rdr_read(inRow.get(), 1);
        if (result != RWErr::Ok) break;
        for (int x = 0; x < in.width; ++x) {
            int blue, green, red;
            if (in.bitsPerPixel == 8) {
                const TarnRgbQuad& c = sourcePalette[inRow[x]];
                blue = c.blue, green = c.green, red = c.red;
            } else {
                const unsigned char* p = inRow.get() + 3 * x;
                blue = p[0], green = p[1], red = p[2];
            }
            outRow[x] = FixedIndex(red, green, blue, kBayer[row & 3][x & 3], dither != 0);
        }
        result = target->wtr_write(outRow.get(), 1);
        if (progress) progress->Progress(row + 1, in.height);
    }
    source->rdr_close();
    if (result == RWErr::Ok) return target->wtr_close();
    // Also reached when wtr_open failed or was not called, so a writer must accept an abort
    // without an open.
    target->wtr_abort(result);
    return result;
}
