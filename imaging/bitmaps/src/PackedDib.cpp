/*
 * Parses, checks, draws, builds and saves bitmaps held in one block of memory: header, colour
 * table, then rows. ReadPackedDibHeader bounds the header fields and the colour table, and
 * WholeImage adds the check that the rows lie in the block; the functions that read pixels from a
 * foreign block rely on it. CDib owns such a block together with its parsed header and a write
 * position, which Attach and Create reset and AppendRows moves on. Its rows lie bottom-up, so
 * coordinates counted from the top are turned over before a row is addressed. The dither at the
 * end works on plain rows of bytes and carries its matrix row from call to call.
 */
#include "imaging/PackedDib.h"

#include "platform/ByteStream.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

namespace {

constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;

// A count stated in the header goes before the depth, even at 24 bits, where the table is
// optional. The core header has no such field, so there the depth alone decides.
std::int64_t ColourCount(const PackedDibInfo& info)
{
    if (!info.IsCore() && info.coloursUsed != 0) return info.coloursUsed;
    switch (info.bitsPerPixel) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    default:
        return 0;
    }
}

// Core tables use three bytes an entry and the others four: 256 colours take 768 or 1024 bytes.
std::int64_t PaletteBytes(const PackedDibInfo& info) { return ColourCount(info) * (info.IsCore() ? 3 : 4); }

// Bytes of the rows as the file holds them: the stated size for a
// run-length image, the padded rows otherwise.
std::int64_t ImageBytes(const PackedDibInfo& info)
{
    if (info.compression == kRle8 || info.compression == kRle4) return info.imageSize;
    return info.Stride() * std::abs(std::int64_t(info.height));
}

// The header reader lets other depths up to 32 through, so such an image can still report its size
// although its pixels are not read.
bool KnownDepth(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 24; }

// The order and widths of the fields are the stored layout, 40 bytes in total, and must match what
// ReadPackedDibHeader reads.
void PutInfoHeader(platform::ByteWriter& out, const PackedDibInfo& info)
{
    out.U32(kInfoHeaderSize);
    out.I32(info.width);
    out.I32(info.height);
    out.U16(info.planes);
    out.U16(info.bitsPerPixel);
    out.U32(info.compression);
    out.U32(info.imageSize);
    out.I32(info.xPelsPerMeter);
    out.I32(info.yPelsPerMeter);
    out.U32(info.coloursUsed);
    out.U32(info.coloursImportant);
}

// Run-length rows of the depth their compression is made for.
bool RunLengthImage(const PackedDibInfo& info)
{
    return (info.compression == kRle8 && info.bitsPerPixel == 8)
        || (info.compression == kRle4 && info.bitsPerPixel == 4);
}

// The header of an image whose rows lie in the block: bottom-up rows of a
// depth this code knows, uncompressed (the only rows it reads pixel by
// pixel) or, when `runLength` allows, run-length encoded with a stated size.
std::optional<PackedDibInfo> WholeImage(std::span<const std::byte> block, bool runLength = false)
{
    auto info = ReadPackedDibHeader(block);
    // A top-down image (negative height) would put every row offset before
    // the rows.
    if (!info || info->width <= 0 || info->height <= 0 || !KnownDepth(info->bitsPerPixel) || info->planes != 1)
        return std::nullopt;
    if (info->compression != 0 && !(runLength && RunLengthImage(*info) && info->imageSize > 0)) return std::nullopt;
    // An 8-bit image of 101 by 10 with a full table needs 40 + 1024 + 1040 = 2104 bytes. The sum
    // is made in 64 bits, so large sides cannot wrap it below the block size.
    const std::int64_t end = info->headerSize + PaletteBytes(*info) + ImageBytes(*info);
    if (end > std::int64_t(block.size())) return std::nullopt;
    return info;
}

}

