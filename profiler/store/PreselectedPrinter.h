#pragma once

#include "platform/Spooler.h"

#include <string>

// The printer the printer page preselects: the one the copier takes, by the
// same routine (platform::EnsureDefaultPrinterEntry). WIN.INI's device when
// that printer exists; when it is gone or missing, the print server's default
// queue, else the built-in PDF printer, which WIN.INI then names, as the
// copier leaves it.
std::string GetPreselectedPrinterName(platform::Spooler& spooler = platform::ActiveSpooler());
