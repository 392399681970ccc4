#pragma once

#include <cstdint>

// The imaging library's streaming protocol: a reader hands out an image as a
// header, a palette (8-bit images only) and then its rows; a writer takes
// them in the same order. Rows are in storage order (bottom row first), each
// padded to a multiple of 4 bytes. Resize, Direct24to8 and
// CTarnDib::saveToWriter are built on it.

enum class RWErr {
    Ok = 0,
    NoMemory,  // an image or a work buffer could not be had
    BadHeader, // a size or depth the other side cannot take
    EndOfData, // more rows asked for or given than the image has
    NotOpen,   // an operation before open or after close
    Aborted,   // the writer was told to give up
};

// The image's description between reader and writer.
struct TarnBmpHeader {
    std::int32_t width = 0;
    std::int32_t height = 0;        // positive: rows stored bottom-up
    std::int32_t bitsPerPixel = 24; // 24 (blue, green, red) or 8 (palette index)
    std::int32_t xDpi = 0;
    std::int32_t yDpi = 0;
    std::int32_t colours = 0; // palette entries; 256 for 8 bits, 0 for 24

    // Bytes per stored row: width x bytes per pixel, rounded up to 4.
    std::int64_t Stride() const { return (std::int64_t(width) * (bitsPerPixel / 8) + 3) & ~std::int64_t(3); }
};

// One palette entry as it is stored: blue, green, red, reserved.
struct TarnRgbQuad {
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;
    std::uint8_t reserved = 0;

    friend bool operator==(const TarnRgbQuad&, const TarnRgbQuad&) = default;
};
static_assert(sizeof(TarnRgbQuad) == 4);

// Optional progress receiver of the long operations (rows done of total).
class CProgress {
public:
    virtual ~CProgress() = default;
    virtual void Progress(long done, long total) = 0;
};

class CReader {
public:
    virtual ~CReader() = default;
    virtual RWErr rdr_open() = 0;
    virtual RWErr rdr_read_header(TarnBmpHeader* header) = 0;
    // header.colours entries.
    virtual RWErr rdr_read_palette(TarnRgbQuad* palette) = 0;
    // Exactly `rows` rows of Stride() bytes from the current row on.
    virtual RWErr rdr_read(void* buffer, long rows) = 0;
    virtual RWErr rdr_rewind() = 0;
    virtual RWErr rdr_close() = 0;
};

class CWriter {
public:
    virtual ~CWriter() = default;
    virtual RWErr wtr_open() = 0;
    virtual RWErr wtr_write_header(const TarnBmpHeader* header) = 0;
    virtual RWErr wtr_write_palette(const TarnRgbQuad* palette, long count) = 0;
    virtual RWErr wtr_write(const void* buffer, long rows) = 0;
    virtual RWErr wtr_close() = 0;
    // The image being written is given up.
    virtual void wtr_abort(RWErr reason) = 0;
};
