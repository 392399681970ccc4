/*
 * Turns the two bitmap headers into byte arrays of fixed size and back, one field at a time, so
 * that neither struct padding nor the machine's byte order reaches the file. The writer and the
 * reader each keep a running position, so a Serialise function and its Parse function must name
 * the same fields in the same order and with the same byte counts.
 */
#include "BmpHeaders.h"

namespace {

template <std::size_t N>
class LittleEndianWriter {
public:
    explicit LittleEndianWriter(std::array<std::uint8_t, N>& bytes) : bytes_(bytes) { }
    // Writes the low byte first: 0x4D42 with count 2 becomes 0x42, 0x4D, the letters BM. The count
    // may be at most 4, and at_ is not checked against N, so the counts of a chain must add up to
    // no more than the array.
    LittleEndianWriter& Put(std::uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i)
            bytes_[at_++] = static_cast<std::uint8_t>(value >> (8 * i));
        return *this;
    }

private:
    std::array<std::uint8_t, N>& bytes_;
    std::size_t at_ = 0;
};

template <std::size_t N>
class LittleEndianReader {
public:
    explicit LittleEndianReader(const std::array<std::uint8_t, N>& bytes) : bytes_(bytes) { }
    std::uint32_t Get(int count)
    {
        std::uint32_t value = 0;
        // Each byte is widened before the shift, so a top byte of 0x80 or more does not overflow a
        // signed int.
        for (int i = 0; i < count; ++i)
            value |= std::uint32_t(bytes_[at_++]) << (8 * i);
        return value;
    }

private:
    const std::array<std::uint8_t, N>& bytes_;
    std::size_t at_ = 0;
};

}

// The counts add up to 2 + 4 + 2 + 2 + 4 = 14, which is kSize.
std::array<std::uint8_t, BmpFileHeader::kSize> Serialise(const BmpFileHeader& header)
{
    std::array<std::uint8_t, BmpFileHeader::kSize> bytes {};
    LittleEndianWriter(bytes).Put(header.type, 2).Put(header.fileSize, 4).Put(header.reserved1, 2)
        .Put(header.reserved2, 2).Put(header.pixelOffset, 4);
    return bytes;
}

std::array<std::uint8_t, BmpInfoHeader::kSize> Serialise(const BmpInfoHeader& header)
{
    std::array<std::uint8_t, BmpInfoHeader::kSize> bytes {};
    LittleEndianWriter(bytes)
        .Put(header.size, 4)
        .Put(static_cast<std::uint32_t>(header.width), 4)
        .Put(static_cast<std::uint32_t>(header.height), 4)
        .Put(header.planes, 2)
        .Put(header.bitCount, 2)
        .Put(header.compression, 4)
        .Put(header.imageSize, 4)
        .Put(static_cast<std::uint32_t>(header.xPelsPerMeter), 4)
        .Put(static_cast<std::uint32_t>(header.yPelsPerMeter), 4)
        .Put(header.coloursUsed, 4)
        .Put(header.coloursImportant, 4);
    return bytes;
}

// Takes the bytes as they are and does not check the type or the sizes; that is left to the
// caller.
BmpFileHeader ParseFileHeader(const std::array<std::uint8_t, BmpFileHeader::kSize>& bytes)
{
    LittleEndianReader in(bytes);
    BmpFileHeader header;
    header.type = static_cast<std::uint16_t>(in.Get(2));
    header.fileSize = in.Get(4);
    header.reserved1 = static_cast<std::uint16_t>(in.Get(2));
    header.reserved2 = static_cast<std::uint16_t>(in.Get(2));
    header.pixelOffset = in.Get(4);
    return header;
}

BmpInfoHeader ParseInfoHeader(const std::array<std::uint8_t, BmpInfoHeader::kSize>& bytes)
{
    LittleEndianReader in(bytes);
    BmpInfoHeader header;
    header.size = in.Get(4);
    header.width = static_cast<std::int32_t>(in.Get(4));
    header.height = static_cast<std::int32_t>(in.Get(4));
    header.planes = static_cast<std::uint16_t>(in.Get(2));
    header.bitCount = static_cast<std::uint16_t>(in.Get(2));
    header.compression = in.Get(4);
    header.imageSize = in.Get(4);
    header.xPelsPerMeter = static_cast<std::int32_t>(in.Get(4));
    header.yPelsPerMeter = static_cast<std::int32_t>(in.Get(4));
    header.coloursUsed = in.Get(4);
    header.coloursImportant = in.Get(4);
    return header;
}

// An inch is 254/10000 metre, so 300 dpi gives 3000000 / 254 = 11811, with the fraction dropped.
// The product fits 32 bits up to 429496 dpi.
std::int32_t PelsPerMetre(int dotsPerInch)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(dotsPerInch) * 10000u / 254u);
}
