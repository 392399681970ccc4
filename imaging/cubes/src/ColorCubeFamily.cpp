/*
 * Stores colour lookup cubes as bytes or doubles and gives access to single entries as doubles,
 * raw bytes or text. Entries lie one after another in one flat block, so entry i starts at value i
 * * channels_, and index checks go through HoldsEntry first. Load and Save drive a reader or
 * writer through open, header, data and close; the reader in turn calls back into Allocate and the
 * entry setters. Text entries pass through the double setter, so the conversion to the stored type
 * sits in one place.
 */
#include "imaging/ColorCubeFamily.h"

#include "imaging/CubeFiles.h"
#include "imaging/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

void CColorSpace::SetType(std::int32_t type)
{
    type_ = type;
    auto setAll = [this](int channels, Range range) {
        channels_ = channels;
        for (int c = 0; c < channels; ++c) ranges_[c] = range;
    };
    switch (type) {
    case CS_UNKNOWN:
        channels_ = 0;
        break;
    case CS_RGB:
        setAll(3, { 0, 255 });
        break;
    case CS_LAB:
        setAll(3, { -120, 120 });
        // Must follow setAll, which has just given channel 0 the same -120 to 120 as the other
        // two.
        ranges_[0] = { 0, 100 };
        break;
    case CS_XYZ:
        setAll(3, { 0, 100 });
        break;
    case CS_CMYK:
        setAll(4, { 0, 255 });
        break;
    default:
        break;
    }
}

namespace {
// Indexed by type number, so the order must follow the CS_ values; TypeOfName answers the position
// found here as the type.
constexpr std::string_view kSpaceNames[] = { "Unknown", "RGB", "Lab", "XYZ", "CMYK" };
}

std::string_view CColorSpace::TypeName(std::int32_t type)
{
    if (type < 0 || type >= std::int32_t(std::size(kSpaceNames))) return kSpaceNames[0];
    return kSpaceNames[type];
}

// The match is exact, case included: "lab" or a name with a blank behind it answers CS_UNKNOWN.
std::int32_t CColorSpace::TypeOfName(std::string_view name)
{
    for (std::size_t t = 0; t < std::size(kSpaceNames); ++t)
        if (kSpaceNames[t] == name) return std::int32_t(t);
    return CS_UNKNOWN;
}

std::int32_t GridSizeOfEntryCount(std::int32_t entryCount)
{
    // pow can land just under a whole root, 64 giving 3.999..., which the cast would cut to 3; the
    // small addend lifts it over. A count that is no cube rounds down: 100 has the root 4.64 and
    // gives 4.
    return static_cast<std::int32_t>(std::pow(double(entryCount), 1.0 / 3.0) + 0.00001);
}

// The old values go first and the sizes become -1, so after a failure the cube counts as having no
// entries rather than keeping its former ones.
CBErr CColorCube::Allocate(std::int32_t channels, std::int32_t entryCount)
{
    FreeValues();
    entryCount_ = channels_ = gridSize_ = -1;
    if ((channels != 3 && channels != 4) || entryCount < 1) return CB_BAD_VALUE;
    if (!AllocateValues(std::size_t(entryCount) * std::size_t(channels))) return CB_NO_MEMORY;
    entryCount_ = entryCount;
    channels_ = channels;
    gridSize_ = GridSizeOfEntryCount(entryCount);
    return CB_OK;
}

// A step runs only if those before it succeeded, but Close is called even when Open failed. The
// first error is the one answered. A failure midway can leave the cube with some header fields or
// entries already replaced.
CBErr CColorCube::Load(CCubeReader& reader, CCubeProgress* progress)
{
    CBErr answer = reader.Open();
    if (answer == CB_OK) answer = reader.ReadHeader(*this);
    if (answer == CB_OK) answer = reader.ReadData(*this, progress);
    CBErr closed = reader.Close();
    return answer != CB_OK ? answer : closed;
}

CBErr CColorCube::Save(CCubeWriter& writer, CCubeProgress* progress) const
{
    CBErr answer = writer.Open();
    if (answer == CB_OK) answer = writer.WriteHeader(*this);
    if (answer == CB_OK) answer = writer.WriteData(*this, progress);
    // Buffered bytes may reach the disk only now, so a failed close turns an otherwise good save
    // into an error.
    CBErr closed = writer.Close();
    return answer != CB_OK ? answer : closed;
}

int CColorCube::GetPaperWhite(double white[3]) const
{
    std::copy(paperWhite_.begin(), paperWhite_.end(), white);
    return 1;
}

int CColorCube::SetPaperWhite(const double white[3])
{
    std::copy(white, white + 3, paperWhite_.begin());
    return 1;
}

int CColorCube::GetLightnessRange(double* minimum, double* maximum) const
{
    *minimum = lightnessMin_;
    *maximum = lightnessMax_;
    return 1;
}

int CColorCube::SetLightnessRange(double minimum, double maximum)
{
    lightnessMin_ = minimum;
    lightnessMax_ = maximum;
    return 1;
}

