#include "imaging/ImageFit.h"

#include <algorithm>

DoubleRect FitImageRect(const DoubleRect& rect, double maxWidth, double maxHeight)
{
    double width = std::max(rect.Width(), 0.0);
    double height = std::max(rect.Height(), 0.0);
    // One factor for both sides keeps the proportions without a division by
    // a side that may be 0.
    double factor = 1.0;
    if (width > maxWidth && width > 0.0) factor = std::min(factor, maxWidth / width);
    if (height > maxHeight && height > 0.0) factor = std::min(factor, maxHeight / height);
    width *= factor;
    height *= factor;

    DoubleRect fitted;
    fitted.left = std::max(std::min(rect.left, maxWidth - width), 0.0);
    fitted.top = std::max(std::min(rect.top, maxHeight - height), 0.0);
    fitted.SetWidth(width);
    fitted.SetHeight(height);
    return fitted;
}
