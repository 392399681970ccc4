#pragma once

#include "imaging/PixelOrder.h"
#include "imaging/ScannerFileName.h"

#include <string>
#include <string_view>
#include <vector>

inline namespace COPIVA_PIXEL_NS {

// A TWAIN product name and the description files it stands for.
struct TwainMapEntry {
    std::string productName;
    std::vector<std::string> scannerFiles;

    friend bool operator==(const TwainMapEntry&, const TwainMapEntry&) = default;
};

// Parses the text of "twainmap.dat": blocks of a product name and its file
// lines, each closed by an empty line. Blocks without files are dropped.
std::vector<TwainMapEntry> ParseTwainMap(std::string_view text);

}
