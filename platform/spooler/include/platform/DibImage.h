#pragma once

#include "platform/DeviceContext.h"

#include <QImage>

namespace platform {

// The source rectangle of a 24-bit DIB as an RGB image, top row first.
// A null image when the header or the rectangle does not describe rows
// held in `bits`.
QImage DibRowsToImage(const void* bits, const BitmapInfoHeader& header, int xSrc, int ySrc, int srcWidth,
                      int srcHeight);

// The source as it is drawn into a destWidth x destHeight rectangle in a
// stretch mode: HALFTONE averages the source's pixels over each destination
// pixel when it shrinks (so text and screened originals do not alias); other
// modes, and enlargements, leave the source to the page's own scaling.
QImage StretchSource(const QImage& source, int destWidth, int destHeight, int stretchMode);

}
