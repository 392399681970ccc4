// Buttons, arrows, radio pictures, cursors and the program icon. Shaped
// pictures share one shape function with their masks.
#include "ArtCatalog.h"
#include "ArtPainting.h"

#include <QLinearGradient>

namespace art {
namespace {

// Shapes are given in picture coordinates and belong to the sizes used below: 1 + 58 leaves a
// one-pixel margin in the 60-pixel width of START. A change of size has to reach both the picture
// and its mask function.
QPainterPath StartShape() { return RoundedShape(QRectF(1, 1, 58, 62), 12); }
QPainterPath ResetShape() { return RoundedShape(QRectF(1, 1, 58, 34), 9); }
QPainterPath ToggleShape() { return RoundedShape(QRectF(1, 1, 142, 40), 10); }
QPainterPath PreviewShape() { return RoundedShape(QRectF(2, 4, 85, 44), 10); }
QPainterPath ShowShape() { return RoundedShape(QRectF(1, 1, 30, 34), 7); }
QPainterPath RadioShape()
{
    QPainterPath path;
    // Centred on (10, 10.5), like the inner disc and the dot in DrawRadio, so the three circles
    // stay concentric.
    path.addEllipse(QRectF(1.5, 2, 17, 17));
    return path;
}

// A rounded key: light top edge, colour body, darker when pressed.
QImage Key(QSize size, const QPainterPath& shape, QColor body, QColor edge, bool down)
{
    QImage image = NewCanvas(size, Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    QLinearGradient fill(0, 0, 0, size.height());
    // A released key is lightest at the top; a pressed one is darkest there. For kGo, whose
    // strongest channel is 140, the top gets about 165 released and about 119 pressed.
    fill.setColorAt(0, down ? body.darker(118) : body.lighter(118));
    fill.setColorAt(1, down ? body.darker(105) : body.darker(108));
    // The whole shape takes the edge colour first, so a strip of it shows at the top and left when
    // the pressed body moves away.
    p.fillPath(shape, edge);
    p.save();
    // Clip and body both move one pixel right and down when pressed. Whatever then passes the
    // shape's right and bottom edge is blackened later by Finish.
    p.translate(down ? 1 : 0, down ? 1 : 0);
    QPainterPath inner = shape;
    p.setClipPath(shape);
    p.fillPath(inner.translated(0.0, 0.0), fill);
    p.restore();
    // Drawn after the restore, so the outline stays in place while the body moves.
    p.setPen(QPen(edge, 1.5));
    p.drawPath(shape);
    return image;
}

QImage Finish(const QImage& picture, const QPainterPath& shape)
{
    // Blackening comes before the palette is counted, so smoothed pixels outside the mask use up
    // no palette entries.
    return ToIndexed8(BlackOutside(picture, MaskFromShape(picture.size(), shape)));
}

QPainterPath Triangle(QPointF a, QPointF b, QPointF c)
{
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    return path;
}

// Small square arrow keys: 0 up, 1 pressed, 2 with the focus ring.
QImage ArrowKey(QSize size, bool plus, int look)
{
    QImage image = NewCanvas(size, kPanel);
    QPainter p(&image);
    const QRect face = image.rect();
    p.fillRect(face, look == 1 ? kPanelDark : kPanel);
    // Drawn before smoothing is turned on, which keeps the one-pixel lines sharp.
    Bevel(p, face, look != 1, 2);
    if (look == 2) {
        p.setPen(QPen(kAccent, 1));
        // drawRect reaches one pixel past the rectangle's width, hence -3: on a 21-pixel key the
        // ring covers columns 2 to 18, just inside the bevel's columns 0, 1, 19 and 20.
        p.drawRect(face.adjusted(2, 2, -3, -3));
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    const double cx = size.width() / 2.0 + (look == 1 ? 0.5 : 0), cy = size.height() / 2.0 + (look == 1 ? 0.5 : 0);
    // Half the triangle's base. For a 21-pixel key this is about 4.7, so the arrow is about 9
    // pixels wide and 6.5 high.
    const double s = size.width() / 4.5;
    p.fillPath(plus ? Triangle({ cx - s, cy + s * 0.6 }, { cx + s, cy + s * 0.6 }, { cx, cy - s * 0.8 })
                    : Triangle({ cx - s, cy - s * 0.6 }, { cx + s, cy - s * 0.6 }, { cx, cy + s * 0.8 }),
               kInk);
    return image;
}

} // namespace

// Key paints the body, a second painter adds symbol and text with the same pressed offset, and
// Finish cuts and indexes the result. The inner block ends that painter before Finish reads the
// pixels. The reset, preview and show-preview keys take the same path.
QImage DrawStart(bool down)
{
    QImage image = Key({ 60, 64 }, StartShape(), kGo, kGoDark, down);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        const int d = down ? 1 : 0;
        p.fillPath(Triangle({ 22.0 + d, 14.0 + d }, { 22.0 + d, 36.0 + d }, { 40.0 + d, 25.0 + d }), Qt::white);
        Label(p, QRect(0 + d, 41 + d, 60, 14), QStringLiteral("INICIO"), 11, Qt::white, true);
    }
    return Finish(image, StartShape());
}
QImage DrawStartMask() { return MaskFromShape({ 60, 64 }, StartShape()); }

QImage DrawReset(bool down)
{
    QImage image = Key({ 60, 36 }, ResetShape(), kWarn, kWarnDark, down);
    {
        QPainter p(&image);
        const int d = down ? 1 : 0;
        Label(p, QRect(d, d, 60, 36), QStringLiteral("BORRAR"), 11, Qt::white, true);
    }
    return Finish(image, ResetShape());
}
QImage DrawResetMask() { return MaskFromShape({ 60, 36 }, ResetShape()); }

// These keys fill their whole rectangle, so they are indexed directly and need no mask.
QImage DrawCountArrow(bool up, int look) { return ToIndexed8(ArrowKey({ 21, 21 }, up, look)); }
// The minus key is one pixel wider than the plus key, so the two pictures differ in size.
QImage DrawRowArrow(bool plus, int look) { return ToIndexed8(ArrowKey({ plus ? 17 : 18, 17 }, plus, look)); }

// Both halves are labelled in either state. With pageView the right half gets the accent and white
// text, otherwise the left half does.
QImage DrawScannerToggle(bool pageView)
{
    QImage image = NewCanvas({ 144, 42 }, Qt::black);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        const QPainterPath shape = ToggleShape();
        p.fillPath(shape, kPanelDark);
        p.setClipPath(shape);
        const QRectF left(3, 3, 68, 36), right(73, 3, 68, 36);
        p.fillPath(RoundedShape(pageView ? left : right, 8), kPanel);
        p.fillPath(RoundedShape(pageView ? right : left, 8), kAccent);
        // The outline is centred on the shape's edge, so the clip would cut away its outer half.
        p.setClipping(false);
        Label(p, left.toRect(), QStringLiteral("Escáner"), 12, pageView ? kInk : Qt::white, true);
        Label(p, right.toRect(), QStringLiteral("Página"), 12, pageView ? Qt::white : kInk, true);
        p.setPen(QPen(kPanelDeep, 1.5));
        p.drawPath(shape);
    }
    return Finish(image, ToggleShape());
}
QImage DrawScannerToggleMask() { return MaskFromShape({ 144, 42 }, ToggleShape()); }

QImage DrawPreviewButton(bool down)
{
    QImage image = Key({ 89, 51 }, PreviewShape(), kAccent, kAccent.darker(150), down);
    {
        QPainter p(&image);
        const int d = down ? 1 : 0;
        Label(p, QRect(d, 6 + d, 89, 20), QStringLiteral("Vista"), 13, Qt::white, true);
        Label(p, QRect(d, 24 + d, 89, 20), QStringLiteral("previa"), 13, Qt::white, true);
    }
    return Finish(image, PreviewShape());
}
QImage DrawPreviewButtonMask() { return MaskFromShape({ 89, 51 }, PreviewShape()); }

QImage DrawShowPreview(bool showing, int look)
{
    QImage image = Key({ 32, 36 }, ShowShape(), kPanel, kPanelDeep, look == 1);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        // Look 1 moves the triangle along with the pressed body; look 2 leaves it in place and
        // adds a focus ring around it.
        const double d = look == 1 ? 1 : 0, cx = 16 + d, cy = 18 + d;
        // Pointing right shows the pane, pointing left hides it.
        p.fillPath(showing ? Triangle({ cx + 5, cy - 8 }, { cx + 5, cy + 8 }, { cx - 6, cy })
                           : Triangle({ cx - 5, cy - 8 }, { cx - 5, cy + 8 }, { cx + 6, cy }),
                   kAccent);
        if (look == 2) {
            p.setPen(QPen(kAccent, 1.5));
            p.drawPath(RoundedShape(QRectF(4, 4, 24, 28), 5));
        }
    }
    return Finish(image, ShowShape());
}
QImage DrawShowPreviewMask() { return MaskFromShape({ 32, 36 }, ShowShape()); }