// Succeeds for headers whose rows are missing or top-down; whoever reads pixels needs WholeImage
// as well. What it does promise is that the header and the whole colour table lie inside the
// block.
std::optional<PackedDibInfo> ReadPackedDibHeader(std::span<const std::byte> block)
{
    platform::ByteReader in(block);
    PackedDibInfo info;
    if (!in.U32(info.headerSize)) return std::nullopt;
    if (info.headerSize == kInfoHeaderSize) {
        // The chain stops at the first field the block is too short for; its result is dropped
        // because in.Ok() is tested below for both kinds of header.
        in.I32(info.width) && in.I32(info.height) && in.U16(info.planes) && in.U16(info.bitsPerPixel)
            && in.U32(info.compression) && in.U32(info.imageSize) && in.I32(info.xPelsPerMeter)
            && in.I32(info.yPelsPerMeter) && in.U32(info.coloursUsed) && in.U32(info.coloursImportant);
    } else if (info.headerSize == kCoreHeaderSize) {
        // The core header stores its sides as unsigned 16-bit values, so its height cannot be
        // negative.
        std::uint16_t width = 0, height = 0;
        in.U16(width) && in.U16(height) && in.U16(info.planes) && in.U16(info.bitsPerPixel);
        info.width = width;
        info.height = height;
    } else {
        return std::nullopt;
    }
    // The limits keep the later products of stride and height well inside 64 bits. The height is
    // widened before abs because the lowest 32-bit value has no positive counterpart in 32 bits.
    if (!in.Ok() || info.width < 0 || info.width > 0x7FFFFF || std::abs(std::int64_t(info.height)) > 0x7FFFFF
        || info.bitsPerPixel > 32 || info.coloursUsed > 256)
        return std::nullopt;
    if (info.headerSize + PaletteBytes(info) > std::int64_t(block.size())) return std::nullopt;
    return info;
}

int PackedDibWidth(std::span<const std::byte> block)
{
    auto info = ReadPackedDibHeader(block);
    return info ? info->width : 0;
}

// The result is negative for a top-down image, and 0 can mean an unreadable header.
int PackedDibHeight(std::span<const std::byte> block)
{
    auto info = ReadPackedDibHeader(block);
    return info ? info->height : 0;
}

// Returns 0 both for an unreadable header and for an image without a colour table.
int PackedDibColorCount(std::span<const std::byte> block)
{
    auto info = ReadPackedDibHeader(block);
    return info ? int(ColourCount(*info)) : 0;
}

int PackedDibPaletteSize(std::span<const std::byte> block)
{
    auto info = ReadPackedDibHeader(block);
    return info ? int(PaletteBytes(*info)) : 0;
}

// Run-length rows are returned still encoded, with the length the header states. The span points
// into the caller's block and is empty when the image is top-down, of an unknown depth or cut
// short.
std::span<const std::byte> PackedDibBits(std::span<const std::byte> block)
{
    auto info = WholeImage(block, true);
    if (!info) return {};
    return block.subspan(std::size_t(info->headerSize + PaletteBytes(*info)), std::size_t(ImageBytes(*info)));
}

// Returns 1 and replaces `palette`, or returns 0 and leaves it untouched. No bounds check is
// needed in the loop, since the header reader has already made sure that the table lies in the
// block.
int CreatePackedDibPalette(std::span<const std::byte> block, QList<QRgb>& palette)
{
    auto info = ReadPackedDibHeader(block);
    if (!info || ColourCount(*info) == 0) return 0;
    const std::size_t entryBytes = info->IsCore() ? 3 : 4;
    QList<QRgb> entries;
    for (std::int64_t i = 0; i < ColourCount(*info); ++i) {
        const auto* e = block.data() + info->headerSize + i * entryBytes;
        // An entry holds blue, green, red in that order; a fourth byte, where there is one, is
        // ignored.
        entries.push_back(qRgb(std::to_integer<int>(e[2]), std::to_integer<int>(e[1]), std::to_integer<int>(e[0])));
    }
    palette = entries;
    return 1;
}

