/*
 * Holds an 8 or 24-bit bottom-up bitmap and lets it act as either end of the row streaming
 * protocol. All pixel access goes through bits_, whether the memory belongs to ownBits_, to
 * packed_ or to a resource outside the object. Empty() resets pixels, ownership and stream state
 * together, and Allocate and both attach calls begin with it, so a failure leaves an empty image.
 * Reading and writing each have their own open flag and row cursor. New and parsed images pass the
 * same geometry check, which the later size arithmetic relies on.
 */
#include "platform/TarnDib.h"

#include "platform/ByteStream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
// An 8-bit image keeps a table of this full length, so every index byte from 0 to 255 has an
// entry.
constexpr int kPaletteEntries = 256;

// Fields at offsets that the caller has checked against the block's size.
std::uint32_t ReadLe32(const std::byte* p)
{
    std::uint32_t value = 0;
    platform::ByteReader(std::span(p, 4)).U32(value);
    return value;
}

std::uint16_t ReadLe16(const std::byte* p)
{
    std::uint16_t value = 0;
    platform::ByteReader(std::span(p, 2)).U16(value);
    return value;
}

// Pixels per metre to dots per inch, rounded.
std::int32_t DpiFromPelsPerMetre(std::uint32_t pels)
{
    // An inch is 0.0254 m, and adding 5000 rounds to nearest: 11811 gives 2999994 + 5000 =
    // 3004994, divided by 10000 is 300. The product is formed in 64 bits because it can exceed 32.
    return static_cast<std::int32_t>((std::uint64_t(pels) * 254 + 5000) / 10000);
}

// The largest pixel block we allocate: sizes stay within 32 bits, as the
// bitmap formats' own size fields are.
constexpr std::int64_t kMaxImageBytes = std::numeric_limits<std::int32_t>::max();

// Zero and negative sizes are refused, which also turns away top-down bitmaps, as these store a
// negative height.
bool ValidGeometry(std::int64_t width, std::int64_t height, int bitsPerPixel)
{
    if (bitsPerPixel != 24 && bitsPerPixel != 8) return false;
    if (width <= 0 || height <= 0 || width > kMaxImageBytes / 3) return false;
    // Rounds the row up to a multiple of 4: a width of 5 at 24 bits is 15 bytes, 15 + 3 = 18, and
    // clearing the low two bits leaves 16.
    const std::int64_t stride = (width * (bitsPerPixel / 8) + 3) & ~std::int64_t(3);
    // Same result as comparing stride times height with the limit. The stride is at least 4 here,
    // so the division is never by zero.
    return height <= kMaxImageBytes / stride;
}

}

CTarnDib::CTarnDib() = default;

CTarnDib::CTarnDib(QSize size, int bitsPerPixel) { Allocate(size.width(), size.height(), bitsPerPixel); }

CTarnDib::CTarnDib(const CTarnDib& source, QSize size)
{
    if (source.IsEmpty() || !Allocate(size.width(), size.height(), source.getBitsPerPixel())) return;
    // Replaces the fixed palette that Allocate gave an 8-bit image; the indices copied below refer
    // to the source's own.
    palette_ = source.palette_;
    header_.xDpi = source.header_.xDpi;
    header_.yDpi = source.header_.yDpi;
    // The paste clips to this image, so a smaller size keeps the top left part.
    PasteRectFrom(QPoint(0, 0), source, QRect(QPoint(0, 0), source.getSize()));
}

CTarnDib::~CTarnDib() = default;

void CTarnDib::setDPI(const QSize& dpi)
{
    header_.xDpi = dpi.width();
    header_.yDpi = dpi.height();
}

bool CTarnDib::Allocate(int width, int height, int bitsPerPixel)
{
    // Runs before the check, so a refused size also loses the old image. It clears the writing
    // flag too, which wtr_write_header has to set again.
    Empty();
    if (!ValidGeometry(width, height, bitsPerPixel)) return false;
    TarnBmpHeader header;
    header.width = width;
    header.height = height;
    header.bitsPerPixel = bitsPerPixel;
    header.colours = bitsPerPixel == 8 ? kPaletteEntries : 0;
    const std::size_t bytes = static_cast<std::size_t>(header.Stride() * height);
    // The trailing parentheses zero the pixels, and nothrow turns a lack of memory into a null
    // pointer. The header is set only once the block exists, so it never describes missing pixels.
    std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[bytes]());
    if (!block) return false;
    header_ = header;
    ownBits_ = std::move(block);
    bits_ = ownBits_.get();
    if (bitsPerPixel == 8) {
        const auto fixed = TarnFixedPalette();
        palette_.assign(fixed.begin(), fixed.end());
    }
    return true;
}

