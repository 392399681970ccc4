#pragma once

#include "platform/Library.h"

#include <cstdint>
#include <memory>
#include <string_view>

// A printer driver library loaded by name, with its two entries; an entry
// the library does not have, or a library that is not there, is null. Only
// a plain name is looked up, and only in the program folder (with ".drv"
// added): a printer's name never picks a library from elsewhere. The library
// is freed when the object dies.
class PrinterDriver {
public:
    // int ExtDeviceMode(window, instance, output, device, port, input,
    // profile, mode)
    using ExtDeviceModeEntry = int(void*, void*, void*, const char*, const char*, const void*, const char*, unsigned);
    // int DeviceCapabilities(device, port, capability, output, settings)
    using DeviceCapabilitiesEntry = int(const char*, const char*, std::uint16_t, char*, const void*);

    explicit PrinterDriver(std::string_view name);

    bool IsLoaded() const { return library_ != nullptr; }
    ExtDeviceModeEntry* ExtDeviceMode() const { return extDeviceMode_; }
    DeviceCapabilitiesEntry* DeviceCapabilities() const { return deviceCapabilities_; }

private:
    std::unique_ptr<platform::Library> library_;
    ExtDeviceModeEntry* extDeviceMode_ = nullptr;
    DeviceCapabilitiesEntry* deviceCapabilities_ = nullptr;
};
