#pragma once
// Shared colours and drawing helpers of the copier's skin. Every bitmap is
// drawn in 32-bit colour first and then stored at its own depth.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRect>
#include <QString>

namespace art {

// One calm panel: warm light greys, dark ink, a steel-blue accent.
inline const QColor kPanel { 0xc8, 0xcb, 0xc4 };
inline const QColor kPanelLight { 0xe8, 0xea, 0xe4 };
inline const QColor kPanelDark { 0x8e, 0x94, 0x8f };
inline const QColor kPanelDeep { 0x5c, 0x63, 0x60 };
inline const QColor kInk { 0x26, 0x2b, 0x2f };
inline const QColor kAccent { 0x2f, 0x6e, 0x86 };
inline const QColor kAccentLight { 0x6f, 0xa6, 0xba };
inline const QColor kGo { 0x3d, 0x8c, 0x50 };
inline const QColor kGoDark { 0x27, 0x62, 0x37 };
inline const QColor kWarn { 0xc2, 0x7a, 0x2e };
inline const QColor kWarnDark { 0x8c, 0x54, 0x1c };
inline const QColor kLcd { 0x0d, 0x12, 0x0f };
inline const QColor kLed { 0x7c, 0xf0, 0x9a };
inline const QColor kLedOff { 0x1c, 0x2c, 0x22 };

QFont LabelFont(int pixelSize, bool bold = false);

QImage NewCanvas(QSize size, QColor fill);
// 8 bits per pixel: an exact palette when the picture has at most 256
// colours, otherwise a dithered one.
QImage ToIndexed8(const QImage& picture);
// Monochrome: black (index 0) inside the shape, white (index 1) outside.
QImage MaskFromShape(QSize size, const QPainterPath& shape);
// Everything outside the mask's black pixels becomes black.
QImage BlackOutside(const QImage& picture, const QImage& mask);

void Bevel(QPainter& p, const QRect& r, bool raised, int width = 1);
void Groove(QPainter& p, const QRect& r);
void Label(QPainter& p, const QRect& r, const QString& text, int pixelSize, QColor colour = kInk, bool bold = false,
           int flags = Qt::AlignCenter);
QPainterPath RoundedShape(const QRectF& r, double radius);

} // namespace art