// Ends any reading or writing in progress as well. It is virtual, but when a constructor of this
// class reaches it through Allocate, this version runs and not an override.
void CTarnDib::Empty()
{
    header_ = TarnBmpHeader();
    header_.bitsPerPixel = 24;
    palette_.clear();
    bits_ = nullptr;
    ownBits_.reset();
    packed_.reset();
    readOnly_ = false;
    readRow_ = writeRow_ = 0;
    reading_ = writing_ = false;
}

// Reads the headers of a packed DIB (or of a whole .bmp file) and points the
// image at its rows. Every length is checked against the block.
bool CTarnDib::TakeDib(const std::byte* data, std::size_t size)
{
    std::size_t pixelOffset = 0;
    if (size >= kFileHeaderSize && data[0] == std::byte('B') && data[1] == std::byte('M')) {
        // The file's offset counts from its first byte, so the 14 header bytes are taken off along
        // with them: 54 becomes 40, straight after a 40-byte info header.
        pixelOffset = ReadLe32(data + 10);
        if (pixelOffset < kFileHeaderSize) return false;
        pixelOffset -= kFileHeaderSize;
        data += kFileHeaderSize;
        size -= kFileHeaderSize;
    }
    if (size < kInfoHeaderSize) return false;
    const std::uint32_t infoSize = ReadLe32(data);
    // Longer info headers are accepted; the fields used lie in the first 40 bytes, and the palette
    // starts after the full stated length.
    if (infoSize < kInfoHeaderSize || infoSize > size) return false;
    const std::int32_t width = static_cast<std::int32_t>(ReadLe32(data + 4));
    const std::int32_t height = static_cast<std::int32_t>(ReadLe32(data + 8));
    const int planes = ReadLe16(data + 12);
    const int bitsPerPixel = ReadLe16(data + 14);
    const std::uint32_t compression = ReadLe32(data + 16);
    const std::uint32_t coloursUsed = ReadLe32(data + 32);
    if (planes != 1 || compression != 0 || !ValidGeometry(width, height, bitsPerPixel)) return false;
    if (coloursUsed > kPaletteEntries) return false;
    // Zero means a full table at 8 bits. At 24 bits a stated count still moves the end of the
    // table, although its entries are not kept.
    const std::size_t colours = bitsPerPixel == 8 && coloursUsed == 0 ? kPaletteEntries : coloursUsed;
    // With a 40-byte header and 16 colours the table ends at 40 + 16 * 4 = 104.
    const std::size_t paletteEnd = infoSize + colours * sizeof(TarnRgbQuad);
    if (paletteEnd > size) return false;
    // Zero means that no offset was given, as in a packed DIB, so the rows follow the palette
    // directly.
    if (pixelOffset == 0) pixelOffset = paletteEnd;
    if (pixelOffset < paletteEnd) return false;

    TarnBmpHeader header;
    header.width = width;
    header.height = height;
    header.bitsPerPixel = bitsPerPixel;
    header.colours = bitsPerPixel == 8 ? kPaletteEntries : 0;
    header.xDpi = DpiFromPelsPerMetre(ReadLe32(data + 24));
    header.yDpi = DpiFromPelsPerMetre(ReadLe32(data + 28));
    const std::size_t rowBytes = static_cast<std::size_t>(header.Stride() * height);
    // The offset is compared first because the subtraction is unsigned and would wrap if the
    // offset were larger than the block.
    if (pixelOffset > size || size - pixelOffset < rowBytes) return false;

    // Members change only from here on, after the last check that can fail.
    header_ = header;
    palette_.clear();
    if (bitsPerPixel == 8) {
        palette_.resize(kPaletteEntries);
        // Copies just the entries present; resizing the cleared table has zeroed the others, so
        // higher indices show as black.
        std::memcpy(palette_.data(), data + infoSize, colours * sizeof(TarnRgbQuad));
    }
    // The cast drops const so that one pointer serves every kind of storage. For a resource,
    // readOnly_ records that the bytes must not be written.
    bits_ = reinterpret_cast<unsigned char*>(const_cast<std::byte*>(data + pixelOffset));
    return true;
}

