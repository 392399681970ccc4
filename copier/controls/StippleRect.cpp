#include "StippleRect.h"

#include <QWidget>
#include <stdexcept>

#include "CResourceDib.h"

void StippleRect(QPainter& painter, const QRect& rect, int originX, int originY)
{
    QImage pattern;
    try {
        pattern = CResourceDib(262).Image();
    } catch (const std::exception&) {
        return; // nothing is drawn without the pattern
    }
    // White squares of the pattern paint black; black squares leave the pixel.
    QImage tile(pattern.size(), QImage::Format_ARGB32);
    for (int y = 0; y < pattern.height(); ++y)
        for (int x = 0; x < pattern.width(); ++x)
            tile.setPixel(x, y, qGray(pattern.pixel(x, y)) >= 128 ? qRgba(0, 0, 0, 255) : qRgba(0, 0, 0, 0));
    painter.save();
    painter.setBrushOrigin(originX, originY);
    painter.fillRect(rect, QBrush(tile));
    painter.restore();
}

QPoint StippleOrigin(const QWidget& widget)
{
    const QPoint onScreen = widget.mapToGlobal(QPoint(0, 0));
    return { onScreen.x() % 2, onScreen.y() % 2 };
}
