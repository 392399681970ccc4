#pragma once

// The source that the source manager always offers, first and as the
// default: it scans the bundled sample page and needs no scanner.
namespace twain_builtin {

inline constexpr char kSourceName[] = "Sample Page";
inline constexpr char kManufacturer[] = "Copiva";
inline constexpr char kFamily[] = "Built-in";
// Its identity's Id in every session.
inline constexpr unsigned kSourceId = 1;

}