bool CTarnDib::Attach(std::unique_ptr<std::byte[]> block, std::size_t size)
{
    Empty();
    if (!block || !TakeDib(block.get(), size)) {
        Empty();
        return false;
    }
    // Moving the pointer does not move the block, so bits_ set by TakeDib stays valid. Until this
    // line the parameter owns the memory.
    packed_ = std::move(block);
    return true;
}

bool CTarnDib::AttachResource(std::span<const std::byte> resource)
{
    Empty();
    if (resource.empty() || !TakeDib(resource.data(), resource.size())) {
        Empty();
        return false;
    }
    // Set after TakeDib, since Empty would clear it. It makes a later wtr_write_header allocate
    // new pixels even when the geometry matches.
    readOnly_ = true;
    return true;
}

std::unique_ptr<std::byte[]> CTarnDib::Detach()
{
    // Taken out before Empty, which would otherwise free the block.
    std::unique_ptr<std::byte[]> block = std::move(packed_);
    Empty();
    return block;
}

bool CTarnDib::PasteRectFrom(QPoint destination, const CTarnDib& source, const QRect& sourceRect)
{
    if (IsEmpty() || source.IsEmpty() || source.getBitsPerPixel() != getBitsPerPixel()) return false;
    QRect from = sourceRect.intersected(QRect(QPoint(0, 0), source.getSize()));
    // What was clipped off the source's left or top shifts the destination equally: with a source
    // left of -5 and a destination x of 10, copying starts at source 0 and target 15.
    QPoint to = destination + (from.topLeft() - sourceRect.topLeft());
    const QRect target = QRect(to, from.size()).intersected(QRect(QPoint(0, 0), getSize()));
    // Nothing left after clipping counts as success; false is kept for empty images, differing
    // depths and a failed copy.
    if (target.isEmpty()) return true;
    // Carries clipping at the target back to the source: if to.x is -3, the target starts at 0 and
    // the source three pixels further right.
    from = QRect(from.topLeft() + (target.topLeft() - to), target.size());
    to = target.topLeft();

    const int pixelBytes = getBitsPerPixel() / 8;
    const std::size_t rowBytes = std::size_t(from.width()) * pixelBytes;
    // Pasting within one image goes through a copy, so rows never overlap.
    std::unique_ptr<CTarnDib> copy;
    const CTarnDib* from_image = &source;
    if (&source == this) {
        // The copy constructor pastes between two different objects, so this does not recurse any
        // further.
        copy = std::make_unique<CTarnDib>(source, source.getSize());
        if (copy->IsEmpty()) return false;
        from_image = copy.get();
    }
    for (int row = 0; row < from.height(); ++row) {
        // Turns image rows into memory rows on both sides: in an image 10 high, row 0 from the top
        // is memory row 9.
        const unsigned char* in = from_image->getLineStart(source.getHeight() - 1 - (from.top() + row))
            + std::size_t(from.left()) * pixelBytes;
        unsigned char* out = getLineStart(getHeight() - 1 - (to.y() + row)) + std::size_t(to.x()) * pixelBytes;
        std::memcpy(out, in, rowBytes);
    }
    return true;
}

RWErr CTarnDib::saveToWriter(CWriter* writer, CProgress* progress) const
{
    if (IsEmpty()) {
        // The writer is told even though it was never opened, so it can drop whatever it held.
        writer->wtr_abort(RWErr::BadHeader);
        return RWErr::BadHeader;
    }
    RWErr result = writer->wtr_open();
    if (result == RWErr::Ok) result = writer->wtr_write_header(&header_);
    if (result == RWErr::Ok && header_.bitsPerPixel == 8)
        result = writer->wtr_write_palette(palette_.data(), static_cast<long>(palette_.size()));
    // Rows go out one at a time in memory order, bottom row first, and the loop stops at the first
    // error.
    for (int row = 0; result == RWErr::Ok && row < header_.height; ++row) {
        result = writer->wtr_write(getLineStart(row), 1);
        if (progress) progress->Progress(row + 1, header_.height);
    }
    if (result == RWErr::Ok) return writer->wtr_close();
    // Reached when opening, the header, the palette or a row failed. An error from wtr_close is
    // returned above without an abort.
    writer->wtr_abort(result);
    return result;
}

