/*
 * Reads and writes colour cubes in two forms: text, with "//" lines for the header, then two
 * counts and one line per entry, and binary, with a fixed header followed by 16-bit hundredths.
 * The text parser rewinds before each pass, so its header and data can be read independently, and
 * it allocates the cube in the data pass. The binary reader runs straight through the stream and
 * allocates in the header pass, so its ReadHeader must come before ReadData. Writers emit fields
 * in exactly the order the readers take them.
 */
#include "imaging/CubeFiles.h"

#include "imaging/NumberText.h"
#include "platform/ByteStream.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

CBErr CCubeFileIn::Open()
{
    // An fstream that is already open refuses to open again, and clear drops the error bits an
    // earlier use may have left.
    if (file_.is_open()) file_.close();
    file_.clear();
    file_.open(path_, std::ios::binary);
    return file_.is_open() ? CB_OK : CB_INPUT_FILE;
}

CBErr CCubeFileIn::Close()
{
    if (file_.is_open()) file_.close();
    return CB_OK;
}

// Seeks to the end and back, so the read position is the same afterwards. A stream in a failed
// state has no position and answers 0, which callers treat as too few bytes.
std::uintmax_t CCubeFileIn::Remaining()
{
    auto here = file_.tellg();
    if (here < 0) return 0;
    file_.seekg(0, std::ios::end);
    auto end = file_.tellg();
    file_.seekg(here);
    return end > here ? std::uintmax_t(end - here) : 0;
}

CBErr CCubeFileOut::Open()
{
    if (file_.is_open()) file_.close();
    file_.clear();
    // An existing file is emptied here, before anything is written, so a save that fails later
    // does not leave the old contents.
    file_.open(path_, std::ios::binary | std::ios::trunc);
    return file_.is_open() ? CB_OK : CB_OUTPUT_FILE;
}

bool CCubeFileOut::Write(std::string_view bytes)
{
    if (!file_.is_open()) return false;
    file_.write(bytes.data(), std::streamsize(bytes.size()));
    // Error bits stay set until the next Open, so after one failed write the following ones fail
    // too. Success only means that the stream took the bytes; Close has the final word.
    return bool(file_);
}

CBErr CCubeFileOut::Close()
{
    if (!file_.is_open()) return CB_OK;
    file_.close();
    // A full disk shows only once the buffer is written out.
    return file_ ? CB_OK : CB_OUTPUT_FILE;
}

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The line must already be known to start with the keyword. Blanks at the end stay in the value,
// so "RGB " names no known colour space.
std::string_view ValueAfter(std::string_view line, std::string_view keyword)
{
    auto value = line.substr(keyword.size());
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    return value;
}

// The two sides of the dot are separate whole numbers, not a decimal fraction: "2.10" is major 2,
// minor 10. Each must fit a byte.
CBErr ParseVersion(std::string_view value, CColorCube& cube)
{
    auto dot = value.find('.');
    if (dot == std::string_view::npos) return CB_BAD_VALUE;
    auto major = ScanInt(value.substr(0, dot));
    auto minor = ScanInt(value.substr(dot + 1));
    if (!major || !minor || *major < 0 || *major > 255 || *minor < 0 || *minor > 255) return CB_BAD_VALUE;
    cube.SetVersion(std::uint8_t(*major), std::uint8_t(*minor));
    return CB_OK;
}

}

// Takes "//" lines until the first other line, which is used up here but read again after ReadData
// rewinds. Lines with unknown keywords are passed over, and a repeated keyword overrides the
// earlier one. A file that ends before any data line is an error.
CBErr CCubeTextParser::ReadHeader(CColorCube& cube)
{
    if (Rewind() != 1) return CB_INPUT_FILE;
    std::string line;
    for (;;) {
        if (ReadLine(line, false) != 1) return CB_INPUT_FILE;
        if (!StartsWith(line, "//")) return CB_OK;
        using namespace cube_text;
        if (StartsWith(line, kDescription)) {
            cube.SetDescription(ValueAfter(line, kDescription));
        } else if (StartsWith(line, kVersion)) {
            if (ParseVersion(ValueAfter(line, kVersion), cube) != CB_OK) return CB_BAD_VALUE;
        } else if (StartsWith(line, kInputCoord)) {
            cube.SetInputSpace(CColorSpace(CColorSpace::TypeOfName(ValueAfter(line, kInputCoord))));
        } else if (StartsWith(line, kOutputCoord)) {
            cube.SetOutputSpace(CColorSpace(CColorSpace::TypeOfName(ValueAfter(line, kOutputCoord))));
        } else if (StartsWith(line, kWhitePaper)) {
            double white[3];
            if (ScanFloats(ValueAfter(line, kWhitePaper), white) != 3) return CB_BAD_VALUE;
            cube.SetPaperWhite(white);
        } else if (StartsWith(line, kMinMaxL)) {
            double range[2];
            if (ScanFloats(ValueAfter(line, kMinMaxL), range) != 2) return CB_BAD_VALUE;
            cube.SetLightnessRange(range[0], range[1]);
        }
    }
}

