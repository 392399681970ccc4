/*
 * Reads a typed size with from_chars, which ignores the locale, and replaces unusable values by a
 * fallback.
 */
#include "SizeEditText.h"

#include <charconv>
#include <cmath>

namespace {
constexpr double kSmallestSize = 0.001;
constexpr double kFallbackSize = 0.1;
}

double ParseSizeText(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // from_chars accepts a minus sign but no plus.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    (void)end;
    // A negative or out-of-range number ends here too.
    if (error != std::errc() || !std::isfinite(value) || value <= kSmallestSize) return kFallbackSize;
    return value;
}
