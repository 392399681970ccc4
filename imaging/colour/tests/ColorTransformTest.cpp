/*
 * Checks the table-driven transforms against small tables whose effect is easy to work out by
 * hand. Two local subclasses fill the tables they inherit, and the tests then run Apply over raw
 * buffers or join two tables with Compose and read the result back. Buffers are given by bytes per
 * row and row count, so the tests pin down which bytes of a row are rewritten and that bytes past
 * the last row stay as they were.
 */
#include "imaging/ColorTransform.h"
#include "imaging/SaturationTransform.h"
#include "imaging/ToneCurveTransform.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

// Adds a fixed amount per channel (blue, green, red), so every touched byte
// shows which channel's table it went through.
class OffsetTables : public RgbLutTransform {
public:
    OffsetTables(int red, int green, int blue)
    {
        for (int i = 0; i < 256; ++i) {
            // The cast wraps modulo 256, so with an offset of 10 entry 250 becomes 4.
            red_[i] = static_cast<std::uint8_t>(i + red);
            green_[i] = static_cast<std::uint8_t>(i + green);
            blue_[i] = static_cast<std::uint8_t>(i + blue);
        }
    }
    int IsTableTransform() const override { return 1; }
};

class InvertGray : public GrayTransformBase {
public:
    InvertGray()
    {
        for (int i = 0; i < 256; ++i) table_[i] = static_cast<std::uint8_t>(255 - i);
    }
    int IsTableTransform() const override { return 1; }
};

// The body of RowContract does not read width. The expected group count is bytesPerRow / 3,
// rounded down: 4 bytes give 1 group and a byte left over, while 9 bytes give 3 groups even though
// width is 2.
struct StrideCase {
    int width;
    int bytesPerRow;
    int groups; // three-byte groups rewritten per row
};

class RowContract : public ::testing::TestWithParam<StrideCase> { };

TEST_P(RowContract, RewritesWholeGroupsOfEachRowAndNothingElse)
{
    const StrideCase c = GetParam();
    const int rows = 3;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(c.bytesPerRow) * rows + 8, 0);
    OffsetTables t(3, 2, 1);
    ASSERT_EQ(t.Apply(buffer.data(), c.bytesPerRow, rows), 1);
    for (int r = 0; r < rows; ++r)
        for (int b = 0; b < c.bytesPerRow; ++b) {
            // Pixels are stored blue, green, red and the buffer starts at zero, so offsets (3, 2,
            // 1) leave 1, 2, 3 in each group. Bytes after the last whole group must still be 0.
            const int expected = b < c.groups * 3 ? 1 + b % 3 : 0;
            EXPECT_EQ(buffer[static_cast<std::size_t>(r) * c.bytesPerRow + b], expected)
                << "row " << r << " byte " << b;
        }
    for (std::size_t k = static_cast<std::size_t>(c.bytesPerRow) * rows; k < buffer.size(); ++k)
        EXPECT_EQ(buffer[k], 0) << "beyond the last row";
}

INSTANTIATE_TEST_SUITE_P(Strides, RowContract,
                         ::testing::Values(StrideCase { 1, 4, 1 }, StrideCase { 5, 16, 5 }, StrideCase { 9, 28, 9 },
                                           StrideCase { 4, 12, 4 }, StrideCase { 2, 9, 3 }, StrideCase { 6, 21, 7 }));

TEST(RgbLutTransform, ZeroRowsTouchNothing)
{
    std::vector<std::uint8_t> buffer(12, 9);
    OffsetTables t(1, 1, 1);
    EXPECT_EQ(t.Apply(buffer.data(), 12, 0), 1);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(12, 9));
}

TEST(RgbLutTransform, ComposeIsThisThenNext)
{
    OffsetTables first(10, 20, 30);
    const OffsetTables second(1, 2, 3);
    ASSERT_EQ(first.Compose(&second), 1);
    for (int i = 0; i < 256; ++i) {
        // Both offsets add up and wrap like the tables do: 10 + 1 gives 11, so entry 250 holds 5.
        EXPECT_EQ(first.RedTable()[i], static_cast<std::uint8_t>(i + 11));
        EXPECT_EQ(first.GreenTable()[i], static_cast<std::uint8_t>(i + 22));
        EXPECT_EQ(first.BlueTable()[i], static_cast<std::uint8_t>(i + 33));
    }

    OffsetTables identity(0, 0, 0);
    ASSERT_EQ(identity.Compose(&second), 1);
    EXPECT_EQ(identity.RedTable(), second.RedTable());
    EXPECT_EQ(identity.BlueTable(), second.BlueTable());
}

TEST(RgbLutTransform, ComposeWithNonTableTransformChangesNothing)
{
    OffsetTables t(0, 0, 0);
    const auto before = t.RedTable();
    const SaturationTransform saturation(50);
    EXPECT_EQ(t.Compose(&saturation), 0);
    EXPECT_EQ(t.Compose(nullptr), 0);
    EXPECT_EQ(t.RedTable(), before);

    // The refusal also holds the other way round: the argument is a table transform here, but the
    // object being composed onto is not.
    SaturationTransform notTable(10);
    const ToneCurveTransform tone(20);
    EXPECT_EQ(notTable.Compose(&tone), 0);
}

TEST(GrayTransformBase, MapsPaddingBytesToo)
{
    std::vector<std::uint8_t> buffer(2 * 6 + 1);
    std::iota(buffer.begin(), buffer.end(), std::uint8_t { 0 });
    InvertGray t;
    EXPECT_EQ(t.IsSingleChannel(), 1);
    ASSERT_EQ(t.Apply(buffer.data(), 6, 2), 1);
    // With one channel there are no groups of three, so all 6 bytes of both rows are mapped. The
    // thirteenth byte is a guard and keeps its 12.
    for (int k = 0; k < 12; ++k) EXPECT_EQ(buffer[k], 255 - k);
    EXPECT_EQ(buffer[12], 12);

    InvertGray twice;
    const InvertGray again;
    ASSERT_EQ(twice.Compose(&again), 1);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(twice.Table()[i], i);
}

TEST(ColorTransform, RoundDownToMultipleTruncatesTowardZero)
{
    EXPECT_EQ(ColorTransform::RoundDownToMultiple(17, 4), 16);
    // Truncation gives -17 / 4 = -4 and so -16; rounding down to the lower multiple would give
    // -20.
    EXPECT_EQ(ColorTransform::RoundDownToMultiple(-17, 4), -16);
    EXPECT_EQ(ColorTransform::RoundDownToMultiple(8, 4), 8);
}

} // namespace
