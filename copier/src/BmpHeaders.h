#pragma once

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

struct BmpInfoHeader {
    static constexpr int kSize = 40;
    std::uint32_t size = kSize;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 24;
    std::uint32_t compression = 0;
    std::uint32_t imageSize = 0;
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
    std::uint32_t coloursUsed = 0;
    std::uint32_t coloursImportant = 0;

    // Bytes per row: width x 3 rounded up to a multiple of 4.
    std::int64_t Stride() const { return (std::int64_t(width) * 3 + 3) & ~std::int64_t(3); }
};

std::array<std::uint8_t, BmpFileHeader::kSize> Serialise(const BmpFileHeader& header);
std::array<std::uint8_t, BmpInfoHeader::kSize> Serialise(const BmpInfoHeader& header);
BmpFileHeader ParseFileHeader(const std::array<std::uint8_t, BmpFileHeader::kSize>& bytes);
BmpInfoHeader ParseInfoHeader(const std::array<std::uint8_t, BmpInfoHeader::kSize>& bytes);

// Dots per inch to the headers' pixels per metre (unsigned integer division).
std::int32_t PelsPerMetre(int dotsPerInch);
