#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace scannerdriver {

// What the emulated scanner is: read from a small "key = value" file beside
// the library. Sizes are in 1/100 inch, resolutions in dots per inch.
struct EmulatorConfig {
    std::vector<std::uint16_t> resolutions { 50, 72, 100, 150, 200, 300, 400, 600 };
    std::uint16_t bedWidth = 850;
    std::uint16_t bedHeight = 1170;
    std::uint16_t zoomMin = 50;
    std::uint16_t zoomMax = 200;
    std::uint16_t zoomStep = 1;
    std::vector<std::uint8_t> identity;
    std::string rom = "1.00";
    // The page on the bed, a binary PPM or PGM covering the whole bed;
    // relative names are taken from the configuration file's folder.
    std::filesystem::path page;

    // Faults that tests switch on.
    bool notReady = false;       // PMGetScannerStatus refuses the scanner
    bool refuseCommands = false; // PMWrite sends nothing
    bool badHeader = false;      // the identity reply carries the error status bit
    int shortDelivery = 0;       // > 0: at most this many lines per PMAcquireImage
    int endAfter = 0;            // > 0: the image ends early after this many lines
    bool oversizeImage = false;  // PMInitAcquire reports a width far beyond the bed

    // Unknown keys and malformed values are reported in `problems` and the
    // default kept.
    static EmulatorConfig Parse(std::string_view text, const std::filesystem::path& folder,
                                std::vector<std::string>* problems = nullptr);
    // Defaults when the file is missing.
    static EmulatorConfig Read(const std::filesystem::path& file);
};

}
