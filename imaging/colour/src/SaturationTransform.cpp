/*
 * Changes the colourfulness of 3-byte pixels stored blue first, by moving each channel away from
 * or towards the pixel's mean. Tables that do not depend on the level are built once and shared;
 * each SaturationTransform copies two of them and scales a third by its level. Apply walks the
 * rows and hands each pixel to ApplyToPixel, which works in integer fixed point.
 * SimpleSaturationTransform needs no tables and uses one fixed factor.
 */
#include "imaging/SaturationTransform.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Chroma is the largest distance from the mean plus a quarter of the other two. For (200, 100, 60)
// the mean is 120, the distances are 80, 20 and 60, and chroma is 80 + (80 >> 2) = 100.
PixelChroma ChromaOf(int red, int green, int blue)
{
    const int mean = (red + green + blue) / 3;
    const int dr = std::abs(red - mean);
    const int dg = std::abs(green - mean);
    const int db = std::abs(blue - mean);
    const int big = std::max({ dr, dg, db });
    return { mean, ((dr + dg + db - big) >> 2) + big };
}

namespace {

SaturationTables MakeSaturationTables()
{
    SaturationTables t {};
    for (int n = 0; n < 256; ++n) {
        // Fixed point with 16 fraction bits, so that pixels multiply instead of divide. Entry 0 is
        // a placeholder that avoids dividing by zero.
        t.reciprocal[n] = n == 0 ? 0 : 65536 / n;
        // Zero at both ends and 127 in the middle, so near-black and near-white pixels get little
        // boost.
        t.weightBase[n] = static_cast<std::int32_t>(std::floor(std::sqrt(static_cast<double>(n * (255 - n)))));
        t.shape[n] = std::min(2 * n * n / 255, 255 - n);
        t.gamut[n] = 0;
    }
    // Chroma and mean do not depend on the order of the channels: walking
    // red >= green >= blue covers every colour.
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g <= r; ++g)
            for (int b = 0; b <= g; ++b) {
                const PixelChroma pc = ChromaOf(r, g, b);
                t.gamut[pc.mean] = std::max(t.gamut[pc.mean], pc.chroma);
            }
    return t;
}

std::uint8_t ClampToByte(std::int64_t v) { return static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 255)); }

template <typename PixelFunction> void ForEachPixel(std::uint8_t* bits, int bytesPerRow, int rows, PixelFunction&& fn)
{
    // One or two bytes left over at the end of a row are not touched: a row of 8 bytes has 2
    // pixels.
    const int pixels = bytesPerRow / 3;
    for (int r = 0; r < rows; ++r) {
        std::uint8_t* p = bits + static_cast<std::ptrdiff_t>(r) * bytesPerRow;
        for (int x = 0; x < pixels; ++x, p += 3) fn(p);
    }
}

} // namespace

const SaturationTables& GetSaturationTables()
{
    // Filling the gamut table visits about 2.8 million colours, so it is done once, on first use.
    static const SaturationTables tables = MakeSaturationTables();
    return tables;
}

SaturationTransform::SaturationTransform(int level) : level_(level) { BuildTables(level); }

void SaturationTransform::BuildTables(int level)
{
    const SaturationTables& t = GetSaturationTables();
    for (int i = 0; i < 256; ++i)
        weightTable_[i] = static_cast<std::int32_t>(static_cast<std::int64_t>(t.weightBase[i]) * level / 100);
    shapeTable_ = t.shape;
    gamutTable_ = t.gamut;
}

void SaturationTransform::ApplyToPixel(std::uint8_t* p) const
{
    const SaturationTables& tables = GetSaturationTables();
    const std::array<std::int32_t, 256>& recip = tables.reciprocal;
    const int red = p[2];
    const int green = p[1];
    const int blue = p[0];
    const auto [m, c] = ChromaOf(red, green, blue);
    const std::int64_t maxc = gamutTable_[m];
    // Greys have no direction to move in, and their reciprocal entry is 0, which would be no
    // usable scale.
    if (c == 0 || maxc == 0) return;

    if (level_ > 0) {
        const int row = ShapeTableRow(tables, c, static_cast<int>(maxc));
        // The level enters twice, here and through weightTable_, so the boost grows roughly with
        // its square.
        const std::int64_t v = ((std::int64_t { weightTable_[m] } * shapeTable_[row]) >> 7) * level_;
        // The new chroma is capped at the largest one found for this mean, which limits how far
        // channels overshoot and get clamped.
        const std::int64_t n = std::min(((v * maxc * c) >> 21) + c, maxc);
        const std::int64_t f = recip[c] * n;
        p[2] = ClampToByte((((red - m) * f) >> 16) + m);
        p[1] = ClampToByte((((green - m) * f) >> 16) + m);
        p[0] = ClampToByte((((blue - m) * f) >> 16) + m);
    } else {
        // Chroma shrinks by |level|/128. At level -64 a chroma of 100 becomes 50, and (200, 100,
        // 60) turns into (159, 110, 90); the shifts round down.
        const std::int64_t n = c - ((-(std::int64_t { level_ } * c)) >> 7);
        const std::int64_t rc = recip[c];
        p[2] = ClampToByte(((rc * (red - m) * n) >> 16) + m);
        p[1] = ClampToByte(((rc * (green - m) * n) >> 16) + m);
        p[0] = ClampToByte(((rc * (blue - m) * n) >> 16) + m);
    }
}

int SaturationTransform::Apply(std::uint8_t* bits, int bytesPerRow, int rows)
{
    // Not just a shortcut: the truncated reciprocal would alter pixels even at level 0, for
    // example 200 to 199 in (200, 100, 60).
    if (level_ == 0) return 1;
    ForEachPixel(bits, bytesPerRow, rows, [this](std::uint8_t* p) { ApplyToPixel(p); });
    return 1;
}

SimpleSaturationTransform::SimpleSaturationTransform(int factor) : factor_(factor) { }

int SimpleSaturationTransform::Apply(std::uint8_t* bits, int bytesPerRow, int rows)
{
    const std::int64_t k = factor_;
    ForEachPixel(bits, bytesPerRow, rows, [k](std::uint8_t* p) {
        // Taken before the loop overwrites the channels. A factor of 64 changes nothing and 0
        // gives grey; with 96 and a mean of 120, 200 becomes 120 + 96 * 80 / 64 = 240.
        const int m = (p[0] + p[1] + p[2]) / 3;
        for (int ch = 0; ch < 3; ++ch) p[ch] = ClampToByte(m + k * (p[ch] - m) / 64);
    });
    return 1;
}
