#pragma once
// A file of this fuzz process that each input is written to, for readers
// that take a path.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

inline std::filesystem::path FuzzTempPath(const std::string& name)
{
    return std::filesystem::temp_directory_path() / ("copiva-fuzz-" + std::to_string(::getpid()) + "-" + name);
}

inline std::filesystem::path WriteFuzzFile(const std::string& name, const std::uint8_t* data, std::size_t size)
{
    const auto path = FuzzTempPath(name);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

// A check that holds for every input; a failure is a finding.
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) __builtin_trap();                                                                            \
    } while (0)