namespace {

// The colour of entry `index` of a palette device realising `palette`: the
// entry itself, or the nearest colour the palette holds.
QRgb Realised(QRgb colour, const QList<QRgb>* palette)
{
    if (palette == nullptr || palette->isEmpty()) return colour;
    QRgb nearest = palette->front();
    int best = std::numeric_limits<int>::max();
    for (QRgb entry : *palette) {
        const int dr = qRed(entry) - qRed(colour), dg = qGreen(entry) - qGreen(colour),
                  db = qBlue(entry) - qBlue(colour);
        const int distance = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the first of several equally near entries. The largest
        // distance is 3 * 255 * 255 = 195075, so an int is enough.
        if (distance < best) best = distance, nearest = entry;
    }
    return nearest;
}

// The source rectangle of an image of 1, 4 or 8 bits as bottom-up 24-bit
// rows, each pixel the colour its index names (black beyond the table).
std::vector<std::byte> IndexedRows(std::span<const std::byte> block, const PackedDibInfo& info, const QRect& source,
                                   const QList<QRgb>* palette)
{
    QList<QRgb> table;
    CreatePackedDibPalette(block, table);
    // Matching the table once, at most 256 entries, spares a palette search for each pixel.
    for (QRgb& colour : table) colour = Realised(colour, palette);
    const auto bits = PackedDibBits(block);
    // Rows are padded to four bytes: 5 pixels take 15 bytes and a stride of 16.
    const std::size_t outStride = (std::size_t(source.width()) * 3 + 3) & ~std::size_t(3);
    std::vector<std::byte> rows(outStride * std::size_t(source.height()));
    const int depth = info.bitsPerPixel;
    const int perByte = 8 / depth;
    for (int r = 0; r < source.height(); ++r) {
        // Image row source.top() + r, stored counted from the bottom.
        const auto* in = bits.data() + std::size_t(info.height - 1 - (source.top() + r)) * std::size_t(info.Stride());
        std::byte* out = rows.data() + std::size_t(source.height() - 1 - r) * outStride;
        for (int c = 0; c < source.width(); ++c) {
            const int x = source.left() + c;
            const int byte = std::to_integer<int>(in[x / perByte]);
            // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 is in byte 1 with
            // shift 8 - 4 * 2 = 0, the low half; at 1 bit, x = 10 is in byte 1 with shift 5.
            const int shift = 8 - depth * (x % perByte + 1);
            const int index = (byte >> shift) & ((1 << depth) - 1);
            // A header may state fewer colours than the depth can name, so an index can lie past
            // the table.
            const QRgb colour = index < table.size() ? table[index] : qRgb(0, 0, 0);
            out[3 * c] = std::byte(qBlue(colour));
            out[3 * c + 1] = std::byte(qGreen(colour));
            out[3 * c + 2] = std::byte(qRed(colour));
        }
    }
    return rows;
}

}

// `source` counts rows from the top and must lie wholly inside the image; it is not clipped.
// Returns 0 when the block or the rectangle is refused, otherwise what the device returns.
// Run-length images are refused here, because WholeImage is called without allowing them.
int DrawPackedDib(platform::DeviceContext& dc, const QRect& destination, std::span<const std::byte> block,
                  const QRect& source, const QList<QRgb>* palette)
{
    auto info = WholeImage(block);
    if (!info || source.isEmpty() || !QRect(0, 0, info->width, info->height).contains(source)) return 0;
    dc.SetStretchBltMode(platform::COLORONCOLOR);
    platform::BitmapInfoHeader header;
    if (info->bitsPerPixel == 24) {
        header.biWidth = info->width;
        header.biHeight = info->height;
        header.biSizeImage = info->imageSize;
        // The device counts a bottom-up source from its bottom row.
        const int ySource = info->height - source.bottom() - 1;
        // With 10 rows and a source of rows 2 to 4, bottom() is 4 and ySource is 5: stored rows 5
        // to 7 are image rows 4 to 2.
        return dc.StretchDIBits(destination.left(), destination.top(), destination.width(), destination.height(),
                                source.left(), ySource, source.width(), source.height(), PackedDibBits(block).data(),
                                header);
    }
    // The palette path: the indices through the colour table (as the given
    // palette realises it) into rows the device takes.
    const std::vector<std::byte> rows = IndexedRows(block, *info, source, palette);
    // The converted rows hold just the source rectangle, so the header takes its size and the
    // source origin becomes 0, 0.
    header.biWidth = source.width();
    header.biHeight = source.height();
    return dc.StretchDIBits(destination.left(), destination.top(), destination.width(), destination.height(), 0, 0,
                            source.width(), source.height(), rows.data(), header);
}