namespace {

// A number as a byte entry holds it: truncated toward zero, then its low byte.
bool ConvertNumber(double number, std::uint8_t& value)
{
    // Casting NaN, infinity or a number outside 32 bits to an integer is undefined, so these are
    // refused before the casts. Within the range 300.7 is stored as 44 and -1 as 255.
    if (!std::isfinite(number) || std::fabs(number) >= 2147483648.0) return false;
    value = static_cast<std::uint8_t>(static_cast<std::uint32_t>(static_cast<std::int32_t>(number)));
    return true;
}

bool ConvertNumber(double number, double& value)
{
    value = number;
    return true;
}

}

// A constructor has no answer to give, and that of Allocate is dropped, so callers learn of a
// failure only from the cube itself. The limit of 1290 gives 2,146,689,000 entries; 1291 would
// pass 2,147,483,647.
template <typename Value> CColorCubeOf<Value>::CColorCubeOf(std::int32_t channels, CubeGridSize grid)
{
    // n^3 must fit the entry count's 32 bits.
    if (grid.n >= 1 && grid.n <= 1290) Allocate(channels, grid.n * grid.n * grid.n);
}

template <typename Value> bool CColorCubeOf<Value>::AllocateValues(std::size_t valueCount)
{
    // calloc clears the block, so entries not yet set read as 0.
    values_.reset(static_cast<Value*>(std::calloc(valueCount, sizeof(Value))));
    valueCount_ = values_ ? valueCount : 0;
    return values_ != nullptr;
}

// Fewer bytes than the block holds are accepted and leave the rest as it was; too many are refused
// before anything is copied.
template <typename Value> CBErr CColorCubeOf<Value>::SetValueBytes(std::span<const std::byte> bytes)
{
    auto block = GetValueBlock();
    if (bytes.size() > block.size()) return CB_BAD_VALUE;
    std::memcpy(block.data(), bytes.data(), bytes.size());
    return CB_OK;
}

template <typename Value> CBErr CColorCubeOf<Value>::GetEntryDoubles(int index, std::span<double> values) const
{
    if (!HoldsEntry(index)) return CB_INDEX_RANGE;
    if (values.size() < std::size_t(channels_)) return CB_BAD_VALUE;
    auto entry = EntryValues(index);
    std::copy(entry.begin(), entry.end(), values.begin());
    return CB_OK;
}

template <typename Value> CBErr CColorCubeOf<Value>::SetEntryDoubles(int index, std::span<const double> values)
{
    if (!HoldsEntry(index)) return CB_INDEX_RANGE;
    if (values.size() < std::size_t(channels_)) return CB_BAD_VALUE;
    // Converted aside first, so that one refused number leaves the whole entry unchanged.
    std::array<Value, kMaxChannels> converted {};
    for (int c = 0; c < channels_; ++c)
        if (!ConvertNumber(values[c], converted[c])) return CB_BAD_VALUE;
    std::copy_n(converted.begin(), channels_, Values().begin() + std::ptrdiff_t(index) * channels_);
    return CB_OK;
}

template <typename Value> CBErr CColorCubeOf<Value>::GetEntry(int index, std::span<std::byte> values) const
{
    if (!HoldsEntry(index)) return CB_INDEX_RANGE;
    auto entry = std::as_bytes(EntryValues(index));
    if (values.size() < entry.size()) return CB_BAD_VALUE;
    std::memcpy(values.data(), entry.data(), entry.size());
    return CB_OK;
}

// Text behind the last needed number is ignored, while too few numbers leave the entry as it was.
// ScanFloats works in single precision, so a double cube receives 0.1 as the nearest float, not
// the nearest double.
template <typename Value> CBErr CColorCubeOf<Value>::ParseEntry(int index, std::string_view text)
{
    if (!HoldsEntry(index)) return CB_INDEX_RANGE;
    std::array<double, kMaxChannels> numbers {};
    if (ScanFloats(text, std::span(numbers).first(channels_)) != std::size_t(channels_)) return CB_BAD_VALUE;
    return SetEntryDoubles(index, std::span(numbers).first(channels_));
}

// The template bodies are in this source file, so another value type needs its own line here to
// link.
template class CColorCubeOf<std::uint8_t>;
template class CColorCubeOf<double>;

namespace {

template <typename Value, typename Format>
CBErr FormatValues(const CColorCubeOf<Value>& cube, int index, std::string& text, Format format)
{
    if (!cube.HoldsEntry(index)) return CB_INDEX_RANGE;
    text.clear();
    auto entry = cube.Values().subspan(std::size_t(index) * cube.GetChannels(), cube.GetChannels());
    for (std::size_t c = 0; c < entry.size(); ++c) {
        if (c > 0) text += ' ';
        format(text, entry[c]);
    }
    return CB_OK;
}

}

CBErr CColorCubeU8::FormatEntry(int index, std::string& text) const
{
    // Widened to an integer on the way, so 65 is written as "65" and not as the character "A".
    return FormatValues(*this, index, text, [](std::string& out, std::uint8_t v) { AppendInt(out, v); });
}

CBErr CColorCubeF64::FormatEntry(int index, std::string& text) const
{
    return FormatValues(*this, index, text, [](std::string& out, double v) { AppendFixed(out, v, 6); });
}
