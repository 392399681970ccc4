/*
 * Measures the patches of a scanned chart page while its lines arrive in strips. Begin resets the
 * state, then Write takes each line through three stages: looking for the chart's corner, starting
 * the row count, and sampling the rows. Patch positions are computed from that corner and the
 * resolution, not looked for one by one. Sums build up over the lines of a row until FinishRow
 * stores their means in the cube.
 */
#include "PatchSink.h"

#include "MeasuredCube.h"

#include <algorithm>
#include <cstdint>

inline namespace COPIVA_PIXEL_NS {

namespace {

bool IsDark(const RgbPixel& pixel) { return pixel.Red() < 204 || pixel.Green() < 204 || pixel.Blue() < 204; }

// Adding 0.5 rounds correctly because the sums are not negative; callers make sure that count is
// above zero.
int RoundedMean(int sum, int count) { return static_cast<int>(static_cast<double>(sum) / count + 0.5); }

}

void PatchSink::ResetSums()
{
    for (auto& column : sums_) column[0] = column[1] = column[2] = 0;
    for (int& lines : columnLines_) lines = 0;
    linesSampled_ = 0;
}

bool PatchSink::Begin(ScanStrip* strip)
{
    ResetSums();
    width_ = strip->GetArea().Width();
    // Horizontal positions use the pair's second value, vertical its first.
    resH_ = strip->GetResolution().Second();
    resV_ = strip->GetResolution().First();
    // One missing resolution replaces both, so the two directions stay consistent.
    if (resH_ == 0 || resV_ == 0) resH_ = resV_ = 120;
    edgeLines_ = 0;
    originFound_ = 0;
    // A negative row means that sampling has not started; Write sets it to 0 on the first line
    // after the origin is found.
    row_ = -10;
    return true;
}

int PatchSink::BandStart(int row) const { return static_cast<int>((row * 0.43 + 0.15) * resV_ + 0.5) + originLine_; }

int PatchSink::BandEnd(int row) const { return static_cast<int>((row * 0.43 + 0.23) * resV_ + 0.5) + originLine_; }

void PatchSink::SearchOrigin(const RgbPixel* line, int pixels, int y)
{
    const int edge = static_cast<int>(0.1 * resH_);
    std::int16_t run = 0;
    // Only the first inch of a line is searched for the chart's left edge.
    const int end = std::min(resH_, pixels);
    for (int x = 0; x < end; ++x) {
        run = IsDark(line[x]) ? static_cast<std::int16_t>(run + 1) : std::int16_t(0);
        // A dark run must be longer than 0.1 inch, so specks and thin lines do not count. At 120
        // dpi the 13th dark pixel meets this, and x - 12 is where the run began.
        if (run > 0.1 * resH_) {
            if (edgeLines_ < 1) {
                originLine_ = y;
                originPixel_ = x - edge;
                edgeLines_ = 1;
            } else {
                // The leftmost start wins, while the origin line stays the first one found. More
                // than 0.1 inch of such lines confirms the corner.
                originPixel_ = std::min(originPixel_, x - edge);
                ++edgeLines_;
                if (edgeLines_ > 0.1 * resV_) originFound_ = 1;
            }
            return;
        }
    }
}

void PatchSink::SampleLine(const RgbPixel* line, int pixels)
{
    ++linesSampled_;
    int lineSums[kColumns][3] {};
    int column = 0;
    int n = 0;
    const int end = std::min(width_, pixels);
    int x = static_cast<int>(0.15 * resH_) + originPixel_;
    while (x < end && column < kColumns) {
        if (x < static_cast<int>((column * 0.43 + 0.23) * resH_ + 0.5) + originPixel_) {
            // The origin can lie so near the left edge that a computed position is negative; such
            // pixels are skipped.
            if (x >= 0) {
                ++n;
                lineSums[column][0] += line[x].Red();
                lineSums[column][1] += line[x].Green();
                lineSums[column][2] += line[x].Blue();
            }
        } else {
            if (n > 0) {
                for (int c = 0; c < 3; ++c) sums_[column][c] += RoundedMean(lineSums[column][c], n);
                ++columnLines_[column];
            }
            n = 0;
            ++column;
            // Jumps over the gap to the next column's centre; the 1 taken off is given back by the
            // ++x below.
            x = static_cast<int>((column * 0.43 + 0.15) * resH_ + 0.5) + originPixel_ - 1;
        }
        ++x;
    }
}

void PatchSink::FinishRow()
{
    for (int c = 0; c < kColumns; ++c) {
        const int lines = columnLines_[c];
        // A column without lines gets no entry and so stays unmeasured, which ScanPage reports as
        // incomplete.
        if (lines < 1) continue;
        cube_->SetEntry(page_, c, row_, RoundedMean(sums_[c][0], lines), RoundedMean(sums_[c][1], lines),
                        RoundedMean(sums_[c][2], lines));
    }
    ++row_;
    ResetSums();
}

bool PatchSink::Write(ScanStrip* strip)
{
    const int pixels = strip->GetWidth();
    const int lines = std::min(strip->LineCount(), strip->GetRowCapacity());
    for (int l = 0; l < lines; ++l) {
        const int y = strip->FirstLine() + l;
        if (row_ >= kRows) return true;
        const RgbPixel* line = strip->RowPtr(l);
        if (!originFound_) {
            SearchOrigin(line, pixels, y);
            continue;
        }
        if (row_ < 0) {
            // The first line after the origin only starts the count.
            row_ = 0;
            ResetSums();
            continue;
        }
        // Rows advance with their bands, measured or not, so one bad row
        // cannot shift the rest of the page.
        while (row_ < kRows && y >= BandEnd(row_)) FinishRow();
        if (row_ >= kRows) return true;
        if (y >= BandStart(row_)) SampleLine(line, pixels);
    }
    return true;
}

}