CBErr CCubeTextParser::ReadData(CColorCube& cube, CCubeProgress* progress)
{
    if (Rewind() != 1) return CB_INPUT_FILE;
    if (progress) progress->Begin();
    // Also the way out on success, with CB_OK, so that every Begin is matched by one End.
    auto fail = [progress](CBErr code) {
        if (progress) progress->End();
        return code;
    };
    std::string line;
    std::optional<int> count, channels;
    // The entry count comes first, then the channels: a 33-node grid of three channels starts with
    // "35937" and "3".
    if (ReadLine(line, true) != 1 || !(count = ScanInt(line))) return fail(CB_INPUT_FILE);
    if (ReadLine(line, true) != 1 || !(channels = ScanInt(line))) return fail(CB_INPUT_FILE);
    if (*count < 1 || (*channels != 3 && *channels != 4)) return fail(CB_BAD_VALUE);
    // The entry lines first: a count that the file does not back costs no
    // memory beyond the file's own size.
    std::vector<std::string> entries;
    for (int i = 0; i < *count; ++i) {
        if (ReadLine(line, true) != 1) return fail(CB_INPUT_FILE);
        entries.push_back(line);
    }
    // Discards the cube's former values, so it waits until all entry lines are there: a file that
    // ends early leaves them intact. A malformed number found below does not, and the cube stays
    // partly filled.
    if (CBErr allocated = cube.Allocate(*channels, *count); allocated != CB_OK) return fail(allocated);
    for (int i = 0; i < *count; ++i) {
        // Widened to 64 bits because i * 100 passes the range of an int from entry 21,474,837 on.
        if (progress) progress->Step(int(std::int64_t(i) * 100 / *count));
        if (cube.ParseEntry(i, entries[std::size_t(i)]) != CB_OK) return fail(CB_BAD_VALUE);
    }
    return fail(CB_OK);
}

CBErr CCubeTextFormatter::WriteHeader(const CColorCube& cube)
{
    using namespace cube_text;
    std::string line;
    auto put = [this, &line] { return WriteLine(line) == 1; };

    line = std::string(kDescription) + " " + cube.GetDescription();
    if (!put()) return CB_OUTPUT_FILE;
    line = std::string(kVersion) + " ";
    // The version packs major in the high byte and minor in the low one: 258 is written as "1.2".
    AppendInt(line, cube.GetVersion() >> 8);
    line += '.';
    AppendInt(line, cube.GetVersion() & 0xFF);
    if (!put()) return CB_OUTPUT_FILE;
    line = std::string(kInputCoord) + " " + std::string(CColorSpace::TypeName(cube.GetInputSpace().GetType()));
    if (!put()) return CB_OUTPUT_FILE;
    line = std::string(kOutputCoord) + " " + std::string(CColorSpace::TypeName(cube.GetOutputSpace().GetType()));
    if (!put()) return CB_OUTPUT_FILE;
    double white[3];
    cube.GetPaperWhite(white);
    line = kWhitePaper;
    for (double v : white) {
        line += ' ';
        // Two decimals are kept, so 95.047 goes out as 95.05 and reads back as that.
        AppendFixed(line, v, 2);
    }
    if (!put()) return CB_OUTPUT_FILE;
    double minimum, maximum;
    cube.GetLightnessRange(&minimum, &maximum);
    line = kMinMaxL;
    line += ' ';
    AppendFixed(line, minimum, 2);
    line += ' ';
    AppendFixed(line, maximum, 2);
    return put() ? CB_OK : CB_OUTPUT_FILE;
}

