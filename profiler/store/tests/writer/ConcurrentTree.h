#pragma once
// What the two-writer test and its writer program agree on: the printer,
// the scanner, and a profile record that tells which mode it belongs to.
#include "Profile.h"
#include "ProfileDatabase.h"

#include "platform/DevMode.h"
#include "scanner/ScannerHandle.h"

#include <cstdint>
#include <functional>
#include <string>

namespace concurrent_tree {

inline constexpr const char* kPrinter = "Oficina color";
inline constexpr const char* kDriver = "Tinta Jet 9 PS";
inline constexpr const char* kScanner = "TWAIN: Plano 600";
inline constexpr const char* kSource = "Plano 600";
inline constexpr const char* kPort = "usb://tinta/9";

// The record stored for the mode `name`: no two names share one.
inline Profile::Record RecordOf(const std::string& name)
{
    Profile::Record record {};
    const std::size_t seed = std::hash<std::string>()(name);
    for (std::size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<std::uint8_t>((seed >> (i % 8 * 8)) + i * 7);
    return record;
}

// Stores the mode `name`, with its own record, on the printer and scanner
// above, as the builder's last page does; `handle` is the chosen scanner.
inline StoreResult StoreMode(const std::string& name, ScannerHandle& handle)
{
    ProfileStore store;
    CProfileDatabase database(store);
    auto printer = database.FindPrinter(PrinterInfo(kPrinter, kDriver, kPort));
    if (!printer) printer = std::make_shared<CPrinterNode>(kPrinter);
    printer->SetDriver(kDriver);
    auto found = std::dynamic_pointer_cast<CScannerNode>(printer->FindChild(kScanner));
    auto scanner = found ? found : std::make_shared<CScannerNode>(kScanner);
    scanner->SetSourceName(kSource);
    auto mode = std::make_shared<CModeNode>(name);
    const Profile::Record record = RecordOf(name);
    mode->chart.GetProfile().Create(3, 9);
    mode->chart.GetProfile().SetRecord(record.data(), record.size());
    mode->SetDevMode(platform::DevModeRecord(kPrinter, 5, 16));
    return database.CreateMode(printer, scanner, mode, handle);
}

}
