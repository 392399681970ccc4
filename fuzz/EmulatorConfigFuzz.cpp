// The emulated scanner driver's configuration file.
#include "EmulatorConfig.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Parses the input as configuration text, with a list to take the problems found. The result is
// dropped, so a finding is a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> problems;
    (void)scannerdriver::EmulatorConfig::Parse(std::string_view(reinterpret_cast<const char*>(data), size), "/cfg",
                                               &problems);
    return 0;
}
