#pragma once

#include "imaging/Geometry.h"

// The largest part of `rect` that fits a page area of maxWidth x maxHeight
// starting at (0, 0): scaled down by one factor (so its proportions stay),
// then moved inside the area.
DoubleRect FitImageRect(const DoubleRect& rect, double maxWidth, double maxHeight);
