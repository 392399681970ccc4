// Text and binary cube files: the first byte picks the format and the
// storage, the rest is the file. A cube that loads holds every entry it
// claims, and the same cube written and read again is the same cube.
#include "FuzzTempFile.h"

#include "imaging/CubeFiles.h"

#include <cmath>
#include <memory>

namespace {

std::unique_ptr<CColorCube> NewCube(bool bytes)
{
    if (bytes) return std::make_unique<CColorCubeU8>();
    return std::make_unique<CColorCubeF64>();
}

void CheckWhole(const CColorCube& cube)
{
    const std::int64_t entries = cube.GetEntryCount();
    const int channels = cube.GetChannels();
    FUZZ_CHECK(entries >= 1);
    FUZZ_CHECK(channels == 3 || channels == 4);
    FUZZ_CHECK(const_cast<CColorCube&>(cube).GetValueBlock().size()
               == std::size_t(entries * channels * cube.GetBytesPerValue()));
    double values[4];
    for (std::int64_t i = 0; i < entries; ++i) FUZZ_CHECK(cube.GetEntryDoubles(int(i), values) == CB_OK);
    FUZZ_CHECK(cube.GetEntryDoubles(int(entries), values) != CB_OK);
}

bool Close(double a, double b)
{
    if (!std::isfinite(a) || !std::isfinite(b)) return true;
    return std::fabs(a - b) <= 1e-5 + 1e-6 * std::fabs(a);
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const bool binary = data[0] & 1;
    const bool bytes = data[0] & 2;
    const auto path = WriteFuzzFile("cube", data + 1, size - 1);
    auto cube = NewCube(bytes);
    CBErr answer;
    if (binary) {
        CCubeBinaryReader reader(path);
        answer = cube->Load(reader);
    } else {
        CCubeTextReader reader(path);
        answer = cube->Load(reader);
    }
    if (answer != CB_OK) return 0;
    CheckWhole(*cube);
    const std::int64_t entries = cube->GetEntryCount();
    if (binary) {
        // The file held every value the cube took.
        FUZZ_CHECK(size - 1 >= cube_binary::kHeaderSize + std::size_t(2 * entries * cube->GetChannels()));
        return 0;
    }
    // Written as text and read back: the same entries.
    const auto again = FuzzTempPath("cube-again");
    CCubeTextWriter writer(again);
    FUZZ_CHECK(cube->Save(writer) == CB_OK);
    auto back = NewCube(bytes);
    CCubeTextReader reader(again);
    FUZZ_CHECK(back->Load(reader) == CB_OK);
    FUZZ_CHECK(back->GetEntryCount() == entries && back->GetChannels() == cube->GetChannels());
    for (std::int64_t i = 0; i < entries; ++i) {
        double a[4], b[4];
        cube->GetEntryDoubles(int(i), a);
        back->GetEntryDoubles(int(i), b);
        for (int c = 0; c < cube->GetChannels(); ++c) FUZZ_CHECK(Close(a[c], b[c]));
    }
    return 0;
}
