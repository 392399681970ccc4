/*
 * Applies and merges 256-entry byte tables: one per channel for colour pixels stored blue, green,
 * red, and a single one for grey. Merging rewrites the first transform's tables so that one pass
 * gives the result of both. It returns 0 and changes nothing unless both sides are tables for the
 * same kind of pixel.
 */
#include "imaging/ColorTransform.h"

ByteTable IdentityTable()
{
    ByteTable table {};
    for (int i = 0; i < 256; ++i) table[i] = static_cast<std::uint8_t>(i);
    return table;
}

void ComposeTable(ByteTable& table, const ByteTable& next)
{
    // This table runs first and next second: with table[10] = 20 and next[20] = 35, entry 10
    // becomes 35.
    for (auto& entry : table) entry = next[entry];
}

int RgbLutTransform::Apply(std::uint8_t* bits, int bytesPerRow, int rows)
{
    const int pixels = bytesPerRow / 3;
    for (int r = 0; r < rows; ++r) {
        std::uint8_t* p = bits + static_cast<std::ptrdiff_t>(r) * bytesPerRow;
        for (int x = 0; x < pixels; ++x, p += 3) {
            p[0] = blue_[p[0]];
            p[1] = green_[p[1]];
            p[2] = red_[p[2]];
        }
    }
    return 1;
}

int RgbLutTransform::Compose(const ColorTransform* next)
{
    if (next == nullptr || !IsTableTransform() || !next->IsTableTransform()) return 0;
    const auto* tables = dynamic_cast<const RgbLutTransform*>(next);
    if (tables == nullptr) return 0;
    ComposeTable(red_, tables->red_);
    ComposeTable(green_, tables->green_);
    ComposeTable(blue_, tables->blue_);
    return 1;
}

int GrayTransformBase::Apply(std::uint8_t* bits, int bytesPerRow, int rows)
{
    for (int r = 0; r < rows; ++r) {
        std::uint8_t* p = bits + static_cast<std::ptrdiff_t>(r) * bytesPerRow;
        for (int x = 0; x < bytesPerRow; ++x) p[x] = table_[p[x]];
    }
    return 1;
}

int GrayTransformBase::Compose(const ColorTransform* next)
{
    if (next == nullptr || !IsTableTransform() || !next->IsTableTransform()) return 0;
    const auto* gray = dynamic_cast<const GrayTransformBase*>(next);
    if (gray == nullptr) return 0;
    ComposeTable(table_, gray->table_);
    return 1;
}
