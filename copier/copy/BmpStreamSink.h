#pragma once

#include "imaging/ScanSink.h"

#include <iosfwd>

inline namespace COPIVA_PIXEL_NS {

// Writes the scan as a 24-bit Windows bitmap to a stream: the two headers,
// then the rows in the order of the scan, top row first although the height
// is positive (the copy cache's layout, which its reader relies on).
// Writing never stops the scan: both answers are true whatever the stream's
// state, and a failed write stays in the stream's state for the owner to see.
class BmpStreamSink : public virtual ScanSink {
public:
    explicit BmpStreamSink(std::ostream* out);

    bool Begin(ScanStrip* strip) override;
    // Only the next image line in order is written, so every row lands at
    // its own place in the file; rows outside the image announced by Begin
    // (or repeated) are dropped.
    bool Write(ScanStrip* strip) override;
    // An image that ended short: the headers are written again for the rows
    // that came, so that the file is a whole bitmap of the shorter image.
    void End(ScanStrip* strip) override;

    // Resolutions in dots per inch. The info header follows only when the
    // stream is still good after the file header.
    virtual void WriteHeader(int width, int height, int horizontalDpi, int verticalDpi);

    int RowsWritten() const { return rowsWritten_; }

private:
    std::ostream* out_;
    int width_ = 0;
    int horizontalDpi_ = 0;
    int verticalDpi_ = 0;
    int height_ = 0;
    int rowsWritten_ = 0;
};

}
