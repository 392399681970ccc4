#pragma once

#include "imaging/PrinterCaps.h"
#include "imaging/ScannerCapsRecord.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Codecs of the profile data tree, shared by the profile builder (which
// writes the files) and the copier's readers. Numbers are written and read in
// the C locale; text is UTF-8.
namespace datatree {

// Places inside the program folder and the printer folders.
inline constexpr std::string_view kDataFolder = "data";
inline constexpr std::string_view kProfilesFolder = "profiles";
inline constexpr std::string_view kScannersFolder = "scanners";
inline constexpr std::string_view kCapsFileName = "caps.dat";
inline constexpr std::string_view kProfileExtension = ".dat";
inline constexpr std::string_view kModeNamesExtension = ".mod";
inline constexpr std::string_view kSettingsExtension = ".dm";
inline constexpr std::string_view kVersion2Mark = "*V2.0*";

// How much of a text file the readers take.
inline constexpr std::size_t kCapsTextLimit = 1999;
inline constexpr std::size_t kScannerTextLimit = 1999;
inline constexpr std::size_t kModeNamesTextLimit = 800;

// The standard paper table has rows 0 to 69.
inline constexpr int kStandardPaperRows = 70;

// Profile records: a 256-byte input curve, then 9 x 9 x 9 nodes of 3 bytes.
inline constexpr std::size_t kCurveSize = 256;
inline constexpr int kGridNodes = 9;
inline constexpr std::size_t kProfileRecordSize = kCurveSize + 3 * kGridNodes * kGridNodes * kGridNodes;
static_assert(kProfileRecordSize == 2443);
inline constexpr std::size_t ProfileRecordOffset(int index)
{
    return static_cast<std::size_t>(index) * kProfileRecordSize;
}
inline constexpr std::size_t ProfileNodeOffset(int r, int g, int b)
{
    return kCurveSize + 3 * static_cast<std::size_t>(r * kGridNodes * kGridNodes + g * kGridNodes + b);
}

// Printer settings records: a DEVMODE block of dmSize + dmDriverExtra bytes.
inline constexpr std::size_t kDevModeSizeOffset = 36;
inline constexpr std::size_t kDevModeDriverExtraOffset = 38;
inline constexpr std::size_t kSettingsHeaderRead = 148;
// A record must at least hold the fields read from it (up to dmDriverExtra).
inline constexpr std::size_t kSettingsMinimumSize = kDevModeDriverExtraOffset + 2;
// The record size that a block's header declares, or nullopt when the header
// is too short or declares a size that cannot hold its own fields.
std::optional<std::size_t> SettingsRecordSize(std::span<const std::uint8_t> header);

// How much of a file a reader was given: all of it, or only its first bytes
// (then a last line without a line break may be cut short).
enum class TextExtent { FirstBytes, WholeFile };

// The lines of a text as the readers see them: ended by CR LF, LF or CR; a
// line cut by a 0xFF byte does not count, nor does a last line without a
// line break unless the text is the whole file and the reader keeps it.
class TextLines {
public:
    explicit TextLines(std::span<const std::uint8_t> text, bool keepUnendedLastLine = false);
    explicit TextLines(std::string_view text, bool keepUnendedLastLine = false);

    // The next line, or nullopt when none is left.
    std::optional<std::string_view> Next();
    // True when the byte after the last line taken is the end of the data or
    // anything but a NUL byte.
    bool MoreDataFollows() const;

private:
    std::string_view text_;
    std::size_t position_ = 0;
    bool keepUnendedLastLine_ = false;
};

// Line readers with the C rules (leading white space, sign, digits; anything
// after is ignored; no number reads as 0). Nullopt for a missing line.
// Integers beyond 16 bits saturate; a number that is not finite reads as 0.
std::optional<std::int16_t> ParseShortLine(TextLines& lines);
std::optional<double> ParseDoubleLine(TextLines& lines);
std::optional<std::string> ParseStringLine(TextLines& lines);

// caps.dat: version 1 (installation) and version 2 (profile builder).
bool ParsePrinterCaps(std::span<const std::uint8_t> text, PrinterCaps& caps);
std::string WriteCapsFile(std::string_view driverName);

// .mod: one mode name per line; the one reading of both programs. Reading
// keeps at most `limit` names. Of a whole file, a last line without a line
// break is a name too (a file edited by hand): its records are in the .dat
// and .dm as the other names' are.
std::vector<std::string> ParseModeNames(std::span<const std::uint8_t> text, std::size_t limit = PrinterCaps::kMaxMedia,
                                        TextExtent extent = TextExtent::WholeFile);
// The text to append to a .mod that holds `existing` so that `name` becomes
// a line of its own, also after a last line without a line break.
std::string AppendModeName(std::span<const std::uint8_t> existing, std::string_view name);
std::string WriteModeNames(std::span<const std::string> names);

// Scanner description files.
bool ParseScannerFile(std::span<const std::uint8_t> text, ScannerCapsRecord& record);
struct ScannerDescription {
    std::string name;
    std::string sourceText;
    std::vector<std::pair<int, int>> resolutions;
    double width = 0.0;
    double height = 0.0;
    bool twain = false;
};
std::string WriteScannerFile(const ScannerDescription& description);
// Up to 6 significant digits, no trailing zeros or point: 8.5, 11.
std::string FormatInches(double inches);

}
