#pragma once

#include "platform/DeviceContext.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QtGui/qrgb.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// A device-independent bitmap held as one packed block: a 40-byte info
// header (or the older 12-byte core header), the colour table, the rows
// bottom-up, each padded to 4 bytes.
using PackedDibBlock = std::vector<std::byte>;

// What a packed block's header says, once the block is known to hold it.
struct PackedDibInfo {
    std::uint32_t headerSize = 40;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t planes = 1;
    std::uint16_t bitsPerPixel = 24;
    std::uint32_t compression = 0;
    std::uint32_t imageSize = 0;
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
    std::uint32_t coloursUsed = 0;
    std::uint32_t coloursImportant = 0;

    bool IsCore() const { return headerSize != 40; }
    std::int64_t Stride() const { return (std::int64_t(width) * bitsPerPixel + 31) / 32 * 4; }
};

// The header of a packed block: nullopt when the block is shorter than its
// header, the header is neither 40 nor 12 bytes, or the colour table does
// not fit the block.
std::optional<PackedDibInfo> ReadPackedDibHeader(std::span<const std::byte> block);

// Zero for a block whose header cannot be read.
int PackedDibWidth(std::span<const std::byte> block);
int PackedDibHeight(std::span<const std::byte> block);
int PackedDibColorCount(std::span<const std::byte> block);
int PackedDibPaletteSize(std::span<const std::byte> block);
// The rows after header and colour table; empty for a block that does not
// hold them all (an uncompressed image's rows, or a compressed image's
// stated size).
std::span<const std::byte> PackedDibBits(std::span<const std::byte> block);

// The block's colour table as a palette; 0 and the palette untouched when
// it has none.
int CreatePackedDibPalette(std::span<const std::byte> block, QList<QRgb>& palette);
// The block's source rectangle (counted from the top) stretched onto the
// destination. A 1, 4 or 8-bit image goes through its colour table; with a
// palette, each colour is the nearest the palette holds, as a palette device
// that realised it shows the image. Answers the device's result; 0 for a
// block that is not a whole image or a source not inside it.
int DrawPackedDib(platform::DeviceContext& dc, const QRect& destination, std::span<const std::byte> block,
                  const QRect& source, const QList<QRgb>* palette = nullptr);
PackedDibBlock CopyGlobalBlock(std::span<const std::byte> block);

// A .bmp file of a block with the 40-byte header: false for any other
// block, or when the file cannot be written.
bool WriteDibFile(std::span<const std::byte> block, const std::filesystem::path& path);
// The packed block of a .bmp file; nullopt for a file that is not one whole
// bitmap ("BM", a header this reader knows, uncompressed bottom-up rows that
// the file holds).
std::optional<PackedDibBlock> ReadDibFile(const std::filesystem::path& path);
std::optional<PackedDibBlock> ReadDibBytes(std::span<const std::byte> file);

// A bitmap that is built, filled and drawn as one packed block.
class CDib {
public:
    CDib() = default;
    // False from IsValid() when the block is not a whole bitmap.
    explicit CDib(PackedDibBlock block) { Attach(std::move(block)); }
    virtual ~CDib() = default;
    CDib(const CDib&) = delete;
    CDib& operator=(const CDib&) = delete;

    // Takes the block; false, and nothing held, when its header does not
    // describe uncompressed bottom-up rows that lie inside it (a top-down or
    // run-length image is refused: no operation here reads those rows).
    virtual bool Attach(PackedDibBlock block);
    virtual PackedDibBlock Detach();
    // A zero-filled image (1, 4, 8 or 24 bits); false for other depths, an
    // empty size or no memory.
    virtual bool Create(int width, int height, int bitsPerPixel);
    virtual bool Free();

    enum AppendMode {
        // The bytes as they are, after those appended so far.
        kAsIs = 0,
        // Whole top-down red-green-blue padded rows, turned into bottom-up
        // blue-green-red rows of the chunk they fill.
        kFlipRows = 1,
        // The whole image from top-down unpadded red-green-blue rows.
        kWholeImage = 2,
    };
    // Answers the bytes the image took; never more than the room left.
    virtual unsigned AppendRows(std::span<const std::byte> data, int mode);
    void Rewind() { writePosition_ = 0; }

    // The whole image stretched into the rectangle (24 bits): 1, or 0 when
    // the device refuses.
    virtual int Draw(platform::DeviceContext& dc, int left, int top, int right, int bottom) const;
    // The image for a screen (24 or 8 bits); null when there is none.
    QImage ToImage() const;

    virtual bool IsValid() const { return !block_.empty(); }
    virtual int GetWidth() const { return info_.width; }
    virtual int GetHeight() const { return info_.height; }
    int GetBitsPerPixel() const { return info_.bitsPerPixel; }
    const PackedDibInfo& GetInfo() const { return info_; }
    std::size_t GetBlockSize() const { return block_.size(); }
    std::size_t GetWritePosition() const { return writePosition_; }
    std::int64_t GetStride() const { return info_.Stride(); }

    // The w x h rectangle at (x, y) of this 24-bit image into the top left
    // of the 24-bit target, clipped to both.
    virtual bool CopyRect(int x, int y, int width, int height, CDib& target) const;
    // Byte offset within the rows of pixel (x, y) counted from the top.
    virtual std::int64_t PixelOffset(int x, int y) const;
    virtual std::span<std::byte> LockBits();
    virtual void UnlockBits() { }
    virtual std::unique_ptr<CDib> Clone() const;

    std::span<const std::byte> Block() const { return block_; }

private:
    std::size_t BitsOffset() const;
    std::size_t Room() const;

    PackedDibBlock block_;
    PackedDibInfo info_;
    std::size_t writePosition_ = 0;
};

// The ordered dither that reduces 24-bit rows to 0 or 255 per channel with a
// 12 x 12 threshold matrix; its phase carries over from call to call.
class OrderedDither {
public:
    static constexpr int kSize = 12;
    static const std::uint8_t kMatrix[kSize][kSize];

    OrderedDither() { DitherInit(); }
    void DitherInit() { row_ = 0; }
    // Rows from the last to the first, pixels of each from the last.
    int DitherApply(std::span<std::uint8_t> bits, int bytesPerRow, int rows);

private:
    int row_ = 0;
};
