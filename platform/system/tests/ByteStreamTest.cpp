/*
 * Checks the byte order of ByteWriter, that ByteReader reads the same values back, and that reads
 * past the end fail cleanly. The failing reads are rows of a table run by a single test, each with
 * a fresh reader; the last test covers moves that stay within the data, up to its very end.
 */
#include "platform/ByteStream.h"

#include <gtest/gtest.h>

#include <array>

using platform::ByteReader;
using platform::ByteWriter;

namespace {

// Takes ints so that numbers and character literals can stand in one list.
std::vector<std::byte> Bytes(std::initializer_list<int> values)
{
    std::vector<std::byte> bytes;
    for (int v : values) bytes.push_back(std::byte(v));
    return bytes;
}

TEST(ByteStream, WriterLaysFieldsOutLittleEndian)
{
    ByteWriter writer;
    writer.U8(0x12);
    writer.U16(0x4D42);
    writer.U32(0x11223344);
    // In two's complement -2 is 0xFFFE, laid out as FE FF, and -70000 is 0xFFFEEE90, laid out as
    // 90 EE FE FF.
    writer.I16(-2);
    writer.I32(-70000);
    writer.Text("ab");
    writer.Zeros(2);
    // 1 + 2 + 4 + 2 + 4 for the integers, then 2 of text and 2 zeros.
    EXPECT_EQ(writer.Data().size(), 17u);
    auto expected
        = Bytes({ 0x12, 0x42, 0x4D, 0x44, 0x33, 0x22, 0x11, 0xFE, 0xFF, 0x90, 0xEE, 0xFE, 0xFF, 'a', 'b', 0, 0 });
    EXPECT_EQ(writer.Release(), expected);
}

TEST(ByteStream, ReaderAnswersWhatTheWriterWrote)
{
    ByteWriter writer;
    writer.U16(0xBEEF);
    writer.U32(0xFFFFFFFF);
    // The lowest 16-bit value and -1 show that the sign survives the trip through the unsigned
    // fields.
    writer.I16(-32768);
    writer.I32(-1);
    writer.U32(0);
    // The zero written just above starts at offset 2 + 4 + 2 + 4 = 12; the patch replaces it
    // without moving the fields before it.
    writer.PatchU32(12, 3094);
    auto data = writer.Release();

    ByteReader reader(data);
    std::uint16_t u16 = 0;
    std::uint32_t u32 = 0, patched = 0;
    std::int16_t i16 = 0;
    std::int32_t i32 = 0;
    EXPECT_TRUE(reader.U16(u16) && reader.U32(u32) && reader.I16(i16) && reader.I32(i32) && reader.U32(patched));
    EXPECT_EQ(u16, 0xBEEF);
    EXPECT_EQ(u32, 0xFFFFFFFFu);
    EXPECT_EQ(i16, -32768);
    EXPECT_EQ(i32, -1);
    EXPECT_EQ(patched, 3094u);
    EXPECT_EQ(reader.Remaining(), 0u);
    EXPECT_TRUE(reader.Ok());
}

// Each short read fails, leaves its target as it was, and stays failed.
struct ShortCase {
    const char* field;
    // How many of the test's four bytes the reader gets to see.
    std::size_t available;
    // Answers true when the read misbehaves, by succeeding or by changing its target, so the test
    // expects false.
    bool (*read)(ByteReader&);
};

const ShortCase kShortCases[] = {
    { "u8 of none", 0,
      [](ByteReader& r) {
          std::uint8_t v = 7;
          // The 7 is there to be overwritten: a failing read that stored something would show.
          return r.U8(v) || v != 7;
      } },
    { "u16 of one", 1,
      [](ByteReader& r) {
          std::uint16_t v = 7;
          return r.U16(v) || v != 7;
      } },
    { "u32 of three", 3,
      [](ByteReader& r) {
          std::uint32_t v = 7;
          return r.U32(v) || v != 7;
      } },
    { "i16 of one", 1,
      [](ByteReader& r) {
          std::int16_t v = 7;
          return r.I16(v) || v != 7;
      } },
    { "i32 of two", 2,
      [](ByteReader& r) {
          std::int32_t v = 7;
          return r.I32(v) || v != 7;
      } },
    { "bytes of four from three", 3,
      [](ByteReader& r) {
          std::array<std::byte, 4> v {};
          // The data starts with 1, so a partial copy would show in the first byte.
          return r.Bytes(v) || v[0] != std::byte {};
      } },
    { "take past the end", 3, [](ByteReader& r) { return !r.Take(4).empty(); } },
    { "skip past the end", 3, [](ByteReader& r) { return r.Skip(4); } },
    { "seek past the end", 3, [](ByteReader& r) { return r.Seek(4); } },
    { "huge take", 3, [](ByteReader& r) { return !r.Take(SIZE_MAX).empty(); } },
};

TEST(ByteStream, ShortReadsFailAndLeaveTheTarget)
{
    const auto data = Bytes({ 1, 2, 3, 4 });
    for (const auto& c : kShortCases) {
        SCOPED_TRACE(c.field);
        // The view is cut short while the bytes behind it exist.
        ByteReader reader { std::span<const std::byte>(data).first(c.available) };
        EXPECT_FALSE(c.read(reader));
        EXPECT_FALSE(reader.Ok());
        // A failed read, skip or seek must not use up the bytes that were there.
        EXPECT_EQ(reader.Position(), 0u);
    }
}

TEST(ByteStream, ReaderKeepsPositionAcrossSeeksAndSkips)
{
    // Two letters, the number 6 in four bytes from offset 2, and one last byte at offset 6.
    const auto data = Bytes({ 'B', 'M', 6, 0, 0, 0, 9 });
    ByteReader reader(data);
    EXPECT_TRUE(reader.Skip(2));
    std::uint32_t size = 0;
    EXPECT_TRUE(reader.U32(size));
    EXPECT_EQ(size, 6u);
    EXPECT_TRUE(reader.Seek(6));
    EXPECT_EQ(reader.Take(1).size(), 1u);
    // 7 is the size of the data, so this seek lands on the end and still succeeds.
    EXPECT_TRUE(reader.Seek(7));
    EXPECT_EQ(reader.Remaining(), 0u);
    // Taking nothing at the end is no failure, which Ok confirms on the next line.
    EXPECT_TRUE(reader.Take(0).empty());
    EXPECT_TRUE(reader.Ok());
}

}
