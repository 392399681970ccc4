#pragma once

#include "imaging/ColorTransform.h"

#include <algorithm>
#include <array>

// Per-pixel chroma: mean m = (R + G + B) / 3, distances from the mean, and
// c = ((sum - largest) >> 2) + largest.
struct PixelChroma {
    int mean;
    int chroma;
};
PixelChroma ChromaOf(int red, int green, int blue);

// Constant tables of the saturation arithmetic, index 0..255.
struct SaturationTables {
    std::array<std::int32_t, 256> reciprocal; // floor(65536 / n), 0 at 0
    std::array<std::int32_t, 256> gamut;      // largest chroma of any colour of that mean
    std::array<std::int32_t, 256> weightBase; // floor(sqrt(i (255 - i)))
    std::array<std::int32_t, 256> shape;      // min(floor(2 i i / 255), 255 - i)
};
const SaturationTables& GetSaturationTables();

// Row of the shape table for a chroma of at most its mean's gamut: the ratio
// chroma / gamut in 1/256 steps. A chroma at a gamut that is a power of two
// (the colour (0, 0, 2)) reaches 256; the table ends at 255.
inline int ShapeTableRow(const SaturationTables& tables, int chroma, int gamutChroma)
{
    const std::int64_t ratio = (std::int64_t { tables.reciprocal[gamutChroma] } * chroma) >> 8;
    return static_cast<int>(std::min<std::int64_t>(ratio, 255));
}

// Raises or lowers each pixel's chroma around its mean, within the gamut
// that its mean allows.
class SaturationTransform : public RgbLutTransform {
public:
    explicit SaturationTransform(int level);
    int Apply(std::uint8_t* bits, int bytesPerRow, int rows) override;
    int IsTableTransform() const override { return 0; }

private:
    void BuildTables(int level);
    void ApplyToPixel(std::uint8_t* pixel) const;

    std::array<std::int32_t, 256> shapeTable_ {};
    std::array<std::int32_t, 256> weightTable_ {};
    std::array<std::int32_t, 256> gamutTable_ {};
    std::int32_t level_ = 0;
};

// Linear chroma scale: x' = m + k (x - m) / 64; k = 64 is the identity.
class SimpleSaturationTransform : public RgbLutTransform {
public:
    explicit SimpleSaturationTransform(int factor);
    int Apply(std::uint8_t* bits, int bytesPerRow, int rows) override;
    int IsTableTransform() const override { return 0; }

private:
    std::int32_t factor_;
};
