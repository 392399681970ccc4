#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// Error codes of the colour cubes and their files.
enum CBErr : std::int32_t {
    CB_OK = 0,
    CB_BAD_VALUE = 1,
    CB_INPUT_FILE = 3,
    CB_OUTPUT_FILE = 4,
    CB_NO_MEMORY = 6,
    CB_INDEX_RANGE = 7,
};

enum ColorSpaceType : std::int32_t {
    CS_UNKNOWN = 0,
    CS_RGB = 1,
    CS_LAB = 2,
    CS_XYZ = 3,
    CS_CMYK = 4,
};

// A colour space: its type, channel count and each channel's value range.
class CColorSpace {
public:
    struct Range {
        std::int32_t minimum = 0;
        std::int32_t maximum = 0;
        friend bool operator==(const Range&, const Range&) = default;
    };

    CColorSpace() = default;
    explicit CColorSpace(std::int32_t type) { SetType(type); }

    // A known type sets its channels and ranges; another value is kept as
    // the type and leaves them as they are.
    void SetType(std::int32_t type);
    std::int32_t GetType() const { return type_; }
    std::int32_t GetChannels() const { return channels_; }
    Range GetRange(int channel) const { return ranges_.at(channel); }
    std::int32_t GetRecordSize() const { return size_; }

    // The name cube files use: "Unknown", "RGB", "Lab", "XYZ", "CMYK";
    // "Unknown" for any other type.
    static std::string_view TypeName(std::int32_t type);
    // The type of an exact name, CS_UNKNOWN for any other text.
    static std::int32_t TypeOfName(std::string_view name);

private:
    std::int32_t size_ = 60;
    std::int32_t channels_ = 0;
    std::array<Range, 6> ranges_ {};
    std::int32_t type_ = CS_UNKNOWN;
};

class CCubeReader;
class CCubeWriter;

// Told how far a long cube operation is.
class CCubeProgress {
public:
    virtual ~CCubeProgress() = default;
    virtual void Begin() { }
    virtual void Step(int percentDone) = 0;
    virtual void End() { }
};

// A three-dimensional colour table of n x n x n entries, each of `channels`
// values, with a description of what it maps between. Entry (i, j, k) is
// number (n i + j) n + k; the values of one entry lie together.
class CColorCube {
public:
    static constexpr int kMaxChannels = 4;

    virtual ~CColorCube() = default;

    virtual std::int32_t GetEntryCount() const { return entryCount_; }
    std::int32_t GetSize() const { return GetEntryCount(); }
    virtual std::int32_t GetChannels() const { return channels_; }
    virtual std::int32_t GetInputChannels() const { return inputSpace_.GetChannels(); }
    virtual std::int32_t GetGridSize() const { return gridSize_; }

    virtual std::string GetDescription() const { return description_; }
    virtual void SetDescription(std::string_view description) { description_ = description; }
    // Major number in the high byte, minor in the low byte.
    virtual std::uint16_t GetVersion() const { return static_cast<std::uint16_t>(versionMajor_ << 8 | versionMinor_); }
    virtual void SetVersion(std::uint8_t major, std::uint8_t minor)
    {
        versionMajor_ = major;
        versionMinor_ = minor;
    }
    virtual CColorSpace GetInputSpace() const { return inputSpace_; }
    virtual void SetInputSpace(const CColorSpace& space) { inputSpace_ = space; }
    virtual CColorSpace GetOutputSpace() const { return outputSpace_; }
    virtual void SetOutputSpace(const CColorSpace& space) { outputSpace_ = space; }

    // The whole value block (entry count x channels values); empty before a
    // successful allocation.
    virtual std::span<std::byte> GetValueBlock() = 0;
    // Copies `bytes` to the start of the value block: CB_BAD_VALUE when they
    // are more than the block holds.
    virtual CBErr SetValueBytes(std::span<const std::byte> bytes) = 0;
    virtual int GetBytesPerValue() const = 0;
    // 0 for bytes, 3 for doubles.
    virtual int GetStorageKind() const = 0;

    // Makes room for `entryCount` entries of `channels` values (3 or 4), all
    // 0, with n the whole cube root of the count. CB_BAD_VALUE for another
    // channel count or a count below 1, CB_NO_MEMORY when there is no
    // memory; the cube holds no entries after either.
    virtual CBErr Allocate(std::int32_t channels, std::int32_t entryCount);

