#pragma once

#include "imaging/Geometry.h"
#include "imaging/Raster.h"
#include "imaging/RgbPixel.h"

inline namespace COPIVA_PIXEL_NS {

// The strip buffer that a scanner fills and the sinks read. Raster rows
// 0 .. LineCount() - 1 hold image lines FirstLine() onward; rows beyond hold
// whatever an earlier strip left there. Owned by the scanner that fills it.
class ScanStrip {
public:
    ScanStrip(int lines, int width, const IntPair& resolution)
        : raster_(lines, width, RgbPixel(0, 0, 0)), resolution_(resolution)
    {
    }

    ScanStrip(const ScanStrip&) = delete;
    ScanStrip& operator=(const ScanStrip&) = delete;

    int FirstLine() const { return firstLine_; }
    int EndLine() const { return endLine_; }
    int LineCount() const { return endLine_ - firstLine_; }
    IntRect GetArea() const { return area_; }
    IntPair GetResolution() const { return resolution_; }

    int GetWidth() const { return static_cast<int>(raster_.Width()); }
    int GetRowCapacity() const { return static_cast<int>(raster_.Rows()); }
    std::uint32_t Stride() const { return raster_.Stride(); }
    RgbPixel* RowPtr(int row) const { return raster_.RowPtr(static_cast<std::size_t>(row)); }
    Raster<RgbPixel>& GetRaster() { return raster_; }
    const Raster<RgbPixel>& GetRaster() const { return raster_; }

    // Written by the owning scanner (and by tests that play one).
    void SetFirstLine(int line) { firstLine_ = line; }
    void SetEndLine(int line) { endLine_ = line; }
    void SetArea(const IntRect& area) { area_ = area; }

private:
    Raster<RgbPixel> raster_;
    std::int32_t firstLine_ = 0;
    std::int32_t endLine_ = 0;
    IntRect area_;
    IntPair resolution_;
};

}

// The driver scanner's buffer of grey lines; every byte starts as 0.
class GreyLineBuffer : public Raster<unsigned char> {
public:
    GreyLineBuffer(int lines, int width) : Raster<unsigned char>(lines, width, 0) { }
};
