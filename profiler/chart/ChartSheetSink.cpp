#include "ChartSheetSink.h"

inline namespace COPIVA_PIXEL_NS {

namespace {

// The label's red (255, 32, 32) as printers and scanners render thin strokes;
// no patch near the top or the bottom of either page is that red.
bool IsLabelRed(const RgbPixel& p)
{
    const int r = p.Red(), g = p.Green(), b = p.Blue();
    return r > 150 && g < 130 && b < 130 && r - g > 70 && r - b > 70;
}

// Far more of the label's red in one band than in the other says where it is.
constexpr int kLeastLabelPixels = 40;
constexpr int kClearlyMore = 4;

}

bool ChartSheetSink::Begin(ScanStrip* strip)
{
    height_ = strip->GetArea().Height();
    resV_ = strip->GetResolution().First() > 0 ? strip->GetResolution().First() : 120;
    redAtStart_ = redAtEnd_ = 0;
    return PatchSink::Begin(strip);
}

bool ChartSheetSink::Write(ScanStrip* strip)
{
    const int pixels = strip->GetWidth();
    const int lines = std::min(strip->LineCount(), strip->GetRowCapacity());
    const int startBand = resV_ * 3 / 2;
    const int endBand = height_ - resV_ * 3 / 2;
    for (int l = 0; l < lines; ++l) {
        const int y = strip->FirstLine() + l;
        int* count = y < startBand ? &redAtStart_ : y >= endBand ? &redAtEnd_ : nullptr;
        if (!count) continue;
        const RgbPixel* line = strip->RowPtr(l);
        for (int x = 0; x < pixels; ++x) *count += IsLabelRed(line[x]) ? 1 : 0;
    }
    return PatchSink::Write(strip);
}

LabelPlace ChartSheetSink::Label() const
{
    if (redAtEnd_ >= kLeastLabelPixels && redAtEnd_ >= kClearlyMore * redAtStart_) return LabelPlace::AtEnd;
    if (redAtStart_ >= kLeastLabelPixels && redAtStart_ >= kClearlyMore * redAtEnd_) return LabelPlace::AtStart;
    return LabelPlace::Unseen;
}

}
