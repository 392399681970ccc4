#pragma once

#include <array>
#include <cstdint>
#include <string>

// One printer's capabilities as its data-tree "caps.dat" gives them.
struct PrinterCaps {
    static constexpr int kMaxMedia = 8;

    // The reserved values and the flags are kept as the file gives them; the
    // copier uses none of them.
    std::string name;
    std::int16_t reservedBeforePaper = 0; // the line before the standard paper
    std::int16_t standardPaper = 0;       // row of the standard paper table
    std::int16_t reservedAfterPaper = 0;  // the line after the standard paper
    std::array<std::uint8_t, 16> flags {};
    std::int16_t mediaCount = 0;
    std::int16_t defaultMedia = 0;
    std::int16_t reservedAfterMedia = 0; // the optional line after the media names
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
