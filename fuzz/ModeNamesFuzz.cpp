// .mod mode-name files of the profile data tree.
#include "imaging/ProfileDataFormats.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto names = datatree::ParseModeNames({ data, size });
    (void)datatree::WriteModeNames(names);
    return 0;
}
