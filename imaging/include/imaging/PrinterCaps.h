#pragma once

#include <array>
#include <cstdint>
#include <string>

// One printer's capability record, as the printer folder's "caps.dat" gives
// it. Texts are kept whole; the file's line limits belong to its reader.
struct PrinterCaps {
    static constexpr int kMaxMedia = 8;

    std::string name;
    std::array<std::int16_t, 3> values {};  // values[1]: standard paper row of the default paper
    std::array<std::uint8_t, 16> flags {};
    std::int16_t mediaCount = 0;
    std::int16_t defaultMedia = 0;
    std::int16_t extraValue = 0;
    std::array<std::string, kMaxMedia> mediaNames {};
    std::int16_t formatVersion = 1;

    const std::string& GetName() const { return name; }
    int GetMediaCount() const { return mediaCount; }
    int GetDefaultMedia() const { return defaultMedia; }
    int GetFormatVersion() const { return formatVersion; }
    int GetStandardPaper() const { return values[1]; }
};

// The capabilities of a printer that has no capability file.
void SetDefaultPrinterCaps(PrinterCaps& caps);
