// "twainmap.dat": TWAIN product names and the description files they stand for.
#include "scanner/TwainMap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const TwainMapEntry& entry : ParseTwainMap(text)) {
        // A block always names files, and no line keeps a line end.
        if (entry.scannerFiles.empty()) std::abort();
        for (const std::string& file : entry.scannerFiles)
            if (file.empty() || file.find_first_of("\r\n") != std::string::npos) std::abort();
        // A product name never becomes a path.
        const std::string name = ProductNameAsFileName(entry.productName);
        if (name.find_first_of("/\\:") != std::string::npos || name.find("..") != std::string::npos) std::abort();
    }
    return 0;
}
