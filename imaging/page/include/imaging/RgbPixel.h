/*
 * Stores a pixel as three bytes whose order is fixed at compile time, while callers name colours
 * and never positions. The constructor, getters and setters all go through the same index
 * constants, so changing the order touches nothing else here.
 */
#pragma once

#include "imaging/PixelOrder.h"

#include <cstdint>

inline namespace COPIVA_PIXEL_NS {

// One 24-bit pixel. Default construction leaves the bytes unset.
struct RgbPixel {
#if COPIVA_PIXELS_ARE_RGB
    static constexpr int kRed = 0;
    static constexpr int kBlue = 2;
#else
    static constexpr int kRed = 2;
    static constexpr int kBlue = 0;
#endif
    static constexpr int kGreen = 1;

    std::uint8_t bytes[3];

    RgbPixel() = default;
    // Arguments come as red, green, blue in both builds; with blue first in memory, (1, 2, 3) is
    // stored as 3, 2, 1.
    constexpr RgbPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue) : bytes {}
    {
        bytes[kRed] = red;
        bytes[kGreen] = green;
        bytes[kBlue] = blue;
    }

    constexpr std::uint8_t Red() const { return bytes[kRed]; }
    constexpr std::uint8_t Green() const { return bytes[kGreen]; }
    constexpr std::uint8_t Blue() const { return bytes[kBlue]; }
    constexpr void SetRed(std::uint8_t value) { bytes[kRed] = value; }
    constexpr void SetGreen(std::uint8_t value) { bytes[kGreen] = value; }
    constexpr void SetBlue(std::uint8_t value) { bytes[kBlue] = value; }

    // Comparing by position works for either order, since both pixels share it.
    friend constexpr bool operator==(const RgbPixel& a, const RgbPixel& b)
    {
        return a.bytes[0] == b.bytes[0] && a.bytes[1] == b.bytes[1] && a.bytes[2] == b.bytes[2];
    }
};

static_assert(sizeof(RgbPixel) == 3, "a pixel is three bytes, so rows are DIB rows");

}
