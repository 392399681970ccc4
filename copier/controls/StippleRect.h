#pragma once
// Greys a rectangle out with the one-pixel checkerboard of bitmap 262: the
// pixels under the pattern's white squares become black, the others keep
// their colour. The origin lines the pattern up with its neighbours.
#include <QPainter>
#include <QRect>

void StippleRect(QPainter& painter, const QRect& rect, int originX, int originY);
// The origin a control passes so that its stipple lines up with its parent's:
// its position on the screen, each coordinate modulo 2 (sign kept).
QPoint StippleOrigin(const class QWidget& widget);