PackedDibBlock CopyGlobalBlock(std::span<const std::byte> block) { return { block.begin(), block.end() }; }

// Takes blocks with the 40-byte header, including top-down ones, since the rows are copied and not
// interpreted. The caller's block is left unchanged; corrections go into the parsed copy of the
// header.
bool WriteDibFile(std::span<const std::byte> block, const std::filesystem::path& path)
{
    auto info = ReadPackedDibHeader(block);
    if (!info || info->headerSize != kInfoHeaderSize) return false;
    const std::int64_t palette = PaletteBytes(*info);
    // The stated size cannot be used for unencoded rows: Create puts the size of the whole block
    // there, so a single 24-bit pixel states 44 although its row takes 4 bytes. Run-length rows
    // have no other source for their length and keep the stated one.
    if (info->compression != kRle8 && info->compression != kRle4)
        info->imageSize = std::uint32_t(info->Stride() * std::abs(std::int64_t(info->height)));
    const std::int64_t dibSize = kInfoHeaderSize + palette + info->imageSize;
    if (dibSize > std::int64_t(block.size())) return false;

    platform::ByteWriter out;
    out.Text("BM");
    out.U32(std::uint32_t(dibSize + kFileHeaderSize));
    out.U16(0);
    out.U16(0);
    out.U32(std::uint32_t(kFileHeaderSize + kInfoHeaderSize + palette));
    PutInfoHeader(out, *info);
    // The header comes from the corrected copy and the rest from the block; bytes after the rows
    // are left out.
    out.Bytes(block.subspan(kInfoHeaderSize, std::size_t(dibSize - kInfoHeaderSize)));

    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.Data().data()), std::streamsize(out.Size()));
    // Closing flushes the stream, so a write that fails late still shows in the state returned
    // below. The old file has been truncated by then.
    file.close();
    return bool(file);
}

// Expects the 14-byte file header in front of the block. A buffer too short for it fails in the
// reads, which must come before the subspan that skips it. The stated file size is read to reach
// the next field and is not compared with the real one.
std::optional<PackedDibBlock> ReadDibBytes(std::span<const std::byte> file)
{
    platform::ByteReader in(file);
    std::uint16_t type = 0, reserved1 = 0, reserved2 = 0;
    std::uint32_t fileSize = 0, bitsOffset = 0;
    if (!(in.U16(type) && in.U32(fileSize) && in.U16(reserved1) && in.U16(reserved2) && in.U32(bitsOffset))
        || type != 0x4D42)
        return std::nullopt;
    auto dib = file.subspan(kFileHeaderSize);
    auto info = WholeImage(dib);
    if (!info) return std::nullopt;
    // The rows must start where the file header says, right after the
    // colour table.
    if (bitsOffset != 0 && bitsOffset != kFileHeaderSize + info->headerSize + PaletteBytes(*info)) return std::nullopt;
    // Bytes that follow the rows are kept as part of the block.
    return PackedDibBlock(dib.begin(), dib.end());
}

