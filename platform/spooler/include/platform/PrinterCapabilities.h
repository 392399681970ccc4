#pragma once

#include "platform/DevMode.h"
#include "platform/Spooler.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// DeviceCapabilities of the spooler: what one printer can do, as counts and
// arrays of items.
namespace platform {

// The capabilities answered, with the layout of one item of each.
inline constexpr int DC_PAPERSIZE = 3;        // two 32-bit values: width, height in tenths of a millimetre
inline constexpr int DC_ENUMRESOLUTIONS = 13; // two 32-bit values: horizontal, vertical dots per inch
inline constexpr int DC_PAPERNAMES = 16;      // 64 characters, zero-filled

// The number of items the printer has of `capability`, and, when `output`
// is not empty, the items themselves laid out as above, as many whole items
// as `output` holds (never more: a short buffer is not overrun). -1 when the
// printer does not answer or the capability is not one listed here.
int DeviceCapabilities(Spooler& spooler, std::string_view device, std::string_view port, int capability,
                       std::span<std::byte> output, const DevModeRecord* record);

}