QImage DrawRadio(bool checked)
{
    QImage image = NewCanvas({ 20, 21 }, Qt::black);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        // Painted from the outside in: a 17-pixel disc, a 13-pixel disc that leaves a 2-pixel ring
        // of it, and an 8-pixel dot when checked.
        p.fillPath(RadioShape(), kPanelDeep);
        p.fillPath(
            [] {
                QPainterPath inner;
                inner.addEllipse(QRectF(3.5, 4, 13, 13));
                return inner;
            }(),
            QColor(0xf4, 0xf5, 0xf1));
        if (checked) {
            QPainterPath dot;
            dot.addEllipse(QRectF(6, 6.5, 8, 8));
            p.fillPath(dot, kGo);
        }
    }
    return Finish(image, RadioShape());
}
QImage DrawRadioMask260() { return MaskFromShape({ 20, 21 }, RadioShape()); }

QImage DrawHoverCursor165()
{
    // A double arrow along the slider.
    QImage image(32, 32, QImage::Format_ARGB32);
    // A new QImage starts with undefined pixels, so the transparency has to be written before
    // painting.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath arrow;
    // The outline is symmetric about (15.5, 15.5): the tips lie at x 3 and 28, the heads span y
    // 8.5 to 22.5.
    arrow.moveTo(3, 15.5);
    arrow.lineTo(10, 8.5);
    arrow.lineTo(10, 12.5);
    arrow.lineTo(21, 12.5);
    arrow.lineTo(21, 8.5);
    arrow.lineTo(28, 15.5);
    arrow.lineTo(21, 22.5);
    arrow.lineTo(21, 18.5);
    arrow.lineTo(10, 18.5);
    arrow.lineTo(10, 22.5);
    arrow.closeSubpath();
    p.fillPath(arrow, Qt::white);
    p.setPen(QPen(Qt::black, 1.2));
    p.drawPath(arrow);
    // Returned in 32-bit colour, because ToIndexed8 would drop the alpha channel.
    return image;
}

QImage DrawDragCursor166()
{
    // The same arrow filled dark, with a grip bar: the thumb is held.
    QImage image = DrawHoverCursor165();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The bar is centred on the arrow's middle, x = 15.5.
    p.fillRect(QRectF(13.5, 9.5, 4, 13), kAccent);
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(QRectF(13.5, 9.5, 4, 13));
    return image;
}

QImage DrawProgramIcon2()
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Painted back to front. The body's outline comes last, so its lower edge at y = 27 crosses
    // the white sheet, which hangs down to 29.
    p.fillPath(RoundedShape(QRectF(2, 9, 28, 18), 4), kPanel);
    p.fillPath(RoundedShape(QRectF(5, 4, 22, 7), 2), kAccent);
    p.fillRect(QRectF(8, 18, 16, 11), Qt::white);
    p.fillRect(QRectF(10, 21, 12, 2), kAccent);
    p.fillRect(QRectF(10, 25, 8, 2), kGo);
    p.setPen(QPen(kPanelDeep, 1.2));
    p.drawPath(RoundedShape(QRectF(2, 9, 28, 18), 4));
    return image;
}

} // namespace art