RWErr CTarnDib::rdr_open()
{
    if (IsEmpty()) return RWErr::BadHeader;
    reading_ = true;
    readRow_ = 0;
    return RWErr::Ok;
}

RWErr CTarnDib::rdr_read_header(TarnBmpHeader* header)
{
    if (!reading_) return RWErr::NotOpen;
    *header = header_;
    return RWErr::Ok;
}

RWErr CTarnDib::rdr_read_palette(TarnRgbQuad* palette)
{
    if (!reading_) return RWErr::NotOpen;
    // Copies 256 entries for an 8-bit image and none for a 24-bit one, so the buffer must be sized
    // by the header's colours.
    std::copy(palette_.begin(), palette_.end(), palette);
    return RWErr::Ok;
}

RWErr CTarnDib::rdr_read(void* buffer, long rows)
{
    if (!reading_) return RWErr::NotOpen;
    // Asking for more than is left copies nothing and leaves the cursor where it was; the caller
    // does not get a partial read.
    if (rows < 0 || rows > header_.height - readRow_) return RWErr::EndOfData;
    std::memcpy(buffer, getLineStart(static_cast<int>(readRow_)), std::size_t(rows) * getStride());
    readRow_ += rows;
    return RWErr::Ok;
}

RWErr CTarnDib::rdr_rewind()
{
    if (!reading_) return RWErr::NotOpen;
    readRow_ = 0;
    return RWErr::Ok;
}

RWErr CTarnDib::rdr_close()
{
    reading_ = false;
    return RWErr::Ok;
}

// Pixels are not needed yet: an empty image may be opened for writing and gets its memory from the
// header.
RWErr CTarnDib::wtr_open()
{
    writing_ = true;
    writeRow_ = 0;
    return RWErr::Ok;
}

RWErr CTarnDib::wtr_write_header(const TarnBmpHeader* header)
{
    if (!writing_) return RWErr::NotOpen;
    if (!ValidGeometry(header->width, header->height, header->bitsPerPixel)) return RWErr::BadHeader;
    // Matching pixels are reused in place, including those of an attached block, so pointers from
    // getBits stay valid. A read-only resource is never reused.
    const bool keep = !IsEmpty() && !readOnly_ && header->width == header_.width && header->height == header_.height
        && header->bitsPerPixel == header_.bitsPerPixel;
    if (!keep) {
        if (!Allocate(header->width, header->height, header->bitsPerPixel)) return RWErr::NoMemory;
        // Allocate went through Empty, which closed the writer; without this the following rows
        // would be refused as NotOpen.
        writing_ = true;
    }
    header_.xDpi = header->xDpi;
    header_.yDpi = header->yDpi;
    writeRow_ = 0;
    return RWErr::Ok;
}

RWErr CTarnDib::wtr_write_palette(const TarnRgbQuad* palette, long count)
{
    if (!writing_ || IsEmpty()) return RWErr::NotOpen;
    if (header_.bitsPerPixel != 8 || count < 0 || count > kPaletteEntries) return RWErr::BadHeader;
    // Starts from a zeroed table, so a shorter palette leaves no entries of the previous one
    // behind.
    palette_.assign(kPaletteEntries, TarnRgbQuad());
    std::copy(palette, palette + count, palette_.begin());
    return RWErr::Ok;
}

RWErr CTarnDib::wtr_write(const void* buffer, long rows)
{
    if (!writing_ || IsEmpty()) return RWErr::NotOpen;
    // Counts against the rows still to come, so the copy below cannot run past the last row.
    if (rows < 0 || rows > header_.height - writeRow_) return RWErr::EndOfData;
    std::memcpy(getLineStart(static_cast<int>(writeRow_)), buffer, std::size_t(rows) * getStride());
    writeRow_ += rows;
    return RWErr::Ok;
}

RWErr CTarnDib::wtr_close()
{
    if (!writing_) return RWErr::NotOpen;
    writing_ = false;
    return RWErr::Ok;
}

// Throws away the pixels and not just the writing state, so a half-written image shows up as
// IsEmpty().
void CTarnDib::wtr_abort(RWErr) { Empty(); }
