/*
 * Turns the text and binary files of the profile tree into records and back. TextLines cuts a text
 * into lines, the line helpers turn one line into one value, and the file parsers call them in the
 * order in which the fields stand in the file, so a call added or moved shifts the fields after
 * it. A missing line among the required fields fails the parse, while a line that holds no number
 * counts as 0. The writers end their lines with CR LF, which the parsers accept along with a lone
 * CR or LF.
 */
#include "imaging/ProfileDataFormats.h"

#include "platform/ByteStream.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace datatree {
namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr char kEndMark = '\xFF';

bool IsCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view SkipSpace(std::string_view text)
{
    while (!text.empty() && IsCSpace(text.front())) text.remove_prefix(1);
    return text;
}

// Reads the number a line starts with and ignores the rest: "300 300" gives 300, and an empty line
// or plain words give 0. Values beyond 16 bits stop at the limits, so "70000" gives 32767 and
// "-70000" gives -32768.
std::int16_t LeadingShort(std::string_view text)
{
    text = SkipSpace(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        // The cap keeps a long run of digits from overflowing: the next step reaches at most
        // 10485769, and a capped value is still far enough out to be clamped below.
        value = std::min<long>(value * 10 + (c - '0'), 1L << 20);
    }
    value = negative ? -value : value;
    return static_cast<std::int16_t>(
        std::clamp<long>(value, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

double LeadingDouble(std::string_view text)
{
    text = SkipSpace(text);
    // from_chars takes a leading minus but no plus, so the plus is removed first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0.0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // Text without a number, a value out of range such as "1e999", and "inf" or "nan" all count as
    // 0.
    if (error != std::errc() || !std::isfinite(value)) return 0.0;
    return value;
}

// 0 for a field beyond the bytes (callers check the size first).
std::uint16_t LittleEndian16(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    platform::ByteReader in(std::as_bytes(bytes));
    std::uint16_t value = 0;
    in.Seek(offset) && in.U16(value);
    return value;
}

void AppendLine(std::string& out, std::string_view line)
{
    out.append(line);
    out.append(kLineEnd);
}

std::string ToText(int value)
{
    // Any 32-bit int fits, as the longest takes 11 characters, so the error is not looked at.
    std::array<char, 16> buffer;
    auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), end);
}

}

TextLines::TextLines(std::span<const std::uint8_t> text, bool keepUnendedLastLine)
    : text_(reinterpret_cast<const char*>(text.data()), text.size()), keepUnendedLastLine_(keepUnendedLastLine)
{
}

TextLines::TextLines(std::string_view text, bool keepUnendedLastLine)
    : text_(text), keepUnendedLastLine_(keepUnendedLastLine)
{
}

std::optional<std::string_view> TextLines::Next()
{
    for (std::size_t i = position_; i < text_.size(); ++i) {
        char c = text_[i];
        // A 0xFF byte ends the text wherever it stands, so a line that contains one is not
        // returned, even when a line break follows.
        if (c == kEndMark) break;
        if (c == '\r' || c == '\n') {
            std::string_view line = text_.substr(position_, i - position_);
            position_ = i + 1;
            if (c == '\r' && position_ < text_.size() && text_[position_] == '\n') ++position_;
            return line;
        }
    }
    const std::size_t start = position_;
    const bool cut = text_.find(kEndMark, start) != std::string_view::npos;
    // Moving to the end makes later calls answer nothing too. For "a\r\nb" the second call gives
    // "b" if unended last lines are kept, and nothing otherwise.
    position_ = text_.size();
    // The file's last line, ended by the end of the file alone.
    if (keepUnendedLastLine_ && !cut && start < text_.size()) return text_.substr(start);
    // What is left is not a whole line: it and everything after are missing.
    return std::nullopt;
}

// The end of the text also answers true; only a NUL as the next byte gives false.
bool TextLines::MoreDataFollows() const { return position_ >= text_.size() || text_[position_] != '\0'; }

