#pragma once

#include <array>
#include <cstdint>
#include <string>

// One printer's capabilities as its data-tree "caps.dat" gives them.
struct PrinterCaps {
    static constexpr int kMaxMedia = 8;

    std::string name;
    std::int16_t firstValue = 0;
    std::int16_t standardPaper = 0; // row of the standard paper table
    std::int16_t thirdValue = 0;
    std::array<std::uint8_t, 16> flags {};
    std::int16_t mediaCount = 0;
    std::int16_t defaultMedia = 0;
    std::int16_t furtherValue = 0;
    std::array<std::string, kMaxMedia> mediaNames;
    std::int16_t formatVersion = 1;

    const std::string& GetName() const { return name; }
    int GetMediaCount() const { return mediaCount; }
    int GetDefaultMedia() const { return defaultMedia; }
    int GetFormatVersion() const { return formatVersion; }
    int GetStandardPaper() const { return standardPaper; }
};

// The capabilities of a printer that has no capability file.
void SetDefaultPrinterCaps(PrinterCaps& caps);
