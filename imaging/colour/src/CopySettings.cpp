#include "imaging/CopySettings.h"

#include <atomic>
#include <algorithm>

namespace {

// Set on the GUI thread, read by the copy's worker.
std::atomic<CopySettings*> theCopySettings { nullptr };

void ClampField(std::int16_t& field, int low, int high)
{
    field = static_cast<std::int16_t>(std::clamp<int>(field, low, high));
}

} // namespace

void CopySettings::Reset()
{
    Brightness = 0;
    Saturation = 0;
    WhitePoint = 255;
    BlackPoint = 0;
    Contrast = 0;
    Cyan = 0;
    Magenta = 0;
    Yellow = 0;
    Black = 0;
    TextMode = 0;
    Zoom = 100;
    CopyNumber = 1;
}

void CopySettings::ClampLoadedValues()
{
    // Black has no control; it takes the range of the colour rows it sits
    // beside in the grey balance.
    for (std::int16_t* field : { &Brightness, &Saturation, &Contrast, &Cyan, &Magenta, &Yellow, &Black })
        ClampField(*field, kAdjustmentMin, kAdjustmentMax);
    ClampField(Zoom, kZoomMin, kZoomMax);
    ClampField(CopyNumber, kCopyNumberMin, kCopyNumberMax);
}

CopySettings* GetCopySettings() { return theCopySettings.load(); }

void SetCopySettings(CopySettings* settings) { theCopySettings.store(settings); }
