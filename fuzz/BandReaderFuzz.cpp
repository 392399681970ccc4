// The band reader over a bitmap file: the file is read band by band into one
// whole bitmap. A file the reader takes gives the scan area its size, bands
// stay inside it, and the bands together are the file's rows.
#include "FuzzTempFile.h"

#include "imaging/PackedDib.h"
#include "scanner/BandReaders.h"

#include <cstring>

namespace {

void ReadAt(const std::filesystem::path& path, int dpi)
{
    CScanArea area;
    area.SetResolution(dpi);
    CBmpFileBandReader reader(&area, nullptr, [&] { return std::optional(path); });
    if (!reader.HasBitmap()) {
        // Without a bitmap every band answers 1 and fills nothing.
        CBandDib band(QSize(4, 10));
        FUZZ_CHECK(reader.ReadBand(&band) == 1);
        return;
    }
    const IntRect rect = reader.GetAreaRect();
    FUZZ_CHECK(rect.Left() == 0 && rect.Top() == 0 && rect.Right() > 0 && rect.Bottom() > 0);
    FUZZ_CHECK(area.GetWidthPixels() == rect.Right() && area.GetHeightPixels() == rect.Bottom());
    // Small enough to be read whole in a fuzz run.
    if (std::int64_t(rect.Right()) * rect.Bottom() > 1 << 22) return;
    auto full = reader.MakeFullDib();
    FUZZ_CHECK(full && full->getWidth() == rect.Right() && full->getHeight() == rect.Bottom());
    FUZZ_CHECK(reader.ReadAll(*full) == 1);
    // The bands cover the file's rows: the whole image equals the file's.
    CTarnDib file;
    auto block = ReadDibFile(path);
    FUZZ_CHECK(block.has_value());
    auto bytes = std::make_unique<std::byte[]>(block->size());
    std::memcpy(bytes.get(), block->data(), block->size());
    FUZZ_CHECK(file.Attach(std::move(bytes), block->size()));
    const std::size_t rowBytes = std::size_t(rect.Right()) * 3;
    for (int row = 0; row < rect.Bottom(); ++row)
        FUZZ_CHECK(std::memcmp(full->getLineStart(row), file.getLineStart(row), rowBytes) == 0);
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto path = WriteFuzzFile("band.bmp", data, size);
    // The file's size passes through the scan area's inches at the copier's
    // own resolution and at one of a round hundred.
    for (int dpi : { 100, 360 }) ReadAt(path, dpi);
    return 0;
}
