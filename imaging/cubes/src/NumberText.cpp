/*
 * Formats and scans numbers with to_chars and from_chars, which pay no heed to the locale. Both
 * scanners skip white space and take off the sign themselves, since from_chars accepts neither
 * leading blanks nor a plus, then parse the digits and put the sign back. They work on views and
 * need no terminating zero.
 */
#include "imaging/NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Spelled out because std::isspace depends on the C locale.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view SkipSpace(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    return text.substr(i);
}

}

void AppendInt(std::string& out, long long value)
{
    // The longest 64-bit number takes 20 characters with its sign, so to_chars cannot run out of
    // room.
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void AppendFixed(std::string& out, double value, int decimals)
{
    // The largest double has 309 digits before the point, so the six decimals used for cube
    // entries fit easily. Only about 90 decimals or more could overflow the buffer, and then "0"
    // is appended instead.
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc {}) {
        out += "0";
        return;
    }
    out.append(buffer, result.ptr);
}

namespace {

// One sign at most, then what the number itself is made of: a second sign
// is not a number to C's "%f" and "%d".
bool SignThenNumber(std::string_view& text, bool& negative)
{
    negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // from_chars takes a minus of its own, so without this test "+-5" would read as -5.
    return !text.empty() && text[0] != '+' && text[0] != '-';
}

// A number beyond single precision reads as C reads it: infinite when too
// large, zero when too small.
float OutOfRangeFloat(std::string_view text)
{
    // from_chars reports too large and too small with the same error, so a second parse as double
    // tells them apart: 1e39 gives infinity, 1e-50 gives 0.
    double wide = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), wide);
    if (result.ec == std::errc {})
        return std::fabs(wide) > std::numeric_limits<float>::max() ? std::numeric_limits<float>::infinity()
                                                                   : static_cast<float>(wide);
    // Beyond double as well, only the sign of the exponent is left to decide: 1e-400 is 0 and
    // 1e400 is infinite.
    const std::size_t exponent = text.find_first_of("eE");
    const bool tiny = exponent != std::string_view::npos && exponent + 1 < text.size() && text[exponent + 1] == '-';
    return tiny ? 0.0f : std::numeric_limits<float>::infinity();
}

}

// Elements behind the last number read keep their old contents, so callers must compare the answer
// with the count they need. "1.5 2x 3" stores 1.5 and 2, then stops at the x.
std::size_t ScanFloats(std::string_view text, std::span<double> values)
{
    std::size_t read = 0;
    for (; read < values.size(); ++read) {
        text = SkipSpace(text);
        bool negative = false;
        if (!SignThenNumber(text, negative)) break;
        float number = 0;
        auto result = std::from_chars(text.data(), text.data() + text.size(), number);
        if (result.ec == std::errc::result_out_of_range)
            number = OutOfRangeFloat(text.substr(0, std::size_t(result.ptr - text.data())));
        else if (result.ec != std::errc {})
            break;
        values[read] = negative ? -double(number) : double(number);
        text.remove_prefix(std::size_t(result.ptr - text.data()));
    }
    return read;
}

std::optional<int> ScanInt(std::string_view text)
{
    text = SkipSpace(text);
    bool negative = false;
    if (!SignThenNumber(text, negative)) return std::nullopt;
    // The digits with their sign, so that the most negative int fits.
    long long value = 0;
    // Parsing stops at the first character that is no digit, so "12.5" gives 12. Digits too many
    // even for a long long are an error and end as nullopt.
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc {}) return std::nullopt;
    if (negative) value = -value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return std::nullopt;
    return int(value);
}
