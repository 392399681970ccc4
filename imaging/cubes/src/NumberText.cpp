#include "imaging/NumberText.h"

#include <charconv>

namespace {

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
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void AppendFixed(std::string& out, double value, int decimals)
{
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc {}) {
        out += "0";
        return;
    }
    out.append(buffer, result.ptr);
}

std::size_t ScanFloats(std::string_view text, std::span<double> values)
{
    std::size_t read = 0;
    for (; read < values.size(); ++read) {
        text = SkipSpace(text);
        bool negative = false;
        if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
            negative = text[0] == '-';
            text.remove_prefix(1);
        }
        float number = 0;
        auto result = std::from_chars(text.data(), text.data() + text.size(), number);
        if (result.ec != std::errc {}) break;
        values[read] = negative ? -double(number) : double(number);
        text.remove_prefix(std::size_t(result.ptr - text.data()));
    }
    return read;
}

std::optional<int> ScanInt(std::string_view text)
{
    text = SkipSpace(text);
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    int value = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc {}) return std::nullopt;
    return value;
}
