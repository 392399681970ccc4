/*
 * Streams a scan out as two headers followed by its rows, with rowsWritten_ as the next image line
 * expected. Begin writes the headers and starts the count, Write appends the rows that continue
 * the image, and End goes back to correct the headers when rows are lacking, which needs a stream
 * that can seek.
 */
#include "BmpStreamSink.h"

#include "BmpHeaders.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <vector>

inline namespace COPIVA_PIXEL_NS {

BmpStreamSink::BmpStreamSink(std::ostream* out) : out_(out) { }

bool BmpStreamSink::Begin(ScanStrip* strip)
{
    const IntRect area = strip->GetArea();
    const IntPair resolution = strip->GetResolution();
    WriteHeader(area.Width(), area.Height(), resolution.Second(), resolution.First());
    return true;
}

void BmpStreamSink::WriteHeader(int width, int height, int horizontalDpi, int verticalDpi)
{
    // Negative sizes become 0 for the row arithmetic, and Write then drops the rows it is given.
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    horizontalDpi_ = horizontalDpi;
    verticalDpi_ = verticalDpi;
    rowsWritten_ = 0;

    BmpInfoHeader info;
    info.biWidth = width;
    info.biHeight = height;
    info.biXPelsPerMeter = PelsPerMetre(horizontalDpi);
    info.biYPelsPerMeter = PelsPerMetre(verticalDpi);
    BmpFileHeader file;
    // For 101 x 50 pixels a row is 303 bytes, rounded up to 304, and the file 304 x 50 + 54 =
    // 15254 bytes.
    file.fileSize = static_cast<std::uint32_t>(BmpStride(info) * height + BmpFileHeader::kSize + kBmpInfoHeaderSize);

    const auto fileBytes = Serialise(file);
    out_->write(reinterpret_cast<const char*>(fileBytes.data()), fileBytes.size());
    if (!*out_) return;
    const auto infoBytes = Serialise(info);
    out_->write(reinterpret_cast<const char*>(infoBytes.data()), infoBytes.size());
}

bool BmpStreamSink::Write(ScanStrip* strip)
{
    const std::size_t stride = static_cast<std::size_t>((std::int64_t(width_) * 3 + 3) & ~std::int64_t(3));
    const int count = strip->LineCount();
    // The rows of this strip that continue the image: [skip, skip + rows).
    const int skip = rowsWritten_ - strip->FirstLine();
    if (skip < 0 || skip >= count || stride == 0) return true;
    const int rows = std::min(count - skip, height_ - rowsWritten_);
    if (rows <= 0) return true;

    if (strip->Stride() == stride) {
        out_->write(reinterpret_cast<const char*>(strip->RowPtr(skip)), static_cast<std::streamsize>(stride * rows));
    } else {
        // A strip of another width: each row cut or padded to the header's.
        std::vector<char> row(stride, 0);
        // The rest of the row keeps the zeros the buffer was made with, because the same number of
        // bytes is copied for each row.
        const std::size_t bytes = std::min<std::size_t>(stride, std::size_t(strip->GetWidth()) * 3);
        for (int i = 0; i < rows; ++i) {
            std::memcpy(row.data(), strip->RowPtr(skip + i), bytes);
            out_->write(row.data(), static_cast<std::streamsize>(stride));
        }
    }
    rowsWritten_ += rows;
    return true;
}

void BmpStreamSink::End(ScanStrip*)
{
    if (rowsWritten_ >= height_ || !*out_) return;
    // WriteHeader sets the count back to 0, so it is kept here and restored afterwards.
    const int rows = rowsWritten_;
    out_->seekp(0);
    WriteHeader(width_, rows, horizontalDpi_, verticalDpi_);
    rowsWritten_ = rows;
    out_->seekp(0, std::ios::end);
}

}
