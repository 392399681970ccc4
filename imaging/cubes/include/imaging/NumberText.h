#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Numbers in text files, the same under every locale.

// "%d" and "%.<decimals>f" appended to `out`.
void AppendInt(std::string& out, long long value);
void AppendFixed(std::string& out, double value, int decimals);

// As sscanf's "%f %f ...": reads up to values.size() numbers separated by
// white space (single precision, one leading sign allowed; too large reads as
// infinite, too small as 0) and answers how many it read before the first
// that is not a number.
std::size_t ScanFloats(std::string_view text, std::span<double> values);

// As sscanf's "%d": a whole number after optional white space and one sign,
// trailing text ignored; nullopt when there is none or it does not fit an int.
std::optional<int> ScanInt(std::string_view text);