std::optional<PackedDibBlock> ReadDibFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    char head[kFileHeaderSize];
    // Testing the first two bytes here avoids loading a whole file that is no bitmap.
    if (!file.read(head, kFileHeaderSize) || head[0] != 'B' || head[1] != 'M') return std::nullopt;
    // ReadDibBytes parses the file header itself, so reading starts over from the beginning.
    file.seekg(0);
    std::vector<char> bytes { std::istreambuf_iterator<char>(file), {} };
    return ReadDibBytes(std::as_bytes(std::span(bytes.data(), bytes.size())));
}

// The old image is freed first, so a refused block leaves the object empty and not with its former
// content.
bool CDib::Attach(PackedDibBlock block)
{
    Free();
    auto info = WholeImage(block);
    if (!info) return false;
    info_ = *info;
    block_ = std::move(block);
    writePosition_ = 0;
    return true;
}

PackedDibBlock CDib::Detach()
{
    // The block has to be moved out before Free, which would otherwise clear it.
    PackedDibBlock block = std::move(block_);
    Free();
    return block;
}

// Whatever image was held before is gone even when this returns false.
bool CDib::Create(int width, int height, int bitsPerPixel)
{
    Free();
    if (width <= 0 || height <= 0 || width > 0x7FFFFF || height > 0x7FFFFF || !KnownDepth(bitsPerPixel)) return false;
    PackedDibInfo info;
    info.width = width;
    info.height = height;
    info.bitsPerPixel = std::uint16_t(bitsPerPixel);
    // For 3 by 2 pixels at 24 bits this is 40 + 0 + 2 * 12 = 64 bytes.
    const std::int64_t size = kInfoHeaderSize + PaletteBytes(info) + info.Stride() * height;
    if (size > 0xFFFFFFFFll) return false;
    // The image-size field holds the whole block's size.
    info.imageSize = std::uint32_t(size);
    platform::ByteWriter header;
    PutInfoHeader(header, info);
    try {
        // The zero fill makes the pixels and the colour table black; a caller that wants other
        // colours has to fill in the table. If the memory is refused, info_ is still the empty one
        // left by Free.
        block_.assign(std::size_t(size), std::byte { 0 });
    } catch (const std::bad_alloc&) {
        block_.clear();
        return false;
    }
    std::memcpy(block_.data(), header.Data().data(), header.Size());
    info_ = info;
    writePosition_ = 0;
    return true;
}

bool CDib::Free()
{
    block_.clear();
    // Clearing alone keeps the capacity, so this asks for the memory to be given back.
    block_.shrink_to_fit();
    info_ = {};
    writePosition_ = 0;
    return true;
}

std::size_t CDib::BitsOffset() const { return std::size_t(info_.headerSize + PaletteBytes(info_)); }

std::size_t CDib::Room() const
{
    const std::size_t used = BitsOffset() + writePosition_;
    // The comparison comes first because the unsigned subtraction would wrap once the position had
    // passed the end.
    return block_.size() > used ? block_.size() - used : 0;
}

// Adds data at the write position and returns the bytes stored, 0 when nothing was taken. The two
// converting modes swap red and blue and reverse the rows within one call. Later calls land higher
// up in the image, so strips in those modes must arrive bottom strip first.
unsigned CDib::AppendRows(std::span<const std::byte> data, int mode)
{
    if (!IsValid()) return 0;
    std::byte* bits = block_.data() + BitsOffset();
    const std::size_t stride = std::size_t(GetStride());
    std::size_t n = std::min(data.size(), Room());
    if (mode == kAsIs) {
        std::memcpy(bits + writePosition_, data.data(), n);
    } else if (mode == kFlipRows || mode == kWholeImage) {
        if (info_.bitsPerPixel != 24) return 0;
        const std::size_t width = std::size_t(info_.width);
        // Source rows are padded in a chunk of rows, unpadded in a whole image.
        const std::size_t sourceStride = mode == kFlipRows ? stride : width * 3;
        // Whole rows are taken: at width 5, 50 unpadded bytes hold 3 rows of 15, and the last 5
        // are ignored. The return value counts stored bytes, here 3 * 16 = 48, and not bytes
        // consumed.
        std::size_t rows = std::min(data.size() / sourceStride, Room() / stride);
        if (mode == kWholeImage) rows = std::min(rows, std::size_t(info_.height));
        std::byte* chunk = bits + writePosition_;
        for (std::size_t r = 0; r < rows; ++r) {
            const std::byte* in = data.data() + r * sourceStride;
            // The first source row goes to the last place of the chunk. The row count must
            // therefore be final before the loop, or a short chunk would leave a gap below it.
            std::byte* out = chunk + (rows - 1 - r) * stride;
            for (std::size_t x = 0; x < width; ++x) {
                out[3 * x] = in[3 * x + 2];
                out[3 * x + 1] = in[3 * x + 1];
                out[3 * x + 2] = in[3 * x];
            }
        }
        n = rows * stride;
    } else {
        return 0;
    }
    writePosition_ += n;
    return unsigned(n);
}

