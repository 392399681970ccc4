/*
 * Turns "key = value" text into an EmulatorConfig. Read loads the file and passes its text and
 * folder to Parse, which starts from the defaults and overwrites one field per valid line. The
 * helpers return failure instead of throwing, so a bad line costs only its own setting. When a key
 * appears twice, the later valid value wins.
 */
#include "EmulatorConfig.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>

namespace scannerdriver {
namespace {

// Returns a view into the caller's text, so it copies nothing and must not outlive that text.
// Dropping '\r' at the back is what lets files with CRLF line ends parse.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// Fails on the first malformed entry or one too large for Number, such as 70000 for a 16-bit type.
// Empty text succeeds with an empty list, so callers that need a value must check the size.
template <typename Number> std::optional<std::vector<Number>> Numbers(std::string_view text, int base = 10)
{
    std::vector<Number> values;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        if (*p == ' ' || *p == '\t' || *p == ',') {
            ++p;
            continue;
        }
        Number value {};
        const auto result = std::from_chars(p, end, value, base);
        if (result.ec != std::errc()) return std::nullopt;
        // A number must end at a separator or at the end of the text. Without this, "12x" would
        // pass as 12; in base 16, "0x0A" stops at the 'x' and is refused, so bytes are written
        // without a prefix.
        if (result.ptr < end && *result.ptr != ' ' && *result.ptr != '\t' && *result.ptr != ',') return std::nullopt;
        values.push_back(value);
        p = result.ptr;
    }
    return values;
}

template <typename Number> bool One(std::string_view text, Number& out)
{
    // Writes `out` only when there is exactly one number, which is how a refused value leaves the
    // default standing.
    auto values = Numbers<Number>(text);
    if (!values || values->size() != 1) return false;
    out = (*values)[0];
    return true;
}

bool Flag(std::string_view text, bool& out)
{
    int value = 0;
    if (!One(text, value)) return false;
    out = value != 0;
    return true;
}

}

EmulatorConfig EmulatorConfig::Parse(std::string_view text, const std::filesystem::path& folder,
                                     std::vector<std::string>* problems)
{
    EmulatorConfig config;
    auto complain = [&](std::string_view line) {
        if (problems) problems->emplace_back(line);
    };
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        // A last line without '\n' gives npos: substr has then taken all that remained, and the
        // whole text is dropped so the loop ends.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Comment signs count only at the start of a line; a '#' after a value becomes part of
        // that value.
        if (line.empty() || line.front() == '#' || line.front() == ';' || line.front() == '[') continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            complain(line);
            continue;
        }
        const std::string_view key = Trim(line.substr(0, equals));
        const std::string_view value = Trim(line.substr(equals + 1));
        bool ok = true;
        if (key == "Resolutions") {
            auto values = Numbers<std::uint16_t>(value);
            // A resolution of 0 dpi would leave no range to scan at.
            ok = values && !values->empty() && std::find(values->begin(), values->end(), 0) == values->end();
            if (ok) config.resolutions = *values;
        } else if (key == "BedWidth") {
            ok = One(value, config.bedWidth);
        } else if (key == "BedHeight") {
            ok = One(value, config.bedHeight);
        } else if (key == "ZoomMin") {
            ok = One(value, config.zoomMin);
        } else if (key == "ZoomMax") {
            ok = One(value, config.zoomMax);
        } else if (key == "ZoomStep") {
            ok = One(value, config.zoomStep);
        } else if (key == "Identity") {
            auto values = Numbers<std::uint8_t>(value, 16);
            // At most 65535 bytes, the largest count sixteen bits can hold. An empty value is
            // accepted and clears the identity.
            ok = values && values->size() <= 0xFFFF;
            if (ok) config.identity = *values;
        } else if (key == "Rom") {
            config.rom = std::string(value);
        } else if (key == "Page") {
            std::string path(value);
            for (char& c : path)
                if (c == '\\') c = '/';
            // An absolute path replaces `folder` under the rules of operator/, and an empty value
            // means no page.
            config.page = path.empty() ? std::filesystem::path() : folder / path;
        } else if (key == "NotReady") {
            ok = Flag(value, config.notReady);
        } else if (key == "RefuseCommands") {
            ok = Flag(value, config.refuseCommands);
        } else if (key == "BadHeader") {
            ok = Flag(value, config.badHeader);
        } else if (key == "ShortDelivery") {
            // Parsed into a local first, so a negative number is refused before it can replace an
            // earlier good value.
            int lines = 0;
            ok = One(value, lines) && lines >= 0;
            if (ok) config.shortDelivery = lines;
        } else if (key == "EndAfter") {
            int lines = 0;
            ok = One(value, lines) && lines >= 0;
            if (ok) config.endAfter = lines;
        } else if (key == "OversizeImage") {
            ok = Flag(value, config.oversizeImage);
        } else {
            ok = false;
        }
        if (!ok) complain(line);
    }
    return config;
}

EmulatorConfig EmulatorConfig::Read(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Parse(text, file.parent_path());
}

}
