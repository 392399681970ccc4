/*
 * Reads and writes integers as little-endian fields over a run of bytes. The integer reads go
 * through Take, which checks the length before the position moves, so a short read fails with both
 * position and target untouched; Unpack then assembles the value, and the signed reads reinterpret
 * the unsigned ones. The writer builds its wider fields from U8, low byte first, so the reader
 * answers what was written.
 */
#include "platform/ByteStream.h"

#include <algorithm>

namespace platform {

namespace {

// Walks from the last byte down, so the first byte ends up lowest: 42 4D gives 0x4D42. More than
// four bytes would push the earliest ones out of the value.
std::uint32_t Unpack(std::span<const std::byte> bytes)
{
    std::uint32_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) value = (value << 8) | std::to_integer<std::uint32_t>(bytes[i]);
    return value;
}

}

std::span<const std::byte> ByteReader::Take(std::size_t count)
{
    // An empty answer alone does not mean failure, since a count of zero also gives one.
    if (count > Remaining()) {
        Fail();
        return {};
    }
    auto taken = data_.subspan(position_, count);
    position_ += count;
    return taken;
}

bool ByteReader::U8(std::uint8_t& value)
{
    auto bytes = Take(1);
    if (bytes.empty()) return false;
    value = static_cast<std::uint8_t>(Unpack(bytes));
    return true;
}

bool ByteReader::U16(std::uint16_t& value)
{
    auto bytes = Take(2);
    if (bytes.empty()) return false;
    value = static_cast<std::uint16_t>(Unpack(bytes));
    return true;
}

bool ByteReader::U32(std::uint32_t& value)
{
    auto bytes = Take(4);
    if (bytes.empty()) return false;
    value = Unpack(bytes);
    return true;
}

bool ByteReader::I16(std::int16_t& value)
{
    std::uint16_t raw;
    if (!U16(raw)) return false;
    value = static_cast<std::int16_t>(raw);
    return true;
}

bool ByteReader::I32(std::int32_t& value)
{
    std::uint32_t raw;
    if (!U32(raw)) return false;
    value = static_cast<std::int32_t>(raw);
    return true;
}

bool ByteReader::Bytes(std::span<std::byte> target)
{
    // Checked here and not by Take's answer, which is empty for an empty target as well.
    if (target.size() > Remaining()) return Fail();
    auto bytes = Take(target.size());
    std::copy(bytes.begin(), bytes.end(), target.begin());
    return true;
}

bool ByteReader::Skip(std::size_t count)
{
    if (count > Remaining()) return Fail();
    position_ += count;
    return true;
}

bool ByteReader::Seek(std::size_t position)
{
    // The position just past the last byte is allowed and leaves nothing to read.
    if (position > data_.size()) return Fail();
    position_ = position;
    return true;
}

void ByteWriter::U16(std::uint16_t value)
{
    U8(static_cast<std::uint8_t>(value));
    U8(static_cast<std::uint8_t>(value >> 8));
}

void ByteWriter::U32(std::uint32_t value)
{
    U16(static_cast<std::uint16_t>(value));
    U16(static_cast<std::uint16_t>(value >> 16));
}

void ByteWriter::Bytes(std::span<const std::byte> data)
{
    // One byte at a time: GCC 12 warns falsely about a range insert here.
    bytes_.reserve(bytes_.size() + data.size());
    for (std::byte b : data) bytes_.push_back(b);
}

void ByteWriter::PatchU32(std::size_t position, std::uint32_t value)
{
    // The four bytes must have been written already; at() throws when the position runs past them.
    for (int i = 0; i < 4; ++i) bytes_.at(position + i) = std::byte { static_cast<std::uint8_t>(value >> (8 * i)) };
}

}
