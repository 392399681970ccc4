#pragma once

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

// The copier keeps and shows the first 8 names of a pair's .mod file, each
// up to 39 bytes.
inline constexpr std::size_t kMaxModesPerPair = 8;
inline constexpr std::size_t kMaxModeNameBytes = 39;

// One line of a text file: ended by CR, CR LF or LF. A read that fails adds
// nothing and ends the line; the caller sees the failure on the stream.
std::istream& ReadLine(std::istream& in, std::string& line);

// The first `count` characters of a UTF-8 text (never half a character).
std::string_view FirstCharacters(std::string_view text, std::size_t count);

// A printer's or a scanner's name made fit to name a file in the data tree:
// its first `count` characters, with every character outside letters,
// digits, blank, "-", "_", "(", ")" and "+" (a separator, ".", a control
// character, a broken UTF-8 byte) replaced by "_". "caps", which names the
// printer's capability file, becomes "caps_"; nothing becomes "_".
std::string SafeFileBase(std::string_view name, std::size_t count);

// The first 6 characters of `name` followed by "", " 0", " 1", ..., "10", ...:
// the first for which nothing is at folder / candidate + extension (names
// compared without regard to case, as the copier finds them).
std::string MakeUniqueName(const std::filesystem::path& folder, std::string_view name, std::string_view extension);

// Why a mode could not be stored under this name (empty, longer than the
// copier keeps, a line break or another control character), or nullopt.
std::optional<std::string> CheckModeName(std::string_view name);