CBErr CCubeTextFormatter::WriteData(const CColorCube& cube, CCubeProgress*)
{
    std::string line;
    AppendInt(line, cube.GetEntryCount());
    if (WriteLine(line) != 1) return CB_OUTPUT_FILE;
    // AppendInt adds to what is there, so the count must be cleared first. FormatEntry replaces
    // the text itself, and the loop below needs no clear.
    line.clear();
    AppendInt(line, cube.GetChannels());
    if (WriteLine(line) != 1) return CB_OUTPUT_FILE;
    for (int i = 0; i < cube.GetEntryCount(); ++i) {
        cube.FormatEntry(i, line);
        if (WriteLine(line) != 1) return CB_OUTPUT_FILE;
    }
    return CB_OK;
}

// Answers 1 when done and an error code otherwise, so callers compare with 1 instead of testing
// for zero.
int CCubeTextReader::Rewind()
{
    if (!file_.IsOpen()) return CB_INPUT_FILE;
    // An earlier pass that ran to the end has set the fail bit, and seekg does nothing while that
    // is set.
    file_.Stream().clear();
    file_.Stream().seekg(0);
    return 1;
}

// Answers 1 with a line, 0 at the end of the file, or an error code when the file is not open.
// Empty lines are skipped in either mode; "//" lines only on request, since the header pass needs
// to see them.
int CCubeTextReader::ReadLine(std::string& line, bool skipComments)
{
    if (!file_.IsOpen()) return CB_INPUT_FILE;
    while (std::getline(file_.Stream(), line)) {
        // The stream is binary, so Windows line ends arrive with their carriage return. It goes
        // before the test for empty, so that a line holding nothing else counts as blank.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || (skipComments && StartsWith(line, "//"))) continue;
        return 1;
    }
    return 0;
}

int CCubeTextWriter::WriteLine(std::string_view text)
{
    if (!file_.IsOpen()) return CB_OUTPUT_FILE;
    // The file is opened in binary mode, so the line end is a single "\n" on every platform.
    return file_.Write(text) && file_.Write("\n") ? 1 : CB_OUTPUT_FILE;
}

namespace {

// A value x 100, truncated, as the signed 16-bit field holds it.
std::int16_t Hundredths(double value)
{
    // 12.349 becomes 1234 and reads back as 12.34.
    double scaled = std::trunc(value * 100);
    // Written as a negated comparison so that NaN enters too and becomes 0. Anything below -327.68
    // is held there, and the next line holds the top at 327.67.
    if (!(scaled >= -32768)) return std::isnan(scaled) ? 0 : -32768;
    return std::int16_t(std::min(scaled, 32767.0));
}

std::string_view AsText(std::span<const std::byte> bytes)
{
    return { reinterpret_cast<const char*>(bytes.data()), bytes.size() };
}

// The size is compared with what the file still has before the buffer grows, so a wrong count
// cannot demand memory the file does not back.
bool ReadExactly(CCubeFileIn& file, std::vector<std::byte>& bytes, std::size_t count)
{
    if (!file.IsOpen() || file.Remaining() < count) return false;
    bytes.resize(count);
    file.Stream().read(reinterpret_cast<char*>(bytes.data()), std::streamsize(count));
    return file.Stream().gcount() == std::streamsize(count);
}

}

