// The copy cache: the bitmap the first copy wrote, read back for the next.
#include "CopyCacheFile.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

namespace {

std::int32_t Int32At(const std::uint8_t* data, std::size_t size, std::size_t offset)
{
    std::uint32_t value = 0;
    if (offset + 4 <= size) std::memcpy(&value, data + offset, 4);
    return static_cast<std::int32_t>(value);
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The scan's own size comes from the copier, not the file: take the
    // header's when it is one a scan could have, so that most inputs get past
    // the header check, and a small page otherwise.
    int width = Int32At(data, size, 18);
    int height = Int32At(data, size, 22);
    if (width < 1 || width > 4000 || height < 1 || height > 4000) width = height = 16;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    CopyCacheReader reader(in, width, height);
    if (!reader.IsGood()) return 0;
    const auto strip = reader.MakeStrip(7);
    while (reader.ReadStrip(*strip) > 0) (void)reader.Progress();
    (void)reader.StripHeader(reader.RowsRead());
    return 0;
}
