/*
 * Converts the two bitmap headers to their byte layouts and back, one field at a time, so that the
 * layout in memory does not matter. Each Serialise and its parser must go through the fields in
 * the same order and widths, since nothing in the bytes names a field. The parsers judge nothing;
 * comparing the values is left to the caller.
 */
#include "BmpHeaders.h"

#include "platform/ByteStream.h"

#include <algorithm>

namespace {

// The writer must hold at most N bytes, as the copy has no bound of its own; fewer would leave
// zeros at the end.
template <std::size_t N> std::array<std::uint8_t, N> ToArray(const platform::ByteWriter& out)
{
    std::array<std::uint8_t, N> bytes {};
    std::transform(out.Data().begin(), out.Data().end(), bytes.begin(),
                   [](std::byte b) { return std::to_integer<std::uint8_t>(b); });
    return bytes;
}

// Fields by value: the info header is a packed struct, whose members
// cannot be bound to references.
class FieldReader {
public:
    template <std::size_t N>
    explicit FieldReader(const std::array<std::uint8_t, N>& bytes) : in_(std::as_bytes(std::span(bytes)))
    {
    }
    // The readers hand back the value alone. That is enough here because the array sizes match the
    // fields read exactly.
    std::uint16_t U16()
    {
        std::uint16_t v = 0;
        in_.U16(v);
        return v;
    }
    std::uint32_t U32()
    {
        std::uint32_t v = 0;
        in_.U32(v);
        return v;
    }
    std::int32_t I32()
    {
        std::int32_t v = 0;
        in_.I32(v);
        return v;
    }

private:
    platform::ByteReader in_;
};

}

// The widths add up to the array: 2 + 4 + 2 + 2 + 4 = 14 bytes.
std::array<std::uint8_t, BmpFileHeader::kSize> Serialise(const BmpFileHeader& header)
{
    platform::ByteWriter out;
    out.U16(header.type);
    out.U32(header.fileSize);
    out.U16(header.reserved1);
    out.U16(header.reserved2);
    out.U32(header.pixelOffset);
    return ToArray<BmpFileHeader::kSize>(out);
}

// Nine fields of 4 bytes and two of 2 bytes make the 40 bytes; a field added here would overrun
// the array.
std::array<std::uint8_t, kBmpInfoHeaderSize> Serialise(const BmpInfoHeader& header)
{
    platform::ByteWriter out;
    out.U32(header.biSize);
    out.I32(header.biWidth);
    out.I32(header.biHeight);
    out.U16(header.biPlanes);
    out.U16(header.biBitCount);
    out.U32(header.biCompression);
    out.U32(header.biSizeImage);
    out.I32(header.biXPelsPerMeter);
    out.I32(header.biYPelsPerMeter);
    out.U32(header.biClrUsed);
    out.U32(header.biClrImportant);
    return ToArray<kBmpInfoHeaderSize>(out);
}

BmpFileHeader ParseFileHeader(const std::array<std::uint8_t, BmpFileHeader::kSize>& bytes)
{
    FieldReader in(bytes);
    BmpFileHeader header;
    header.type = in.U16();
    header.fileSize = in.U32();
    header.reserved1 = in.U16();
    header.reserved2 = in.U16();
    header.pixelOffset = in.U32();
    return header;
}

BmpInfoHeader ParseInfoHeader(const std::array<std::uint8_t, kBmpInfoHeaderSize>& bytes)
{
    FieldReader in(bytes);
    BmpInfoHeader header;
    header.biSize = in.U32();
    header.biWidth = in.I32();
    header.biHeight = in.I32();
    header.biPlanes = in.U16();
    header.biBitCount = in.U16();
    header.biCompression = in.U32();
    header.biSizeImage = in.U32();
    header.biXPelsPerMeter = in.I32();
    header.biYPelsPerMeter = in.I32();
    header.biClrUsed = in.U32();
    header.biClrImportant = in.U32();
    return header;
}

std::int32_t PelsPerMetre(int dotsPerInch)
{
    // An inch is 0.0254 m, so the factor is 10000 / 254. 300 dpi gives 3000000 / 254 = 11811, the
    // fraction dropped. The product fits 32 bits up to 429496 dpi.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(dotsPerInch) * 10000u / 254u);
}