std::optional<std::int16_t> ParseShortLine(TextLines& lines)
{
    auto line = lines.Next();
    if (!line) return std::nullopt;
    return LeadingShort(*line);
}

std::optional<double> ParseDoubleLine(TextLines& lines)
{
    auto line = lines.Next();
    if (!line) return std::nullopt;
    return LeadingDouble(*line);
}

std::optional<std::string> ParseStringLine(TextLines& lines)
{
    auto line = lines.Next();
    if (!line) return std::nullopt;
    return std::string(*line);
}

// Adds the two 16-bit lengths in the header: a size of 148 with 12 extra bytes gives records of
// 160 bytes. A size below the minimum is refused, however large the extra part, because the record
// could not hold these fields.
std::optional<std::size_t> SettingsRecordSize(std::span<const std::uint8_t> header)
{
    if (header.size() < kSettingsMinimumSize) return std::nullopt;
    std::size_t size = LittleEndian16(header, kDevModeSizeOffset);
    std::size_t driverExtra = LittleEndian16(header, kDevModeDriverExtraOffset);
    if (size < kSettingsMinimumSize) return std::nullopt;
    return size + driverExtra;
}

// On false, caps may already hold the fields read so far. The format version is set only for a
// marked file; otherwise it stays as the caller passed it.
bool ParsePrinterCaps(std::span<const std::uint8_t> text, PrinterCaps& caps)
{
    TextLines lines(text);
    auto name = ParseStringLine(lines);
    if (!name) return false;
    if (*name == kVersion2Mark) {
        caps.formatVersion = 2;
        name = ParseStringLine(lines);
        if (!name) return false;
    }
    caps.name = std::move(*name);

    std::int16_t* values[] = { &caps.reservedBeforePaper, &caps.standardPaper, &caps.reservedAfterPaper };
    for (std::int16_t* value : values) {
        auto read = ParseShortLine(lines);
        if (!read) return false;
        *value = *read;
    }
    if (caps.standardPaper < 0 || caps.standardPaper >= kStandardPaperRows) caps.standardPaper = 0;
    for (std::uint8_t& flag : caps.flags) {
        auto read = ParseShortLine(lines);
        if (!read) return false;
        flag = static_cast<std::uint8_t>(*read & 0xFF);
    }

    auto count = ParseShortLine(lines);
    auto defaultMedia = count ? ParseShortLine(lines) : std::nullopt;
    if (!count || !defaultMedia) return false;
    caps.mediaCount = std::clamp<std::int16_t>(*count, 0, PrinterCaps::kMaxMedia);
    // The default must index one of the names kept, so it is checked against the clamped count and
    // not the count in the file.
    caps.defaultMedia = (*defaultMedia >= 0 && *defaultMedia < caps.mediaCount) ? *defaultMedia : 0;
    for (int i = 0; i < caps.mediaCount; ++i) {
        auto media = ParseStringLine(lines);
        if (!media) return false;
        caps.mediaNames[i] = std::move(*media);
    }
    if (caps.formatVersion == 2) {
        // A version-2 printer's names come from the scanner's mode-name file.
        caps.mediaCount = 0;
        caps.defaultMedia = 0;
    }
    // The one line that may be missing without failing the file.
    caps.reservedAfterMedia = ParseShortLine(lines).value_or(0);
    return true;
}

std::string WriteCapsFile(std::string_view driverName)
{
    std::string out;
    AppendLine(out, kVersion2Mark);
    AppendLine(out, driverName);
    for (std::string_view line : { "1", "1", "0", "113", "1", "8", "4" }) AppendLine(out, line);
    for (int i = 0; i < 16; ++i) AppendLine(out, "0");
    return out;
}

// A text that is only part of a file may end inside a name, so its unended last line is dropped;
// for a whole file that line counts.
std::vector<std::string> ParseModeNames(std::span<const std::uint8_t> text, std::size_t limit, TextExtent extent)
{
    std::vector<std::string> names;
    TextLines lines(text, extent == TextExtent::WholeFile);
    while (names.size() < limit) {
        auto line = lines.Next();
        if (!line) break;
        names.emplace_back(*line);
    }
    return names;
}

