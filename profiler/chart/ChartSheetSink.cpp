#include "ChartSheetSink.h"

inline namespace COPIVA_PIXEL_NS {

namespace {

// The label's red (255, 32, 32) as printers and scanners render thin strokes:
// red well above green and blue even where a dark scanner whose colours
// overlap sees it.
bool IsLabelRed(const RgbPixel& p)
{
    const int r = p.Red(), g = p.Green(), b = p.Blue();
    return r > 120 && r - g > 40 && r - b > 40;
}

int Lightness(const RgbPixel& p) { return p.Red() + p.Green() + p.Blue(); }

// A stroke of the label is thin: a little way to either side the paper
// shows. Inside a patch, however red, the same colour goes on; so no patch of
// either page counts, whatever the printer makes of it.
constexpr double kStrokeReach = 0.03; // inches to either side
constexpr int kPaperLighter = 60;     // levels, summed over the three channels

// Far more of the label's red in one band than in the other says where it is.
constexpr int kLeastLabelPixels = 40;
constexpr int kClearlyMore = 4;

}

bool ChartSheetSink::Begin(ScanStrip* strip)
{
    height_ = strip->GetArea().Height();
    // Horizontal positions use the pair's second value, vertical its first.
    resH_ = strip->GetResolution().Second() > 0 ? strip->GetResolution().Second() : 120;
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
    const int reach = std::max(2, static_cast<int>(kStrokeReach * resH_ + 0.5));
    for (int l = 0; l < lines; ++l) {
        const int y = strip->FirstLine() + l;
        int* count = y < startBand ? &redAtStart_ : y >= endBand ? &redAtEnd_ : nullptr;
        if (!count) continue;
        const RgbPixel* line = strip->RowPtr(l);
        for (int x = reach; x + reach < pixels; ++x) {
            if (!IsLabelRed(line[x])) continue;
            const int lighter = Lightness(line[x]) + kPaperLighter;
            if (Lightness(line[x - reach]) >= lighter && Lightness(line[x + reach]) >= lighter) ++*count;
        }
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
