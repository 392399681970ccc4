#pragma once

#include "imaging/ScanSink.h"

class MeasuredCube;

inline namespace COPIVA_PIXEL_NS {

// Turns one scanned chart page into measurements: finds the chart's top left
// corner, then averages the centre square of every patch row by row into the
// measured cube. Always answers true, so the scan runs to its end.
class PatchSink : public virtual ScanSink {
public:
    static constexpr int kColumns = 17;
    static constexpr int kRows = 22;

    explicit PatchSink(MeasuredCube* cube) : cube_(cube) { }

    void SetPage(int page) { page_ = page; }

    bool Begin(ScanStrip* strip) override;
    bool Write(ScanStrip* strip) override;

    bool OriginFound() const { return originFound_ != 0; }
    int OriginLine() const { return originLine_; }
    int OriginPixel() const { return originPixel_; }
    int Row() const { return row_; }

private:
    void SearchOrigin(const RgbPixel* line, int pixels, int y);
    void SampleLine(const RgbPixel* line, int pixels);
    void FinishRow();
    void ResetSums();
    int BandStart(int row) const;
    int BandEnd(int row) const;

    int width_ = 0;
    int sums_[kColumns][3] {};
    // Lines in which each column was closed, so a column cut off on some
    // lines is averaged over the lines that measured it.
    int columnLines_[kColumns] {};
    int linesSampled_ = 0;
    int row_ = 0;
    int originLine_ = 0;
    int originPixel_ = 0;
    int edgeLines_ = 0;
    int originFound_ = 0;
    int resH_ = 120;
    int resV_ = 120;
    MeasuredCube* cube_;
    int page_ = 0;
};

}
