// Scanner description files.
#include "imaging/ProfileDataFormats.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ScannerCapsRecord record;
    if (datatree::ParseScannerFile({ data, size }, record)) {
        // What a description gives must convert to pixels at any listed resolution.
        for (const std::int16_t dpi : record.resolutions) {
            volatile int pixels = static_cast<int>(record.width * dpi * 2);
            (void)pixels;
        }
    }
    return 0;
}
