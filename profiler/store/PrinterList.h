#pragma once

#include "imaging/Geometry.h"
#include "platform/DevMode.h"
#include "platform/Spooler.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The operating-system kind the printer code branches on: 3 Win32s, 2
// Windows 95, 1 Windows NT, 0 anything else.
struct OsInfo {
    int kind = 0;
};
OsInfo GetOsInfo();
bool IsWin32s();

// One installed printer.
class PrinterInfo {
public:
    PrinterInfo() = default;
    explicit PrinterInfo(std::string printerName) : name(std::move(printerName)) { }
    PrinterInfo(std::string printerName, std::string driverName, std::string portName)
        : name(std::move(printerName)), driver(std::move(driverName)), port(std::move(portName))
    {
    }

    const std::string& GetDriver() const { return driver; }
    void SetDriver(std::string value) { driver = std::move(value); }
    const std::string& GetPort() const { return port; }
    void SetPort(std::string value) { port = std::move(value); }
    // The printer's resolutions, each as (vertical, horizontal); the usual
    // nine when the printer does not say.
    void GetResolutions(std::vector<IntPair>& resolutions,
                        platform::Spooler& spooler = platform::ActiveSpooler()) const;

    std::string name;

private:
    std::string driver;
    std::string port;
};

// DeviceCapabilities for one printer: through the printer driver's own entry
// on Win32s (-1 when the driver library or its entry is missing, as it is
// for every printer here), through the spooler otherwise. The output takes
// whole items only (platform/PrinterCapabilities.h has their layout).
int PrinterDeviceCapabilities(std::string_view device, std::string_view port, int capability,
                              std::span<std::byte> output, const platform::DevModeRecord* record,
                              platform::Spooler& spooler = platform::ActiveSpooler());

// The installed printers: the spooler's, or on Win32s WIN.INI [devices].
void EnumeratePrinters(std::vector<PrinterInfo>& list, platform::Spooler& spooler = platform::ActiveSpooler());
// WIN.INI [windows] "device" up to its first comma.
std::string GetDefaultPrinterName();
// The printer's current settings record; nullopt when the printer cannot be
// opened or gives no record.
std::optional<platform::DevModeRecord> GetPrinterDevMode(const std::string& name, const std::string& driver,
                                                         const std::string& port,
                                                         platform::Spooler& spooler = platform::ActiveSpooler());
