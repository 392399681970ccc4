#pragma once
// What the two-writer test and its writer program agree on: the printer,
// the scanner, and a profile record that tells which mode it belongs to.
#include "Profile.h"

#include <cstdint>
#include <functional>
#include <string>

namespace concurrent_tree {

inline constexpr const char* kPrinter = "Oficina color";
inline constexpr const char* kDriver = "Tinta Jet 9 PS";
inline constexpr const char* kScanner = "TWAIN: Plano 600";
inline constexpr const char* kSource = "Plano 600";

// The record stored for the mode `name`: no two names share one.
inline Profile::Record RecordOf(const std::string& name)
{
    Profile::Record record {};
    const std::size_t seed = std::hash<std::string>()(name);
    for (std::size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<std::uint8_t>((seed >> (i % 8 * 8)) + i * 7);
    return record;
}

}
