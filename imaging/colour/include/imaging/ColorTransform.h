#pragma once

#include <array>
#include <cstdint>

// Colour corrections that rewrite rows of 24-bit pixels (byte 0 blue, byte 1
// green, byte 2 red) in place. Rows are `bytesPerRow` apart and each holds
// floor(bytesPerRow / 3) pixels; nothing outside the rows is touched.

using ByteTable = std::array<std::uint8_t, 256>;

class TransformInterface {
public:
    virtual ~TransformInterface() = default;
    virtual int GetStatus() const = 0;
};

class ColorTransform : public TransformInterface {
public:
    // 0 = usable; the profile transforms answer -1 when construction failed.
    int GetStatus() const override { return 0; }

    virtual int Apply(std::uint8_t* bits, int bytesPerRow, int rows) = 0;
    virtual int IsTableTransform() const = 0;
    virtual int IsSingleChannel() const = 0;

    static int RoundDownToMultiple(int a, int b) { return (a / b) * b; }
};

// Three per-channel tables: red, green, blue.
class RgbLutTransform : public ColorTransform {
public:
    int Apply(std::uint8_t* bits, int bytesPerRow, int rows) override;
    int IsSingleChannel() const override { return 0; }

    // When both sides are table transforms, this becomes "this, then next"
    // and answers 1; otherwise nothing changes and the answer is 0.
    virtual int Compose(const ColorTransform* next);

    const ByteTable& RedTable() const { return red_; }
    const ByteTable& GreenTable() const { return green_; }
    const ByteTable& BlueTable() const { return blue_; }

protected:
    ByteTable red_ {};
    ByteTable green_ {};
    ByteTable blue_ {};
};

// One table for 8-bit rows; padding bytes are mapped too.
class GrayTransformBase : public ColorTransform {
public:
    int Apply(std::uint8_t* bits, int bytesPerRow, int rows) override;
    int IsSingleChannel() const override { return 1; }
    virtual int Compose(const ColorTransform* next);

    const ByteTable& Table() const { return table_; }

protected:
    ByteTable table_ {};
};

// Identity table, value i at index i.
ByteTable IdentityTable();

// t[i] = next[t[i]] for every entry.
void ComposeTable(ByteTable& table, const ByteTable& next);
