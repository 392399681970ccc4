#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A scanner description file of the data folder's "scanners" folder.
struct ScannerCapsRecord {
    std::string name;                      // display name, also how the scanner is selected
    std::string identity;                  // INQUIRY vendor and product text; 24 characters identify the model
    std::vector<std::int16_t> resolutions; // dots per inch, in file order
    std::int16_t firstModeFlag = 0;
    std::int16_t secondModeFlag = 0;
    double width = 0.0; // bed, inches
    double height = 0.0;
    std::int16_t extraTextFlag = 0;
    std::string extraText;
    std::int16_t twainFlag = 0;
    std::string twainSourceName;

    const std::string& GetName() const { return name; }
    bool UsesTwain() const { return twainFlag != 0; }
    int GetFirstModeFlag() const { return firstModeFlag; }
    int GetSecondModeFlag() const { return secondModeFlag; }
};
