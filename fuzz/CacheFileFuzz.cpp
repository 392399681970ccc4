// The bitmap cache file: a rectangle and rows from the input are written,
// read back and compared; the file says the size it has. The first bytes
// give the rectangle and the pixel kind, the rest are the rows.
#include "FuzzTempFile.h"

#include "imaging/CacheFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

std::int32_t Int32At(const std::uint8_t* data, std::size_t offset)
{
    std::uint32_t value;
    std::memcpy(&value, data + offset, 4);
    return static_cast<std::int32_t>(value);
}

std::uint32_t FileField32(const std::vector<char>& file, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | std::uint8_t(file[at + std::size_t(i)]);
    return v;
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 17) return 0;
    const bool colour = data[0] & 1;
    int left = Int32At(data, 1), top = Int32At(data, 5), right = Int32At(data, 9), bottom = Int32At(data, 13);
    // Rectangles from the input's extremes check the size checks; a small
    // one otherwise, so that rows are written and read back.
    if (!(data[0] & 2)) {
        left %= 64, top %= 64;
        right = left + int(std::uint32_t(right) % 64);
        bottom = top + int(std::uint32_t(bottom) % 64) - 8;
    }
    const std::uint8_t* rows = data + 17;
    const std::size_t bytes = size - 17;
    const auto path = FuzzTempPath("cache.bmp");
    int failures = 0;
    {
        CCacheFile cache(left, top, right, bottom, path, true, colour,
                         [&](std::string_view, std::string_view) { ++failures; });
        const std::int64_t stride = cache.GetStride();
        FUZZ_CHECK(stride >= 0 && stride % 4 == 0);
        if (failures > 0) {
            std::vector<std::byte> buffer(64);
            FUZZ_CHECK(!cache.Write(buffer));
            FUZZ_CHECK(cache.Read(buffer) == 0);
            return 0;
        }
        std::vector<std::byte> in(reinterpret_cast<const std::byte*>(rows),
                                  reinterpret_cast<const std::byte*>(rows) + bytes);
        const bool written = cache.Write(in);
        cache.SeekToPixels();
        std::vector<std::byte> out(bytes, std::byte { 0xA5 });
        const std::size_t read = cache.Read(out);
        FUZZ_CHECK(read <= bytes);
        if (cache.IsBottomUp()) {
            const std::int64_t height = std::int64_t(bottom) - top;
            const std::size_t whole = stride > 0 ? bytes / std::size_t(stride) : 0;
            const std::size_t kept = std::min<std::size_t>(whole, std::size_t(height));
            FUZZ_CHECK(written == (whole <= std::size_t(height)));
            FUZZ_CHECK(read == kept * std::size_t(stride));
        } else {
            FUZZ_CHECK(written && read == bytes);
        }
        FUZZ_CHECK(std::equal(in.begin(), in.begin() + std::ptrdiff_t(read), out.begin()));
        // The header tells the size the whole image takes.
        std::vector<char> head(14);
        std::ifstream(path, std::ios::binary).read(head.data(), 14);
        const std::int64_t height = std::int64_t(bottom) - top;
        const std::uint64_t rowsBytes = std::uint64_t(height < 0 ? -height : height) * std::uint64_t(stride);
        FUZZ_CHECK(FileField32(head, 2) == cache.GetPixelOffset() + rowsBytes);
    }
    return 0;
}
