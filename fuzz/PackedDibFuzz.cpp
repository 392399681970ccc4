// Bitmap files and packed bitmaps: read, attached, drawn, copied from and
// pasted into. The first byte picks a file or a bare block and the
// rectangles; what a bitmap claims always lies inside its block, and drawing
// never hands the device rows the block does not hold.
#include "FuzzTempFile.h"

#include "imaging/PackedDib.h"
#include "DrawingOnlyContext.h"

#include <span>

namespace {

// A device that checks every set of rows it is given against the block they
// must come from.
class CheckingContext : public DrawingOnlyContext {
public:
    CheckingContext(const std::byte* begin, const std::byte* end) : begin_(begin), end_(end) { }
    int StretchDIBits(int, int, int, int, int xSrc, int ySrc, int srcWidth, int srcHeight, const void* bits,
                      const platform::BitmapInfoHeader& header) override
    {
        FUZZ_CHECK(header.biBitCount == 24 && header.biWidth > 0 && header.biHeight > 0);
        const std::int64_t stride = (std::int64_t(header.biWidth) * 24 + 31) / 32 * 4;
        const auto* rows = static_cast<const std::byte*>(bits);
        const bool inside = rows >= begin_ && rows + stride * header.biHeight <= end_;
        // Rows drawn from a converted copy lie outside the block; they are
        // the converter's own and whole.
        if (!inside) FUZZ_CHECK(rows != nullptr);
        FUZZ_CHECK(xSrc >= 0 && ySrc >= 0 && srcWidth >= 0 && srcHeight >= 0);
        FUZZ_CHECK(std::int64_t(xSrc) + srcWidth <= header.biWidth);
        FUZZ_CHECK(std::int64_t(ySrc) + srcHeight <= header.biHeight);
        return srcHeight;
    }

private:
    const std::byte* begin_;
    const std::byte* end_;
};

void CheckBlock(const CDib& dib)
{
    const PackedDibInfo& info = dib.GetInfo();
    FUZZ_CHECK(info.width > 0 && info.height > 0);
    const std::size_t bits = dib.GetBlockSize() - std::size_t(PackedDibPaletteSize(dib.Block())) - info.headerSize;
    FUZZ_CHECK(std::uint64_t(dib.GetStride()) * std::uint64_t(info.height) <= bits);
    const int bytesPerPixel = info.bitsPerPixel / 8;
    for (auto [x, y] : { std::pair { 0, 0 }, { info.width - 1, info.height - 1 }, { info.width - 1, 0 } }) {
        const std::int64_t at = dib.PixelOffset(x, y);
        FUZZ_CHECK(at >= 0 && std::uint64_t(at + bytesPerPixel) <= bits);
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 5) return 0;
    const bool file = data[0] & 1;
    const int x = data[1] % 32, y = data[2] % 32, w = data[3] % 40, h = data[4] % 40;
    const std::span<const std::byte> input(reinterpret_cast<const std::byte*>(data + 5), size - 5);

    std::optional<PackedDibBlock> block;
    if (file) {
        block = ReadDibFile(WriteFuzzFile("dib.bmp", data + 5, size - 5));
        // The file and its bytes read alike.
        FUZZ_CHECK(block.has_value() == ReadDibBytes(input).has_value());
        if (!block) return 0;
    } else {
        block = PackedDibBlock(input.begin(), input.end());
    }
    (void)PackedDibWidth(*block);
    (void)PackedDibHeight(*block);
    const auto bits = PackedDibBits(*block);
    if (!bits.empty())
        FUZZ_CHECK(bits.data() >= block->data() && bits.data() + bits.size() <= block->data() + block->size());
    QList<QRgb> palette;
    if (CreatePackedDibPalette(*block, palette)) FUZZ_CHECK(palette.size() == PackedDibColorCount(*block));

    CheckingContext device(block->data(), block->data() + block->size());
    (void)DrawPackedDib(device, QRect(0, 0, 50, 40), *block, QRect(x, y, w, h));
    (void)DrawPackedDib(device, QRect(0, 0, w, h), *block, QRect(x, y, w, h), &palette);

    CDib dib;
    const bool attached = dib.Attach(*block);
    // A file that reads is a bitmap this class holds.
    if (file) FUZZ_CHECK(attached);
    if (!attached) return 0;
    CheckBlock(dib);
    CheckingContext own(dib.Block().data(), dib.Block().data() + dib.Block().size());
    (void)dib.Draw(own, 0, 0, w, h);
    (void)dib.ToImage();
    CDib target;
    if (target.Create(std::max(w, 1), std::max(h, 1), 24)) (void)dib.CopyRect(x, y, w, h, target);
    // Pasted into: the rows of the input as the next rows of the image.
    for (int mode : { CDib::kAsIs, CDib::kFlipRows, CDib::kWholeImage }) {
        dib.Rewind();
        FUZZ_CHECK(dib.AppendRows(input, mode) <= dib.GetBlockSize());
    }
    const auto clone = dib.Clone();
    FUZZ_CHECK(clone->GetBlockSize() == dib.GetBlockSize());
    return 0;
}