    // The entry's values from text ("%f %f %f", or four): CB_BAD_VALUE, and
    // the entry unchanged, when the text does not hold them all.
    CBErr ParseEntry(int i, int j, int k, std::string_view text) { return ParseEntry(IndexOf(i, j, k), text); }
    virtual CBErr ParseEntry(int index, std::string_view text) = 0;
    // The entry's values as doubles, out and in (a byte storage converts).
    // CB_INDEX_RANGE for an index outside the entries.
    CBErr GetEntryDoubles(int i, int j, int k, std::span<double> values) const
    {
        return GetEntryDoubles(IndexOf(i, j, k), values);
    }
    virtual CBErr GetEntryDoubles(int index, std::span<double> values) const = 0;
    CBErr SetEntryDoubles(int i, int j, int k, std::span<const double> values)
    {
        return SetEntryDoubles(IndexOf(i, j, k), values);
    }
    virtual CBErr SetEntryDoubles(int index, std::span<const double> values) = 0;
    // The entry's values as text, as the storage writes them.
    CBErr FormatEntry(int i, int j, int k, std::string& text) const { return FormatEntry(IndexOf(i, j, k), text); }
    virtual CBErr FormatEntry(int index, std::string& text) const = 0;
    // The entry's values in the storage's own type (channels x bytes per value).
    CBErr GetEntry(int i, int j, int k, std::span<std::byte> values) const
    {
        return GetEntry(IndexOf(i, j, k), values);
    }
    virtual CBErr GetEntry(int index, std::span<std::byte> values) const = 0;

    // Open, header, data, close; the first step that fails ends it, the file
    // is closed and its code answered.
    virtual CBErr Load(CCubeReader& reader, CCubeProgress* progress = nullptr);
    virtual CBErr Save(CCubeWriter& writer, CCubeProgress* progress = nullptr) const;

    virtual int GetPaperWhite(double white[3]) const;
    virtual int SetPaperWhite(const double white[3]);
    virtual int GetLightnessRange(double* minimum, double* maximum) const;
    virtual int SetLightnessRange(double minimum, double maximum);

    virtual int IndexOf(int i, int j, int k) const { return (gridSize_ * i + j) * gridSize_ + k; }

    bool HoldsEntry(int index) const { return index >= 0 && index < entryCount_; }

protected:
    CColorCube() = default;
    // Called by Allocate with the number of values to hold; false without
    // memory.
    virtual bool AllocateValues(std::size_t valueCount) = 0;
    virtual void FreeValues() = 0;

    std::int32_t entryCount_ = -1;
    std::int32_t channels_ = -1;
    std::int32_t gridSize_ = -1;

private:
    std::string description_;
    std::uint8_t versionMajor_ = 0;
    std::uint8_t versionMinor_ = 0;
    CColorSpace inputSpace_;
    CColorSpace outputSpace_;
    std::array<double, 3> paperWhite_ {};
    double lightnessMin_ = 0;
    double lightnessMax_ = 100;
};

struct CubeGridSize {
    std::int32_t n;
};
struct CubeEntryCount {
    std::int32_t count;
};

namespace detail {
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
}

template <typename Value> class CColorCubeOf : public CColorCube {
public:
    CColorCubeOf() = default;
    CColorCubeOf(std::int32_t channels, CubeGridSize grid);
    CColorCubeOf(std::int32_t channels, CubeEntryCount entries) { Allocate(channels, entries.count); }

    std::span<Value> Values() { return { values_.get(), valueCount_ }; }
    std::span<const Value> Values() const { return { values_.get(), valueCount_ }; }

    std::span<std::byte> GetValueBlock() override { return std::as_writable_bytes(Values()); }
    CBErr SetValueBytes(std::span<const std::byte> bytes) override;
    int GetBytesPerValue() const override { return sizeof(Value); }
    CBErr GetEntryDoubles(int index, std::span<double> values) const override;
    CBErr SetEntryDoubles(int index, std::span<const double> values) override;
    CBErr GetEntry(int index, std::span<std::byte> values) const override;
    CBErr ParseEntry(int index, std::string_view text) override;

    using CColorCube::FormatEntry;
    using CColorCube::GetEntry;
    using CColorCube::GetEntryDoubles;
    using CColorCube::ParseEntry;
    using CColorCube::SetEntryDoubles;

protected:
    bool AllocateValues(std::size_t valueCount) override;
    void FreeValues() override
    {
        values_.reset();
        valueCount_ = 0;
    }
    std::span<const Value> EntryValues(int index) const
    {
        return Values().subspan(std::size_t(index) * channels_, channels_);
    }

private:
    std::unique_ptr<Value[], detail::FreeDeleter> values_;
    std::size_t valueCount_ = 0;
};

// Entries of bytes: written as whole numbers, parsed numbers truncated
// toward zero into their byte (300.2 becomes 44, -1 becomes 255).
class CColorCubeU8 : public CColorCubeOf<std::uint8_t> {
public:
    using CColorCubeOf::CColorCubeOf;
    int GetStorageKind() const override { return 0; }
    CBErr FormatEntry(int index, std::string& text) const override;
    using CColorCube::FormatEntry;
};

// Entries of doubles, written with six decimals.
class CColorCubeF64 : public CColorCubeOf<double> {
public:
    using CColorCubeOf::CColorCubeOf;
    int GetStorageKind() const override { return 3; }
    CBErr FormatEntry(int index, std::string& text) const override;
    using CColorCube::FormatEntry;
};

extern template class CColorCubeOf<std::uint8_t>;
extern template class CColorCubeOf<double>;

// The whole cube root of an entry count, as the cubes take their grid size.
std::int32_t GridSizeOfEntryCount(std::int32_t entryCount);