int CDib::Draw(platform::DeviceContext& dc, int left, int top, int right, int bottom) const
{
    if (!IsValid() || info_.bitsPerPixel != 24) return 0;
    platform::BitmapInfoHeader header;
    header.biWidth = info_.width;
    header.biHeight = info_.height;
    const int drawn = dc.StretchDIBits(left, top, right - left, bottom - top, 0, 0, info_.width, info_.height,
                                       block_.data() + BitsOffset(), header);
    return drawn == platform::GDI_ERROR ? 0 : 1;
}

QImage CDib::ToImage() const
{
    if (!IsValid() || (info_.bitsPerPixel != 24 && info_.bitsPerPixel != 8) || info_.compression != 0) return {};
    const int height = info_.height;
    QImage image(info_.width, height, info_.bitsPerPixel == 24 ? QImage::Format_RGB888 : QImage::Format_Indexed8);
    if (image.isNull()) return {};
    if (info_.bitsPerPixel == 8) {
        QList<QRgb> palette;
        CreatePackedDibPalette(block_, palette);
        // A pixel can hold any value up to 255 while the table may be shorter, so the missing
        // entries are filled with black.
        palette.resize(256, qRgb(0, 0, 0));
        image.setColorTable(palette);
    }
    const auto* bits = reinterpret_cast<const unsigned char*>(block_.data() + BitsOffset());
    for (int y = 0; y < height; ++y) {
        // Image row 0 is the last stored row. Rows are copied one at a time because the order is
        // reversed and QImage has a stride of its own.
        const unsigned char* in = bits + (height - 1 - y) * GetStride();
        unsigned char* out = image.scanLine(y);
        if (info_.bitsPerPixel == 8) {
            std::memcpy(out, in, std::size_t(info_.width));
            continue;
        }
        for (int x = 0; x < info_.width; ++x) {
            out[3 * x] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x];
        }
    }
    return image;
}

// Copies the part of this image that starts at (x, y) to the top left corner of `target`; target
// pixels outside it keep their values. A start outside this image is refused, while an oversized
// width or height is clipped. The target must be a different object, since memcpy does not allow
// overlapping ranges.
bool CDib::CopyRect(int x, int y, int width, int height, CDib& target) const
{
    if (!IsValid() || !target.IsValid() || info_.bitsPerPixel != 24 || target.info_.bitsPerPixel != 24) return false;
    const int sourceHeight = info_.height;
    if (x < 0 || y < 0 || x >= info_.width || y >= sourceHeight) return false;
    // Asking for 50 columns at x = 70 of a 100-wide image, with a target 40 wide, gives min(50,
    // 40, 30) = 30.
    const int columns = std::min({ width, target.info_.width, info_.width - x });
    const int rows = std::min({ height, target.info_.height, sourceHeight - y });
    if (columns <= 0 || rows <= 0) return false;
    const std::byte* from = block_.data() + BitsOffset();
    std::byte* to = target.block_.data() + target.BitsOffset();
    for (int r = 0; r < rows; ++r)
        std::memcpy(to + target.PixelOffset(0, r), from + PixelOffset(x, y + r), std::size_t(columns) * 3);
    return true;
}

