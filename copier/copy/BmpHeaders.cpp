#include "BmpHeaders.h"

namespace {

template <std::size_t N> class LittleEndianWriter {
public:
    explicit LittleEndianWriter(std::array<std::uint8_t, N>& bytes) : bytes_(bytes) { }
    LittleEndianWriter& Put(std::uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i) bytes_[at_++] = static_cast<std::uint8_t>(value >> (8 * i));
        return *this;
    }

private:
    std::array<std::uint8_t, N>& bytes_;
    std::size_t at_ = 0;
};

template <std::size_t N> class LittleEndianReader {
public:
    explicit LittleEndianReader(const std::array<std::uint8_t, N>& bytes) : bytes_(bytes) { }
    std::uint32_t Get(int count)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i) value |= std::uint32_t(bytes_[at_++]) << (8 * i);
        return value;
    }

private:
    const std::array<std::uint8_t, N>& bytes_;
    std::size_t at_ = 0;
};

}

std::array<std::uint8_t, BmpFileHeader::kSize> Serialise(const BmpFileHeader& header)
{
    std::array<std::uint8_t, BmpFileHeader::kSize> bytes {};
    LittleEndianWriter(bytes)
        .Put(header.type, 2)
        .Put(header.fileSize, 4)
        .Put(header.reserved1, 2)
        .Put(header.reserved2, 2)
        .Put(header.pixelOffset, 4);
    return bytes;
}

std::array<std::uint8_t, kBmpInfoHeaderSize> Serialise(const BmpInfoHeader& header)
{
    std::array<std::uint8_t, kBmpInfoHeaderSize> bytes {};
    LittleEndianWriter(bytes)
        .Put(header.biSize, 4)
        .Put(static_cast<std::uint32_t>(header.biWidth), 4)
        .Put(static_cast<std::uint32_t>(header.biHeight), 4)
        .Put(header.biPlanes, 2)
        .Put(header.biBitCount, 2)
        .Put(header.biCompression, 4)
        .Put(header.biSizeImage, 4)
        .Put(static_cast<std::uint32_t>(header.biXPelsPerMeter), 4)
        .Put(static_cast<std::uint32_t>(header.biYPelsPerMeter), 4)
        .Put(header.biClrUsed, 4)
        .Put(header.biClrImportant, 4);
    return bytes;
}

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

BmpInfoHeader ParseInfoHeader(const std::array<std::uint8_t, kBmpInfoHeaderSize>& bytes)
{
    LittleEndianReader in(bytes);
    BmpInfoHeader header;
    header.biSize = in.Get(4);
    header.biWidth = static_cast<std::int32_t>(in.Get(4));
    header.biHeight = static_cast<std::int32_t>(in.Get(4));
    header.biPlanes = static_cast<std::uint16_t>(in.Get(2));
    header.biBitCount = static_cast<std::uint16_t>(in.Get(2));
    header.biCompression = in.Get(4);
    header.biSizeImage = in.Get(4);
    header.biXPelsPerMeter = static_cast<std::int32_t>(in.Get(4));
    header.biYPelsPerMeter = static_cast<std::int32_t>(in.Get(4));
    header.biClrUsed = in.Get(4);
    header.biClrImportant = in.Get(4);
    return header;
}

std::int32_t PelsPerMetre(int dotsPerInch)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(dotsPerInch) * 10000u / 254u);
}
