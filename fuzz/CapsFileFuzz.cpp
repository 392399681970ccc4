// caps.dat of the profile data tree.
#include "imaging/ProfileDataFormats.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    PrinterCaps caps;
    (void)datatree::ParsePrinterCaps({ data, size }, caps);
    return 0;
}
