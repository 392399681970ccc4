#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace platform {

// Reads little-endian fields from a block of bytes. A read past the end
// answers false, leaves its target untouched and marks the reader failed, so
// a run of reads can be checked once at the end with Ok().
class ByteReader {
public:
    explicit ByteReader(std::span<const std::byte> data) : data_(data) { }

    bool U8(std::uint8_t& value);
    bool U16(std::uint16_t& value);
    bool U32(std::uint32_t& value);
    bool I16(std::int16_t& value);
    bool I32(std::int32_t& value);
    // Fills the whole of `target`, or nothing.
    bool Bytes(std::span<std::byte> target);
    // `count` bytes in place, or an empty span and failure when fewer are left.
    std::span<const std::byte> Take(std::size_t count);
    bool Skip(std::size_t count);
    // An absolute position at or before the end.
    bool Seek(std::size_t position);

    std::size_t Position() const { return position_; }
    std::size_t Remaining() const { return data_.size() - position_; }
    bool Ok() const { return ok_; }

private:
    bool Fail()
    {
        ok_ = false;
        return false;
    }

    std::span<const std::byte> data_;
    std::size_t position_ = 0;
    bool ok_ = true;
};

// Appends little-endian fields to a byte buffer.
class ByteWriter {
public:
    void U8(std::uint8_t value) { bytes_.push_back(std::byte { value }); }
    void U16(std::uint16_t value);
    void U32(std::uint32_t value);
    void I16(std::int16_t value) { U16(static_cast<std::uint16_t>(value)); }
    void I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }
    void Bytes(std::span<const std::byte> data);
    void Text(std::string_view text) { Bytes(std::as_bytes(std::span(text.data(), text.size()))); }
    void Zeros(std::size_t count) { bytes_.insert(bytes_.end(), count, std::byte { 0 }); }

    // Overwrites a 32-bit field written earlier (a size known only later).
    void PatchU32(std::size_t position, std::uint32_t value);

    std::size_t Size() const { return bytes_.size(); }
    std::span<const std::byte> Data() const { return bytes_; }
    std::vector<std::byte> Release() { return std::move(bytes_); }

private:
    std::vector<std::byte> bytes_;
};

}