// Reads and checks all fields before touching the cube, so a header refused here leaves it
// unchanged; only a failing Allocate comes after the fields are set.
CBErr CCubeBinaryReader::ReadHeader(CColorCube& cube)
{
    std::vector<std::byte> bytes;
    if (!ReadExactly(file_, bytes, cube_binary::kHeaderSize)) return CB_BAD_VALUE;
    platform::ByteReader in(bytes);
    auto description = AsText(in.Take(cube_binary::kDescriptionSize));
    std::uint8_t major = 0, minor = 0, inputType = 0, outputType = 0, channels = 0;
    std::int16_t white[3] {}, lightness[2] {};
    std::int32_t count = 0;
    // The order is the file layout and must stay in step with CCubeBinaryWriter::WriteHeader. The
    // chain stops at the first field that fails, and Ok then tells.
    in.U8(major) && in.U8(minor) && in.U8(inputType) && in.U8(outputType) && in.I16(white[0]) && in.I16(white[1])
        && in.I16(white[2]) && in.I32(count) && in.U8(channels) && in.I16(lightness[0]) && in.I16(lightness[1]);
    if (!in.Ok()) return CB_BAD_VALUE;
    // The stream now stands behind the header, so Remaining is the size of the entry data. A
    // 33-node grid of three channels needs 35937 * 3 * 2 = 215,622 bytes.
    if (count < 1 || (channels != 3 && channels != 4)
        || file_.Remaining() < std::uintmax_t(count) * channels * sizeof(std::int16_t))
        return CB_BAD_VALUE;

    // The field is zero padded, but a description that fills it has no zero; find then answers
    // npos, and min turns that into the whole length.
    cube.SetDescription(description.substr(0, std::min(description.find('\0'), description.size())));
    cube.SetVersion(major, minor);
    cube.SetInputSpace(CColorSpace(inputType));
    cube.SetOutputSpace(CColorSpace(outputType));
    const double paperWhite[3] = { white[0] / 100.0, white[1] / 100.0, white[2] / 100.0 };
    cube.SetPaperWhite(paperWhite);
    cube.SetLightnessRange(lightness[0] / 100.0, lightness[1] / 100.0);
    return cube.Allocate(channels, count);
}

// Relies on ReadHeader having just set the entry count and channels and left the stream at the
// first entry.
CBErr CCubeBinaryReader::ReadData(CColorCube& cube, CCubeProgress*)
{
    const int channels = cube.GetChannels();
    if (cube.GetEntryCount() < 1) return CB_BAD_VALUE;
    std::vector<std::byte> bytes;
    if (!ReadExactly(file_, bytes, std::size_t(cube.GetEntryCount()) * channels * sizeof(std::int16_t)))
        return CB_BAD_VALUE;
    platform::ByteReader in(bytes);
    double values[CColorCube::kMaxChannels];
    for (int i = 0; i < cube.GetEntryCount(); ++i) {
        for (int c = 0; c < channels; ++c) {
            std::int16_t v = 0;
            in.I16(v);
            values[c] = v / 100.0;
        }
        // The cube converts to its own type, so a byte cube keeps 12 of 12.34.
        if (CBErr stored = cube.SetEntryDoubles(i, std::span(values, channels)); stored != CB_OK) return stored;
    }
    return in.Ok() ? CB_OK : CB_BAD_VALUE;
}

CBErr CCubeBinaryWriter::WriteHeader(const CColorCube& cube)
{
    if (cube.GetEntryCount() < 1) return CB_BAD_VALUE;
    double white[3], minimum, maximum;
    if (!cube.GetPaperWhite(white) || !cube.GetLightnessRange(&minimum, &maximum)) return CB_BAD_VALUE;
    platform::ByteWriter out;
    auto description = cube.GetDescription();
    // Cut or padded to a fixed size, because the fields behind it have no marker and are found by
    // position alone.
    out.Text(std::string_view(description).substr(0, cube_binary::kDescriptionSize));
    out.Zeros(cube_binary::kDescriptionSize - std::min(description.size(), cube_binary::kDescriptionSize));
    out.U8(std::uint8_t(cube.GetVersion() >> 8));
    out.U8(std::uint8_t(cube.GetVersion()));
    out.U8(std::uint8_t(cube.GetInputSpace().GetType()));
    out.U8(std::uint8_t(cube.GetOutputSpace().GetType()));
    for (double v : white) out.I16(Hundredths(v));
    out.I32(cube.GetEntryCount());
    out.U8(std::uint8_t(cube.GetChannels()));
    out.I16(Hundredths(minimum));
    out.I16(Hundredths(maximum));
    return file_.Write(AsText(out.Data())) ? CB_OK : CB_OUTPUT_FILE;
}

CBErr CCubeBinaryWriter::WriteData(const CColorCube& cube, CCubeProgress*)
{
    platform::ByteWriter out;
    double values[CColorCube::kMaxChannels];
    for (int i = 0; i < cube.GetEntryCount(); ++i) {
        if (CBErr got = cube.GetEntryDoubles(i, values); got != CB_OK) return got;
        for (int c = 0; c < cube.GetChannels(); ++c) out.I16(Hundredths(values[c]));
    }
    return file_.Write(AsText(out.Data())) ? CB_OK : CB_OUTPUT_FILE;
}