// Returns only the bytes to add, not the whole file. If the file ends in "Foto" without a line
// break, one is put first, as the new name would otherwise join the old one.
std::string AppendModeName(std::span<const std::uint8_t> existing, std::string_view name)
{
    std::string out;
    if (!existing.empty() && existing.back() != '\n' && existing.back() != '\r') out.append(kLineEnd);
    AppendLine(out, name);
    return out;
}

std::string WriteModeNames(std::span<const std::string> names)
{
    std::string out;
    for (const std::string& name : names) AppendLine(out, name);
    return out;
}

bool ParseScannerFile(std::span<const std::uint8_t> text, ScannerCapsRecord& record)
{
    TextLines lines(text);
    auto name = ParseStringLine(lines);
    auto identity = name ? ParseStringLine(lines) : std::nullopt;
    auto count = identity ? ParseShortLine(lines) : std::nullopt;
    if (!count) return false;
    record.name = std::move(*name);
    record.identity = std::move(*identity);
    record.resolutions.clear();
    for (int i = 0; i < *count; ++i) {
        auto resolution = ParseShortLine(lines);
        if (!resolution) return false;
        // Only the first number of the line is kept, although WriteScannerFile writes a pair.
        record.resolutions.push_back(*resolution);
    }
    auto first = ParseShortLine(lines);
    auto second = first ? ParseShortLine(lines) : std::nullopt;
    auto width = second ? ParseDoubleLine(lines) : std::nullopt;
    auto height = width ? ParseDoubleLine(lines) : std::nullopt;
    if (!height) return false;
    // A bed beyond any scanner's would overflow every conversion to pixels.
    constexpr double kLargestBedInches = 100.0;
    const auto sane
        = [](double inches) { return std::isfinite(inches) && inches >= 0.0 && inches <= kLargestBedInches; };
    if (!sane(*width) || !sane(*height)) return false;
    record.firstModeFlag = *first;
    record.secondModeFlag = *second;
    record.width = *width;
    record.height = *height;

    record.extraText.clear();
    record.extraTextFlag = 0;
    record.twainSourceName.clear();
    record.twainFlag = 0;
    auto extra = ParseStringLine(lines);
    // A file may end after the height or after the extra text; the fields not reached keep the
    // empty values set above.
    if (!extra) return true;
    record.extraTextFlag = extra->empty() ? 0 : 1;
    record.extraText = std::move(*extra);
    auto source = ParseStringLine(lines);
    if (!source) return true;
    record.twainSourceName = std::move(*source);
    record.twainFlag = lines.MoreDataFollows() ? 1 : 0;
    return true;
}

std::string WriteScannerFile(const ScannerDescription& description)
{
    std::string out;
    AppendLine(out, description.name);
    AppendLine(out, description.sourceText);
    AppendLine(out, ToText(static_cast<int>(description.resolutions.size())));
    for (const auto& [first, second] : description.resolutions) AppendLine(out, ToText(first) + " " + ToText(second));
    AppendLine(out, "1");
    AppendLine(out, "1");
    AppendLine(out, FormatInches(description.width));
    AppendLine(out, FormatInches(description.height));
    // The empty line fills the place of the extra text, so that ParseScannerFile takes the next
    // line as the TWAIN source name.
    if (description.twain) {
        AppendLine(out, "");
        AppendLine(out, description.sourceText);
    }
    return out;
}

// Six significant digits without trailing zeros: 8.5 gives "8.5" and 11.0 gives "11".
std::string FormatInches(double inches)
{
    std::array<char, 32> buffer;
    auto [end, error]
        = std::to_chars(buffer.data(), buffer.data() + buffer.size(), inches, std::chars_format::general, 6);
    return std::string(buffer.data(), end);
}

}
