#pragma once
// Keeps the copied part of the bed (the scan area's crop rectangle), where it
// lands on the page (the printer's image rectangle) and the zoom between them
// consistent. All state lives in the scan area and the printer, so short-lived
// layouts over the same two agree with the view's.
#include "imaging/Geometry.h"

class CScanArea;
class PrinterDevice;

class CopyLayout {
public:
    CopyLayout(CScanArea* scanArea, PrinterDevice* printer);

    void SetZoom(unsigned percent);
    void SetPageRect(DoubleRect page);
    void SetImageRect(DoubleRect crop);

private:
    // The smaller of the zooms that print the crop's width and height as the
    // image's.
    void SetZoomFitting(const DoubleRect& crop, const DoubleRect& image);

    CScanArea* scanArea_;
    PrinterDevice* printer_;
};
