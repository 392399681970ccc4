#pragma once

#include "platform/DeviceContext.h"

#include <QImage>

namespace platform {

// The source rectangle of a 24-bit DIB as an RGB image, top row first.
// A null image when the header or the rectangle does not describe rows
// held in `bits`.
QImage DibRowsToImage(const void* bits, const BitmapInfoHeader& header, int xSrc, int ySrc, int srcWidth,
                      int srcHeight);

}
