/*
 * Sizes each strip from the running total of rows: at scale 1.5, one-row strips come out
 * alternately 1 and 2 pixels high.
 */
#include "StripPlacement.h"

int StripPlacement::NextHeight(int rows)
{
    int height = static_cast<int>(scale_ * rows);
    linesPrinted_ += rows;
    const double behind = linesPrinted_ * scale_ - ((runningY_ - yOrigin_) + height);
    if (behind >= 1.0) height = static_cast<int>(linesPrinted_ * scale_ - (runningY_ - yOrigin_));
    return height;
}
