#include "PreselectedPrinter.h"

#include "PrinterList.h"

std::string GetPreselectedPrinterName(platform::Spooler& spooler)
{
    platform::EnsureDefaultPrinterEntry(spooler);
    return GetDefaultPrinterName();
}
