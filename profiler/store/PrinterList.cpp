/*
 * Lists printers and answers questions about their resolutions, default name and settings,
 * choosing the source by platform. On Win32s the printer list comes from WIN.INI and capabilities
 * come straight from a driver library; elsewhere capabilities go through the spooler passed in by
 * the caller. Capability queries follow a two-step pattern: ask for a count without a buffer, then
 * ask again with one of the right size.
 */
#include "PrinterList.h"

#include "PrinterDriver.h"

#include "platform/OsVersion.h"
#include "platform/PrinterCapabilities.h"
#include "platform/Profile.h"

#include <cstring>
#include <string_view>

// The kinds are 1 for NT, 2 for Windows 95, 3 for Win32s and 0 for anything else; IsWin32s and
// EnumeratePrinters test these numbers.
OsInfo GetOsInfo()
{
    switch (platform::GetVersionPlatformId()) {
    case platform::PlatformWin32s:
        return { 3 };
    case platform::PlatformWindows95:
        return { 2 };
    case platform::PlatformWindowsNT:
        return { 1 };
    default:
        return { 0 };
    }
}

bool IsWin32s() { return GetOsInfo().kind == 3; }

int PrinterDeviceCapabilities(std::string_view device, std::string_view port, int capability,
                              std::span<std::byte> output, const platform::DevModeRecord* record,
                              platform::Spooler& spooler)
{
    if (IsWin32s()) {
        // The library is freed when this object goes out of scope, so its entry may only be called
        // inside this block.
        const PrinterDriver driver(device);
        if (!driver.DeviceCapabilities()) return -1;
        const std::string deviceText(device), portText(port);
        // The driver writes what it has; a buffer it could overrun is not
        // handed to it.
        if (!output.empty()) {
            const int count = driver.DeviceCapabilities()(deviceText.c_str(), portText.c_str(),
                                                          static_cast<std::uint16_t>(capability), nullptr,
                                                          record ? record->Bytes().data() : nullptr);
            if (count < 0) return count;
            // Item size in bytes: 64 for a paper name, 8 for every other capability. Three paper
            // names need 192 bytes, so a smaller buffer is refused with -1.
            const std::size_t item = capability == platform::DC_PAPERNAMES ? 64 : 8;
            if (std::size_t(count) * item > output.size()) return -1;
        }
        return driver.DeviceCapabilities()(deviceText.c_str(), portText.c_str(), static_cast<std::uint16_t>(capability),
                                           reinterpret_cast<char*>(output.data()),
                                           record ? record->Bytes().data() : nullptr);
    }
    return platform::DeviceCapabilities(spooler, device, port, capability, output, record);
}

void PrinterInfo::GetResolutions(std::vector<IntPair>& resolutions, platform::Spooler& spooler) const
{
    // Results are appended to what the caller's vector already holds. A count of 0 adds nothing;
    // only a negative first answer brings in the standard list, while a -1 from the second call
    // adds nothing.
    int count = PrinterDeviceCapabilities(name, port, platform::DC_ENUMRESOLUTIONS, {}, nullptr, spooler);
    if (count > 0) {
        std::vector<std::byte> pairs(std::size_t(count) * 8);
        if (PrinterDeviceCapabilities(name, port, platform::DC_ENUMRESOLUTIONS, pairs, nullptr, spooler) == -1)
            count = 0;
        for (int i = 0; i < count; ++i) {
            std::int32_t horizontal = 0, vertical = 0;
            std::memcpy(&horizontal, pairs.data() + 8 * i, 4);
            std::memcpy(&vertical, pairs.data() + 8 * i + 4, 4);
            // The driver gives horizontal first, the list holds vertical first: 600 by 300 is
            // stored as (300, 600).
            resolutions.emplace_back(vertical, horizontal);
        }
    } else if (count < 0) {
        // The printer does not answer: the usual nine.
        for (int dpi : { 72, 120, 180, 240, 300, 360, 600, 720, 800 }) resolutions.emplace_back(dpi, dpi);
    }
}

namespace {

// WIN.INI [devices]: "name=driver,port".
void AddWinIniDevices(std::vector<PrinterInfo>& list)
{
    std::vector<char> keys(1024);
    // Without a key the call returns all key names, each ended by a zero, with one more zero after
    // the last. A result of size - 2 means the list was cut off, so 1022 of 1024 doubles the
    // buffer.
    while (platform::GetProfileString("devices", std::nullopt, "", keys) >= keys.size() - 2)
        keys.resize(keys.size() * 2);
    for (std::size_t at = 0; at < keys.size() && keys[at] != '\0';) {
        const std::string key(&keys[at]);
        at += key.size() + 1;
        const std::string value = platform::GetProfileString("devices", key, "", 64);
        if (value.empty()) continue;
        const std::string_view text(value);
        // "drv,LPT1:,LPT2:" gives driver "drv" and port "LPT1:"; further ports are ignored.
        // Without a comma the whole value is the driver and no port is set.
        const std::size_t comma = text.find(',');
        PrinterInfo printer(key);
        printer.SetDriver(std::string(text.substr(0, comma)));
        if (comma != std::string_view::npos) {
            const std::string_view rest = text.substr(comma + 1);
            printer.SetPort(std::string(rest.substr(0, rest.find(','))));
        }
        list.push_back(std::move(printer));
    }
}

}

void EnumeratePrinters(std::vector<PrinterInfo>& list, platform::Spooler& spooler)
{
    // Cleared before the platform is looked at, so an unknown platform leaves an empty list rather
    // than old entries.
    list.clear();
    const int kind = GetOsInfo().kind;
    if (kind == 1 || kind == 2) {
        for (platform::PrinterRecord& record : spooler.EnumPrinters())
            list.emplace_back(std::move(record.name), std::move(record.driver), std::move(record.port));
    } else if (kind == 3) {
        AddWinIniDevices(list);
    }
}

std::string GetDefaultPrinterName()
{
    const std::string device = platform::GetProfileString("windows", "device", ",,,,", 128);
    const std::size_t comma = device.find(',');
    // "Laser,drv,LPT1:" gives "Laser". With no entry the default ",,,," starts with a comma and is
    // returned whole, so callers see commas rather than an empty name.
    if (comma == 0 || comma == std::string::npos) return device;
    return device.substr(0, comma);
}

std::optional<platform::DevModeRecord> GetPrinterDevMode(const std::string& name, const std::string&,
                                                         const std::string&, platform::Spooler& spooler)
{
    if (!spooler.GetPrinter(name)) return std::nullopt;
    auto record = spooler.DefaultDevMode(name);
    // An empty record counts as none, so a returned record has at least one byte.
    if (!record || record->Size() == 0) return std::nullopt;
    return record;
}
