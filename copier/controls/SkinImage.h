#pragma once
// Drawing a skin picture through its monochrome mask (black = the shape), and
// the mask as a widget region for hit-testing and transparency.
#include <QImage>
#include <QPainter>
#include <QRegion>

// The picture where the mask is black; outside it, what lies beneath shows,
// brightened by any non-black picture pixel (the AND-then-OR copy).
QImage ComposeMasked(const QImage& image, const QImage& mask);
void DrawMasked(QPainter& painter, QPoint at, const QImage& image, const QImage& mask);
QRegion RegionFromMask(const QImage& mask);
// Black (0) pixel of a mask at (x, y); false outside it.
bool MaskPixelIsBlack(const QImage& mask, int x, int y);
// Loads a bitmap resource, answering a null image when it does not exist.
QImage LoadSkinBitmap(unsigned id);
