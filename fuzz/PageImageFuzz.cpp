// The emulated scanner driver's page image.
#include "PageImage.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Parses the input once, with a string to take the error. Neither outcome is checked, so a finding
// is a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string error;
    (void)scannerdriver::PageImage::Parse(std::string_view(reinterpret_cast<const char*>(data), size), &error);
    return 0;
}
