#pragma once

#include "imaging/PixelOrder.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline namespace COPIVA_PIXEL_NS {

// One model of "scanners.dat": the identity reply of information length
// bytes names this model when it has no check or when the byte at byteIndex
// equals byteValue.
struct ScannerRecord {
    bool hasCheck = false;
    std::uint32_t byteIndex = 0;
    std::uint32_t byteValue = 0;
    std::uint32_t infoLength = 0;
    std::string modelName;
};

// The records of "scanners.dat", in file order. Two lines per record: the
// model name, then the information length and optionally the byte index and
// value. A record whose numbers line is not that is skipped.
class ScannerModelTable {
public:
    static ScannerModelTable Parse(std::string_view text);
    // Nullopt when the file cannot be read.
    static std::optional<ScannerModelTable> Read(const std::filesystem::path& file);

    const std::vector<ScannerRecord>& Records() const { return records_; }
    bool Empty() const { return records_.empty(); }

    // The first record matching a reply of info.size() bytes; nullopt when none.
    std::optional<std::string> Find(std::span<const std::uint8_t> info) const;

private:
    std::vector<ScannerRecord> records_;
};

// The process-wide tables, each read from its file on first use and kept; a
// missing or empty file is tried again at the next lookup.
class ScannerModelCache {
public:
    // "Unknown Scanner" when no record matches.
    std::string Lookup(const std::filesystem::path& file, std::span<const std::uint8_t> info);

    static ScannerModelCache& Process();

private:
    std::mutex mutex_;
    std::map<std::filesystem::path, ScannerModelTable> tables_;
};

inline constexpr std::string_view kUnknownScanner = "Unknown Scanner";

}
