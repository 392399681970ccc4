/*
 * Locates golden files and moves whole files between disk and memory for the tests. Text passes
 * through the byte functions unchanged, with no translation of line ends, so comparisons see the
 * exact CR and LF bytes.
 */
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The golden files of the data tree, kept beside the tests (found from the
// source tree, not from how the compiler was handed this file's path).
inline std::filesystem::path GoldenFile(std::string_view name)
{
    return std::filesystem::path(COPIVA_TEST_SOURCE_DIR_VALUE) / "imaging" / "datatree" / "tests" / "golden" / name;
}

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators keep white space. A file that cannot be opened gives an empty
    // vector, so a missing golden file shows up as a content mismatch.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string ReadText(const std::filesystem::path& path)
{
    std::vector<std::uint8_t> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

inline void WriteBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteText(const std::filesystem::path& path, std::string_view text)
{
    WriteBytes(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

inline std::span<const std::uint8_t> Bytes(std::string_view text)
{
    // This is a view, not a copy: the text must outlive the span. A temporary string passed within
    // one call expression lasts long enough.
    return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}