// Counts from the start of the rows, with y from the top. In a 24-bit image of 3 by 2 with stride
// 12, pixel (1, 0) is at 1 * 12 + 3 = 15. Depths below 8 make the whole division 0, so x would
// have no effect there.
std::int64_t CDib::PixelOffset(int x, int y) const
{
    return (std::int64_t(info_.height) - y - 1) * GetStride() + std::int64_t(info_.bitsPerPixel / 8) * x;
}

// The span points into the block and must not be used after Free, Attach, Create or Detach. It
// runs to the end of the block, which may lie past the last row.
std::span<std::byte> CDib::LockBits()
{
    if (!IsValid()) return {};
    return std::span(block_).subspan(BitsOffset());
}

// The copy has its own block, and the write position is not carried over. An empty image gives an
// empty object, not a null pointer.
std::unique_ptr<CDib> CDib::Clone() const
{
    auto copy = std::make_unique<CDib>();
    if (IsValid()) {
        copy->block_ = block_;
        copy->info_ = info_;
    }
    return copy;
}

const std::uint8_t OrderedDither::kMatrix[kSize][kSize] = {
    { 86, 72, 100, 170, 184, 156, 90, 76, 104, 166, 180, 152 },
    { 58, 1, 15, 198, 255, 241, 61, 5, 19, 195, 255, 237 },
    { 115, 29, 44, 141, 227, 212, 118, 33, 47, 138, 223, 209 },
    { 159, 173, 145, 93, 79, 108, 163, 177, 148, 97, 83, 111 },
    { 188, 255, 230, 65, 8, 22, 191, 255, 234, 68, 12, 26 },
    { 131, 216, 202, 122, 37, 51, 134, 219, 205, 125, 40, 54 },
    { 90, 76, 104, 166, 180, 152, 86, 72, 100, 170, 184, 156 },
    { 61, 6, 19, 195, 255, 237, 58, 1, 15, 198, 255, 241 },
    { 118, 33, 47, 138, 223, 209, 115, 29, 44, 141, 227, 212 },
    { 163, 177, 148, 97, 83, 111, 159, 173, 145, 93, 79, 108 },
    { 191, 255, 234, 68, 12, 26, 188, 255, 230, 65, 8, 22 },
    { 134, 219, 205, 125, 40, 54, 131, 216, 202, 122, 37, 51 },
};

// Turns the bytes of each pixel into 0 or 255 in place, from the last row to the first. row_
// survives the call, so the next strip goes on with the pattern where this one stopped. The result
// is 1 in every case, including when there is nothing to do.
int OrderedDither::DitherApply(std::span<std::uint8_t> bits, int bytesPerRow, int rows)
{
    if (bytesPerRow <= 0 || rows <= 0) return 1;
    // Only the rows the buffer holds.
    rows = int(std::min<std::size_t>(std::size_t(rows), bits.size() / std::size_t(bytesPerRow)));
    // Padding is left alone: 16 bytes a row give 5 pixels and one untouched byte.
    const int pixels = bytesPerRow / 3;
    for (int r = rows - 1; r >= 0; --r) {
        // The step back comes before the row is used, and 0 wraps round to the last matrix row.
        row_ = row_ == 0 ? kSize - 1 : row_ - 1;
        std::uint8_t* line = bits.data() + std::size_t(r) * bytesPerRow;
        for (int p = pixels - 1; p >= 0; --p) {
            const std::uint8_t threshold = kMatrix[row_][p % kSize];
            // One threshold serves the three bytes of a pixel: with 86, the values 100, 90, 80
            // become 255, 255, 0.
            for (int c = 0; c < 3; ++c) line[3 * p + c] = line[3 * p + c] >= threshold ? 255 : 0;
        }
    }
    return 1;
}
