/*
 * Carries a change to the crop, the image rectangle or the zoom over to the other two. SetPageRect
 * and SetImageRect store their rectangle, read back what was kept and pass both rectangles to
 * SetZoomFitting, which picks a percent. SetZoom then recomputes the image's size from the crop
 * and writes the results back, shrinking the crop when the print would exceed the printer's
 * maximum.
 */
#include "CopyLayout.h"

#include "imaging/PrinterDevice.h"
#include "imaging/ScanArea.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// The percent that prints `cropped` inches as `printed` inches, truncated
// after adding a half; none for an empty crop side, which has no zoom.
std::optional<unsigned> ZoomFor(double printed, double cropped)
{
    // Written as a negation so that a NaN crop side is refused too. For 4 inches printed from 3,
    // 133.83 is truncated to 133.
    if (!(cropped > 0.0) || !std::isfinite(printed)) return std::nullopt;
    const double zoom = std::clamp(printed / cropped * 100.0 + 0.5, 0.0, 1e6);
    return static_cast<unsigned>(zoom);
}

}

CopyLayout::CopyLayout(CScanArea* scanArea, PrinterDevice* printer) : scanArea_(scanArea), printer_(printer)
{
    DoubleRect crop;
    DoubleRect image;
    scanArea_->GetCropRect(crop);
    printer_->GetImageRect(image);
    const double zoom = scanArea_->GetZoom() / 100.0;
    image.SetWidth(crop.Width() * zoom);
    image.SetHeight(crop.Height() * zoom);
    printer_->SetImageRect(image);
}

void CopyLayout::SetZoom(unsigned percent)
{
    // A fitted zoom passes through this limit as well: 400 becomes 200, and the image then ends up
    // smaller than the rectangle asked for.
    const unsigned zoom = std::clamp(percent, 50u, 200u);
    DoubleRect crop;
    DoubleRect image;
    scanArea_->GetCropRect(crop);
    printer_->GetImageRect(image);
    image.SetWidth(crop.Width() * zoom / 100.0);
    image.SetHeight(crop.Height() * zoom / 100.0);

    const double maxWidth = printer_->GetMaxImageWidth();
    const double maxHeight = printer_->GetMaxImageHeight();
    const bool tooWide = image.Width() > maxWidth;
    const bool tooHigh = image.Height() > maxHeight;
    if (tooWide || tooHigh) {
        // The zoom stays; the part of the bed copied shrinks to what fits.
        if (tooWide) {
            // The crop must be scaled first, while the image still has its unlimited width. An 8
            // inch crop at 200 percent wants 16; with a maximum of 8 it becomes 4 inches wide.
            crop.SetWidth(crop.Width() * maxWidth / image.Width());
            image.SetWidth(maxWidth);
        }
        if (tooHigh) {
            crop.SetHeight(crop.Height() * maxHeight / image.Height());
            image.SetHeight(maxHeight);
        }
        scanArea_->SetCropRect(crop);
    }
    scanArea_->SetZoom(zoom);
    printer_->SetImageRect(image);
}

void CopyLayout::SetPageRect(DoubleRect page)
{
    printer_->SetImageRect(page);
    printer_->GetImageRect(page);
    DoubleRect crop;
    scanArea_->GetCropRect(crop);
    SetZoomFitting(crop, page);
}

void CopyLayout::SetImageRect(DoubleRect crop)
{
    scanArea_->SetCropRect(crop);
    scanArea_->GetCropRect(crop);
    DoubleRect image;
    printer_->GetImageRect(image);
    SetZoomFitting(crop, image);
}

void CopyLayout::SetZoomFitting(const DoubleRect& crop, const DoubleRect& image)
{
    const std::optional<unsigned> byWidth = ZoomFor(image.Width(), crop.Width());
    const std::optional<unsigned> byHeight = ZoomFor(image.Height(), crop.Height());
    // A crop with no width or height keeps the zoom it had.
    if (!byWidth || !byHeight) return;
    // The smaller zoom keeps both sides inside the image: a 4 x 4 crop for 8 x 6 gives 200 and
    // 150, so it prints 6 x 6.
    SetZoom(std::min(*byWidth, *byHeight));
}
