/*
 * Moves a value by one and stops it at the limit it is moving towards.
 */
#include "AdjustmentSteps.h"

#include "imaging/CopySettings.h"

#include <algorithm>

int ColorRowStepUp(int value) { return value + 1 < kAdjustmentMax ? value + 1 : kAdjustmentMax; }

int ColorRowStepDown(int value) { return value - 1 >= kAdjustmentMin + 1 ? value - 1 : kAdjustmentMin; }

unsigned ZoomStepUp(unsigned zoom) { return std::min(zoom + 1, static_cast<unsigned>(kZoomMax)); }

unsigned ZoomStepDown(unsigned zoom)
{
    // Comparing before subtracting keeps a zoom of 0 from wrapping around.
    return zoom <= static_cast<unsigned>(kZoomMin) + 1 ? static_cast<unsigned>(kZoomMin) : zoom - 1;
}
