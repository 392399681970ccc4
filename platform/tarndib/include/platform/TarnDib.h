#pragma once

#include "platform/TarnStream.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QtGui/qrgb.h>

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

// A device-independent bitmap: 24-bit pixels (blue, green, red) or 8-bit
// indices into its palette, rows padded to a multiple of 4 bytes and stored
// bottom-up, so memory row y is image row height - 1 - y counted from the top.
// Rectangles and points given to it are in image coordinates (top-down).
//
// It reads out its pixels (CReader) and takes pixels in (CWriter). Pixels are
// its own, a packed DIB it was given (Attach), or a read-only resource block
// used in place (AttachResource).
class CTarnDib : public CReader, public CWriter {
public:
    CTarnDib();
    // bitsPerPixel 24, or 8 for a conversion target (starting on the fixed
    // palette). Pixels start as 0. IsEmpty() afterwards means no memory.
    CTarnDib(QSize size, int bitsPerPixel);
    // A copy of `source` at `size` (callers pass the source's size); a larger
    // size keeps the source at the top left and zeroes the rest.
    CTarnDib(const CTarnDib& source, QSize size);
    ~CTarnDib() override;

    CTarnDib(const CTarnDib&) = delete;
    CTarnDib& operator=(const CTarnDib&) = delete;

    bool IsEmpty() const { return bits_ == nullptr; }
    int getWidth() const { return header_.width; }
    int getHeight() const { return header_.height; }
    QSize getSize() const { return { header_.width, header_.height }; }
    int getBitsPerPixel() const { return header_.bitsPerPixel; }
    int getStride() const { return static_cast<int>(header_.Stride()); }
    unsigned char* getBits() const { return bits_; }
    unsigned char* getLineStart(int memoryRow) const { return bits_ + std::ptrdiff_t(memoryRow) * getStride(); }
    std::span<const TarnRgbQuad> getPalette() const { return palette_; }
    QSize getDPI() const { return { header_.xDpi, header_.yDpi }; }
    void setDPI(const QSize& dpi);

    // Takes a packed DIB (40-byte info header, palette, rows; a leading
    // 14-byte file header is allowed) without copying. False, and the image
    // left empty, when the block does not hold a whole 8 or 24-bit image.
    bool Attach(std::unique_ptr<std::byte[]> block, std::size_t size);
    // The same over a block that stays where it is and is never written to
    // (an embedded bitmap). Writing into the pixels of such an image is the
    // caller's error.
    bool AttachResource(std::span<const std::byte> resource);
    // Gives back an attached packed DIB (null for a resource or own pixels);
    // the image is empty afterwards.
    std::unique_ptr<std::byte[]> Detach();

    // The palette to realise this image with: its own for 8 bits, the fixed
    // palette for 24 bits.
    bool CreatePalette(QList<QRgb>& palette) const;
    // A display image. With a palette, an indexed image on that palette
    // (each pixel its nearest entry), as on a palette display; without, true
    // colour. A rectangle selects part of the image. False when empty.
    bool CreateBitmap(QImage& bitmap, const QList<QRgb>* palette, const QRect* rect = nullptr) const;
    bool CreateBitmap(QImage& bitmap) const { return CreateBitmap(bitmap, nullptr, nullptr); }

    // Copies `sourceRect` of `source` to `destination` in this image, clipped
    // to both. Both images must have the same depth.
    bool PasteRectFrom(QPoint destination, const CTarnDib& source, const QRect& sourceRect);
    RWErr saveToWriter(CWriter* writer, CProgress* progress = nullptr) const;

    // CReader
    RWErr rdr_open() override;
    RWErr rdr_read_header(TarnBmpHeader* header) override;
    RWErr rdr_read_palette(TarnRgbQuad* palette) override;
    RWErr rdr_read(void* buffer, long rows) override;
    RWErr rdr_rewind() override;
    RWErr rdr_close() override;

    // CWriter. A header of another size or depth gives the image new pixels.
    RWErr wtr_open() override;
    RWErr wtr_write_header(const TarnBmpHeader* header) override;
    RWErr wtr_write_palette(const TarnRgbQuad* palette, long count) override;
    RWErr wtr_write(const void* buffer, long rows) override;
    RWErr wtr_close() override;
    void wtr_abort(RWErr reason) override;

    // Frees the pixels; the image is empty.
    virtual void Empty();

private:
    bool Allocate(int width, int height, int bitsPerPixel);
    bool TakeDib(const std::byte* data, std::size_t size);

    TarnBmpHeader header_;
    std::vector<TarnRgbQuad> palette_;
    unsigned char* bits_ = nullptr;
    std::unique_ptr<unsigned char[]> ownBits_;
    std::unique_ptr<std::byte[]> packed_;
    bool readOnly_ = false;
    long readRow_ = 0;
    long writeRow_ = 0;
    bool reading_ = false;
    bool writing_ = false;
};

// The library's fixed palette for displays of 256 colours or fewer: the
// 6 x 6 x 6 colour cube (entry 36 r + 6 g + b, levels 0, 51, ..., 255)
// followed by 40 greys between the cube's levels.
bool getTarnFixedPalette(QList<QRgb>* palette);
std::span<const TarnRgbQuad, 256> TarnFixedPalette();

// Scales the source's image into the target, created 24-bit at width x
// height: each target pixel is the exact area average of the source pixels
// it covers (integer arithmetic), so shrinking and enlarging both keep flat
// colours exact.
RWErr Resize(CReader* source, CWriter* target, long width, long height, CProgress* progress = nullptr);

// Converts a 24-bit image to an 8-bit one of the same size on the fixed
// palette. With `dither` nonzero colours between the cube's levels are
// spread by a 4 x 4 ordered dither; greys always take the nearest grey.
RWErr Direct24to8(CReader* source, CWriter* target, CProgress* progress, int dither);
