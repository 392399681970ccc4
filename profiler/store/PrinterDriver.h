#pragma once

#include "platform/DevMode.h"
#include "platform/Library.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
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

    // Capabilities a driver answers besides those of
    // platform/PrinterCapabilities.h.
    static constexpr int DC_PAPERS = 2;            // 16-bit paper codes
    static constexpr int DC_BINS = 6;              // 16-bit bin codes
    static constexpr int DC_BINNAMES = 12;         // 24 characters, zero-filled
    static constexpr int DC_FILEDEPENDENCIES = 14; // 64 characters, zero-filled

    explicit PrinterDriver(std::string_view name);

    bool IsLoaded() const { return library_ != nullptr; }
    ExtDeviceModeEntry* ExtDeviceMode() const { return extDeviceMode_; }
    DeviceCapabilitiesEntry* DeviceCapabilities() const { return deviceCapabilities_; }

    // The bytes of one item that DeviceCapabilities writes for `capability`
    // (a driver writes all it has, whatever room it was given): 0 for a
    // capability answered in the result alone, nullopt for one whose items
    // are not known here.
    static std::optional<std::size_t> ItemSize(int capability);

    // The driver's current settings record of the printer `device` on
    // `port`: ExtDeviceMode asked for the record's size, then for the record.
    // Nullopt without the entry, and when the driver answers no size, refuses
    // the record or gives one that is not whole.
    std::optional<platform::DevModeRecord> ReadDevMode(const std::string& device, const std::string& port) const;

private:
    std::unique_ptr<platform::Library> library_;
    ExtDeviceModeEntry* extDeviceMode_ = nullptr;
    DeviceCapabilitiesEntry* deviceCapabilities_ = nullptr;
};
