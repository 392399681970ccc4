#pragma once

#include "platform/DeviceContext.h"

#include <array>
#include <cstdint>
#include <iosfwd>

// The two headers of a 24-bit Windows bitmap file as the copy cache holds
// them, all numbers little-endian.

struct BmpFileHeader {
    static constexpr int kSize = 14;
    std::uint16_t type = 0x4D42; // "BM"
    std::uint32_t fileSize = 0;
    std::uint16_t reserved1 = 0;
    std::uint16_t reserved2 = 0;
    std::uint32_t pixelOffset = 54;
};

// The info header is the one the device context takes for StretchDIBits.
using BmpInfoHeader = platform::BitmapInfoHeader;
inline constexpr int kBmpInfoHeaderSize = 40;

// Bytes per row: width x 3 rounded up to a multiple of 4.
inline std::int64_t BmpStride(const BmpInfoHeader& header)
{
    return (std::int64_t(header.biWidth) * 3 + 3) & ~std::int64_t(3);
}

std::array<std::uint8_t, BmpFileHeader::kSize> Serialise(const BmpFileHeader& header);
std::array<std::uint8_t, kBmpInfoHeaderSize> Serialise(const BmpInfoHeader& header);
BmpFileHeader ParseFileHeader(const std::array<std::uint8_t, BmpFileHeader::kSize>& bytes);
BmpInfoHeader ParseInfoHeader(const std::array<std::uint8_t, kBmpInfoHeaderSize>& bytes);

// Dots per inch to the headers' pixels per metre (unsigned integer division).
std::int32_t PelsPerMetre(int dotsPerInch);
