#pragma once

#include "imaging/PrinterCaps.h"
#include "platform/Outcome.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What the printer device reads from the profile data tree and the
// installation's settings files. Every member left empty answers
// "nothing found", so a printer without data runs on its defaults.
struct PrinterDataReaders {
    // The printer folder whose capability file names `printerName`; 0 when none.
    std::function<int(const std::string& printerName, std::string& folder)> findPrinterFolder;
    // The printer folder's capability file, or why it cannot be read.
    std::function<platform::Outcome(const std::string& folder, PrinterCaps& caps)> readPrinterCaps;
    // Media names of a version-2 printer from the scanner's mode-name file.
    std::function<platform::Outcome(PrinterCaps& caps, const std::string& scannerName)> readModeNames;
    // The full path of the scanner's settings-record file; empty on failure.
    std::function<std::string(const std::string& printerName, const std::string& scannerName)> buildDevModePath;
    // Record `index` of a settings file: `fileName` is a full path, a path
    // relative to the printer folder, or empty for the folder's default file.
    std::function<platform::Fallible<std::vector<std::byte>>(const std::string& folder, int index,
                                                             const std::string& fileName)>
        readPrinterSettings;
};
