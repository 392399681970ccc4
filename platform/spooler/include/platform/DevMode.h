#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The printer settings record as the programs store and exchange it: a fixed,
// little-endian public part of 148 bytes followed by dmDriverExtra bytes that
// belong to the printer (for a print queue, its own options). Records are
// written to and read from files byte for byte, so the layout never changes.
namespace platform {

static_assert(std::endian::native == std::endian::little, "settings records are stored little-endian");

#pragma pack(push, 1)
struct DevMode {
    char dmDeviceName[32];
    std::uint16_t dmSpecVersion;
    std::uint16_t dmDriverVersion;
    std::uint16_t dmSize;
    std::uint16_t dmDriverExtra;
    std::uint32_t dmFields;
    std::int16_t dmOrientation;
    std::int16_t dmPaperSize;
    std::int16_t dmPaperLength; // tenths of a millimetre
    std::int16_t dmPaperWidth;  // tenths of a millimetre
    std::int16_t dmScale;
    std::int16_t dmCopies;
    std::int16_t dmDefaultSource;
    std::int16_t dmPrintQuality; // dots per inch when positive
    std::int16_t dmColor;
    std::int16_t dmDuplex;
    std::int16_t dmYResolution;
    std::int16_t dmTTOption;
    std::int16_t dmCollate;
    char dmFormName[32];
    std::uint16_t dmLogPixels;
    std::uint32_t dmBitsPerPel;
    std::uint32_t dmPelsWidth;
    std::uint32_t dmPelsHeight;
    std::uint32_t dmDisplayFlags;
    std::uint32_t dmDisplayFrequency;
    std::uint32_t dmICMMethod;
    std::uint32_t dmICMIntent;
    std::uint32_t dmMediaType;
    std::uint32_t dmDitherType;
    std::uint32_t dmReserved1;
    std::uint32_t dmReserved2;
};
#pragma pack(pop)

static_assert(sizeof(DevMode) == 148);
static_assert(offsetof(DevMode, dmFields) == 40);
static_assert(offsetof(DevMode, dmFormName) == 70);
static_assert(offsetof(DevMode, dmMediaType) == 132);

inline constexpr std::uint16_t kDevModeSpecVersion = 0x0400;

// dmFields bits.
inline constexpr std::uint32_t DM_ORIENTATION = 0x00000001;
inline constexpr std::uint32_t DM_PAPERSIZE = 0x00000002;
inline constexpr std::uint32_t DM_PAPERLENGTH = 0x00000004;
inline constexpr std::uint32_t DM_PAPERWIDTH = 0x00000008;
inline constexpr std::uint32_t DM_COPIES = 0x00000100;
inline constexpr std::uint32_t DM_PRINTQUALITY = 0x00000400;
inline constexpr std::uint32_t DM_COLOR = 0x00000800;
inline constexpr std::uint32_t DM_YRESOLUTION = 0x00002000;
inline constexpr std::uint32_t DM_FORMNAME = 0x00010000;
inline constexpr std::uint32_t DM_MEDIATYPE = 0x02000000;

inline constexpr std::int16_t DMORIENT_PORTRAIT = 1;
inline constexpr std::int16_t DMORIENT_LANDSCAPE = 2;
inline constexpr std::int16_t DMCOLOR_MONOCHROME = 1;
inline constexpr std::int16_t DMCOLOR_COLOR = 2;

// DocumentProperties modes.
inline constexpr int DM_OUT_BUFFER = 2;
inline constexpr int DM_IN_PROMPT = 4;
inline constexpr int DM_IN_BUFFER = 8;

// One settings record: the public part and the printer's own bytes, kept
// together in one block of dmSize + dmDriverExtra bytes.
class DevModeRecord {
public:
    // A fresh record of the printer `deviceName` with room for `driverExtra`
    // bytes of its own.
    DevModeRecord(std::string_view deviceName, std::uint16_t driverVersion, std::uint16_t driverExtra);

    // The record held in `bytes` (as read from a file): nullopt unless the
    // block holds a whole public part and the sizes it names.
    static std::optional<DevModeRecord> FromBytes(std::span<const std::byte> bytes);

    DevMode Public() const;
    void SetPublic(const DevMode& fields);

    std::span<const std::byte> Bytes() const { return bytes_; }
    std::span<std::byte> MutableBytes() { return bytes_; }
    std::size_t Size() const { return bytes_.size(); }

    // The printer's own options, carried in the driver part as
    // "key=value" texts each ended by a zero byte. Options that do not fit
    // are refused (false).
    std::vector<std::pair<std::string, std::string>> Options() const;
    bool SetOptions(const std::vector<std::pair<std::string, std::string>>& options);

private:
    explicit DevModeRecord(std::vector<std::byte> bytes) : bytes_(std::move(bytes)) { }

    std::vector<std::byte> bytes_;
};

// Copies `text` into a fixed field, cut to fit with a terminator.
void CopyToField(std::span<char> field, std::string_view text);
std::string FieldText(std::span<const char> field);

}
