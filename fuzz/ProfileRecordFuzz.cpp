// Profile records (.dat): the input curve and the 9 x 9 x 9 nodes a copy's
// colour correction is built from, then run over every grey and a few colours.
#include "imaging/ProfileTransform.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A record shorter than its size is a short file: the reader says no.
    const ProfileRecordReader reader
        = [data, size](std::string_view, std::string_view, int, std::span<std::uint8_t, kProfileRecordSize> record) {
              if (size < kProfileRecordSize) return false;
              std::copy(data, data + kProfileRecordSize, record.begin());
              return true;
          };
    // The adjustments come from the bytes after the record, within -100..100.
    ChainAdjustments adjustments;
    if (size > kProfileRecordSize + 7) {
        int* values[] = { &adjustments.contrast, &adjustments.brightness, &adjustments.saturation, &adjustments.cyan,
                          &adjustments.magenta,  &adjustments.yellow,     &adjustments.black };
        for (std::size_t i = 0; i < 7; ++i) *values[i] = static_cast<std::int8_t>(data[kProfileRecordSize + i]) % 101;
    }
    ProfileTransform transform("printer", "scanner", 0, adjustments, reader);
    std::array<std::uint8_t, 3 * 260> row {};
    for (int i = 0; i < 256; ++i) row[3 * i] = row[3 * i + 1] = row[3 * i + 2] = static_cast<std::uint8_t>(i);
    const std::array<std::uint8_t, 12> colours = { 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0 };
    std::copy(colours.begin(), colours.end(), row.begin() + 3 * 256);
    (void)transform.Apply(row.data(), static_cast<int>(row.size()), 1);
    return 0;
}
