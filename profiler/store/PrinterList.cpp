#include "PrinterList.h"

#include "platform/OsVersion.h"
#include "platform/Profile.h"

#include <string_view>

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

void PrinterInfo::GetResolutions(std::vector<IntPair>& resolutions, platform::Spooler& spooler) const
{
    const auto answer = spooler.Resolutions(name, nullptr);
    if (!answer) {
        for (int dpi : { 72, 120, 180, 240, 300, 360, 600, 720, 800 }) resolutions.emplace_back(dpi, dpi);
        return;
    }
    for (const platform::ResolutionInfo& r : *answer) resolutions.emplace_back(r.y, r.x);
}

namespace {

// WIN.INI [devices]: "name=driver,port".
void AddWinIniDevices(std::vector<PrinterInfo>& list)
{
    std::vector<char> keys(1024);
    while (platform::GetProfileString("devices", std::nullopt, "", keys) >= keys.size() - 2)
        keys.resize(keys.size() * 2);
    for (std::size_t at = 0; at < keys.size() && keys[at] != '\0';) {
        const std::string key(&keys[at]);
        at += key.size() + 1;
        const std::string value = platform::GetProfileString("devices", key, "", 64);
        if (value.empty()) continue;
        const std::string_view text(value);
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
    if (comma == 0 || comma == std::string::npos) return device;
    return device.substr(0, comma);
}

std::optional<platform::DevModeRecord> GetPrinterDevMode(const std::string& name, const std::string&,
                                                         const std::string&, platform::Spooler& spooler)
{
    if (!spooler.GetPrinter(name)) return std::nullopt;
    auto record = spooler.DefaultDevMode(name);
    if (!record || record->Size() == 0) return std::nullopt;
    return record;
}
