#pragma once

#include "PatchSink.h"

inline namespace COPIVA_PIXEL_NS {

// Where a scanned sheet shows the chart's red label line: printed below the
// patches, it lies at the end of the scan of a page laid right and at its
// start when the page is turned round.
enum class LabelPlace { Unseen, AtEnd, AtStart };

// The patch sink that also looks for the label: it counts the pixels of the
// label's red strokes in the first and in the last inch and a half of the
// scan.
class ChartSheetSink : public PatchSink {
public:
    using PatchSink::PatchSink;

    bool Begin(ScanStrip* strip) override;
    bool Write(ScanStrip* strip) override;

    LabelPlace Label() const;
    int RedAtStart() const { return redAtStart_; }
    int RedAtEnd() const { return redAtEnd_; }

private:
    int height_ = 0;
    int resH_ = 120;
    int resV_ = 120;
    int redAtStart_ = 0;
    int redAtEnd_ = 0;
};

}
