/*
 * Scales an image by area averaging and writes it as 24-bit colour whatever the source depth.
 * Spans works out, once per axis, which source pixels each target pixel covers and by how much.
 * Resize then weights each source row by the column spans, adds up these row sums by the row
 * spans, and divides by the total weight. Source rows are read in order, and Resize itself holds a
 * single one at a time.
 */
#include "platform/TarnDib.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

namespace {

// How much of every source pixel falls into one target pixel, along one
// axis. Positions are in units of 1 / (source x target) of the axis, so every
// overlap is an exact integer and one target pixel's overlaps add up to the
// source length.
struct Span {
    long first = 0;                  // first source pixel
    std::vector<std::int64_t> parts; // overlap of source pixels first, first + 1, ...
};

// For 4 pixels shrunk to 3, a source pixel is 3 units long and a target pixel 4. The spans are
// first 0 with parts 3, 1; first 1 with parts 2, 2; first 2 with parts 1, 3.
std::vector<Span> Spans(long sourceLength, long targetLength)
{
    std::vector<Span> spans(static_cast<std::size_t>(targetLength));
    for (long t = 0; t < targetLength; ++t) {
        const std::int64_t begin = std::int64_t(t) * sourceLength;
        const std::int64_t end = begin + sourceLength;
        Span& span = spans[static_cast<std::size_t>(t)];
        span.first = static_cast<long>(begin / targetLength);
        for (long s = span.first; s < sourceLength && std::int64_t(s) * targetLength < end; ++s) {
            const std::int64_t from = std::max(begin, std::int64_t(s) * targetLength);
            const std::int64_t to = std::min(end, std::int64_t(s + 1) * targetLength);
            span.parts.push_back(to - from);
        }
    }
    return spans;
}

}

RWErr Resize(CReader* source, CWriter* target, long width, long height, CProgress* progress)
{
    RWErr result = source->rdr_open();
    TarnBmpHeader in;
    if (result == RWErr::Ok) result = source->rdr_read_header(&in);
    std::array<TarnRgbQuad, 256> palette {};
    if (result == RWErr::Ok && in.bitsPerPixel == 8)
        result = source->rdr_read_palette(palette.data());
    else if (result == RWErr::Ok && in.bitsPerPixel != 24)
        result = RWErr::BadHeader;
    // Must come before the divisions by in.width and in.height below and before Spans, which
    // divides by the target length.
    if (result == RWErr::Ok && (width <= 0 || height <= 0 || in.width <= 0 || in.height <= 0))
        result = RWErr::BadHeader;

    TarnBmpHeader out;
    out.width = static_cast<std::int32_t>(width);
    out.height = static_cast<std::int32_t>(height);
    out.bitsPerPixel = 24;
    out.colours = 0;
    if (result == RWErr::Ok) {
        // Scaled with the pixel count so the printed size stays about the same: 425 pixels at 300
        // dpi enlarged to 850 become 600 dpi.
        out.xDpi = static_cast<std::int32_t>(std::int64_t(in.xDpi) * width / in.width);
        out.yDpi = static_cast<std::int32_t>(std::int64_t(in.yDpi) * height / in.height);
        result = target->wtr_open();
    }
    if (result == RWErr::Ok) result = target->wtr_write_header(&out);

    std::vector<Span> columns, rows;
    std::vector<unsigned char> inRow, outRow;
    std::vector<std::int64_t> rowSums, sums;
    if (result == RWErr::Ok) {
        try {
            columns = Spans(in.width, width);
            rows = Spans(in.height, height);
            inRow.resize(static_cast<std::size_t>(in.Stride()));
            // The stride may exceed the 3 x width bytes the loop sets; resize zeroes the rest, so
            // padding is written as 0.
            outRow.resize(static_cast<std::size_t>(out.Stride()));
            rowSums.resize(std::size_t(width) * 3);
            sums.resize(std::size_t(width) * 3);
        } catch (const std::bad_alloc&) {
            result = RWErr::NoMemory;
        }
    }

    // The horizontal sums of the source row read last; rows are read once,
    // in order, and a row shared by two target rows is kept for the second.
    long rowRead = -1;
    // Expects wanted to stay or grow from call to call, as the reader is not rewound. The spans
    // ensure this: each starts at the last source pixel of the one before or at the next.
    auto readRow = [&](long wanted) {
        while (rowRead < wanted) {
            if (RWErr error = source->rdr_read(inRow.data(), 1); error != RWErr::Ok) return error;
            ++rowRead;
        }
        for (long x = 0; x < width; ++x) {
            const Span& span = columns[static_cast<std::size_t>(x)];
            std::int64_t blue = 0, green = 0, red = 0;
            for (std::size_t k = 0; k < span.parts.size(); ++k) {
                const long s = span.first + static_cast<long>(k);
                const std::int64_t part = span.parts[k];
                if (in.bitsPerPixel == 8) {
                    // Averages the colours behind the indices, as nearby indices need not be
                    // similar colours.
                    const TarnRgbQuad& c = palette[inRow[static_cast<std::size_t>(s)]];
                    blue += part * c.blue, green += part * c.green, red += part * c.red;
                } else {
                    const unsigned char* p = &inRow[static_cast<std::size_t>(s) * 3];
                    blue += part * p[0], green += part * p[1], red += part * p[2];
                }
            }
            rowSums[std::size_t(x) * 3] = blue;
            rowSums[std::size_t(x) * 3 + 1] = green;
            rowSums[std::size_t(x) * 3 + 2] = red;
        }
        return RWErr::Ok;
    };

    const std::int64_t area = std::int64_t(in.width) * in.height;
    long rowSummed = -1;
    for (long y = 0; result == RWErr::Ok && y < height; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        const Span& span = rows[static_cast<std::size_t>(y)];
        for (std::size_t k = 0; k < span.parts.size() && result == RWErr::Ok; ++k) {
            const long s = span.first + static_cast<long>(k);
            // For 3 rows shrunk to 2, source row 1 ends the first span and starts the second;
            // rowSums still holds it, so it is not summed again.
            if (s != rowSummed) {
                result = readRow(s);
                rowSummed = s;
            }
            for (std::size_t i = 0; i < sums.size(); ++i) sums[i] += span.parts[k] * rowSums[i];
        }
        if (result != RWErr::Ok) break;
        // The weights of one target pixel add up to area, so the quotient stays within 0 to 255,
        // and adding half of area rounds to nearest. A flat colour c gives exactly c.
        for (std::size_t i = 0; i < sums.size(); ++i)
            outRow[i] = static_cast<unsigned char>((sums[i] + area / 2) / area);
        result = target->wtr_write(outRow.data(), 1);
        if (progress) progress->Progress(y + 1, height);
    }
    source->rdr_close();
    if (result == RWErr::Ok) return target->wtr_close();
    target->wtr_abort(result);
    return result;
}
