#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// The copy's profile record of (printer's profile folder, scanner model, mode
// index) from the data tree; false when there is none, and the log says why.
// A printer without a folder of its own (empty folder) has said so already.
bool ReadDataTreeProfile(std::string_view profileFolder, std::string_view scannerModel, int modeIndex,
                         std::span<std::uint8_t, 2443> record);
