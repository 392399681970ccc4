// The sample page on the scanner bed: a letter-size document at the top-left
// corner of a white 8.5 x 11.7 inch bed at 300 dpi, with a title, text, a
// photograph-like scene, colour patches and inch marks, so that a copy shows
// placement, scale, automatic crop and colour at a glance.
#include "ArtCatalog.h"
#include "ArtPainting.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <array>

namespace art {
namespace {

constexpr int kDpi = 300;
constexpr int kBedWidth = 2550, kBedHeight = 3510; // 8.5 x 11.7 in
constexpr int kDocWidth = 2550, kDocHeight = 3300; // 8.5 x 11 in

QFont PageFont(int points, bool bold = false)
{
    QFont font(QStringLiteral("Liberation Sans"));
    // Converts points to pixels at 72 points per inch. The integer division drops the remainder: 8
    // points give 2400 / 72 = 33 pixels, 12 points give 50.
    font.setPixelSize(points * kDpi / 72);
    font.setBold(bold);
    return font;
}

// Paints back to front (sky, sun, hills, lake, house), so later shapes hide parts of earlier ones.
// The landscape scales with r, while the house keeps fixed pixel sizes and only its position
// follows r. The painter is left with a black pen and no brush, so the caller has to choose its
// pen again.
void DrawScene(QPainter& p, const QRect& r)
{
    p.save();
    p.setClipRect(r);
    QLinearGradient sky(r.topLeft(), r.bottomLeft());
    sky.setColorAt(0.0, QColor(0x2a, 0x5c, 0xa8));
    sky.setColorAt(0.55, QColor(0xf2, 0xb0, 0x70));
    sky.setColorAt(1.0, QColor(0xf7, 0xe0, 0xb0));
    p.fillRect(r, sky);
    QRadialGradient sun(QPointF(r.left() + r.width() * 0.7, r.top() + r.height() * 0.45), r.width() * 0.12);
    sun.setColorAt(0, QColor(0xff, 0xf4, 0xc0));
    sun.setColorAt(0.5, QColor(0xff, 0xd0, 0x60));
    // The same colour at zero alpha, so the glow fades into the sky. The ellipse has the
    // gradient's radius and therefore shows no rim.
    sun.setColorAt(1, QColor(0xff, 0xd0, 0x60, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(sun);
    p.drawEllipse(sun.center(), r.width() * 0.12, r.width() * 0.12);
    QPainterPath hills;
    hills.moveTo(r.left(), r.top() + r.height() * 0.62);
    // Two curves meet at 70 % of the width to form the ridge; the lines along the bottom close the
    // area below it for filling.
    hills.cubicTo(r.left() + r.width() * 0.25, r.top() + r.height() * 0.45, r.left() + r.width() * 0.45,
                  r.top() + r.height() * 0.75, r.left() + r.width() * 0.7, r.top() + r.height() * 0.58);
    hills.cubicTo(r.left() + r.width() * 0.85, r.top() + r.height() * 0.5, r.right(), r.top() + r.height() * 0.6,
                  r.right(), r.top() + r.height() * 0.6);
    hills.lineTo(r.bottomRight());
    hills.lineTo(r.bottomLeft());
    hills.closeSubpath();
    QLinearGradient grass(r.left(), r.top() + r.height() * 0.5, r.left(), r.bottom());
    grass.setColorAt(0, QColor(0x4f, 0x8a, 0x3c));
    grass.setColorAt(1, QColor(0x1f, 0x40, 0x1c));
    p.fillPath(hills, grass);
    QLinearGradient lake(r.left(), r.top() + r.height() * 0.78, r.left(), r.bottom());
    lake.setColorAt(0, QColor(0x3a, 0x7c, 0xb8));
    lake.setColorAt(1, QColor(0x12, 0x32, 0x60));
    // Covers the lower 22 % of the hills. In a scene 1150 high the water starts 897 down and is
    // 253 high, which ends exactly at the lower edge.
    p.fillRect(QRect(r.left(), r.top() + r.height() * 78 / 100, r.width(), r.height() * 22 / 100), lake);
    // A red roof and a white wall: saturated and neutral areas in the scene.
    const int hx = r.left() + r.width() * 18 / 100, hy = r.top() + r.height() * 60 / 100;
    // In a scene 1150 high the wall runs from 690 to 850 down, so it stands clear of the lake at
    // 897.
    p.fillRect(QRect(hx, hy, 220, 160), QColor(0xf0, 0xee, 0xe6));
    QPainterPath roof;
    roof.moveTo(hx - 30, hy);
    roof.lineTo(hx + 110, hy - 110);
    roof.lineTo(hx + 250, hy);
    roof.closeSubpath();
    p.fillPath(roof, QColor(0xb8, 0x24, 0x1c));
    p.fillRect(QRect(hx + 85, hy + 70, 50, 90), QColor(0x5a, 0x3a, 0x22));
    // Lifts the clip before the frame is drawn, so the outer half of the 4-pixel line is kept.
    p.restore();
    p.setPen(QPen(Qt::black, 4));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
}

// Lays out two rows of eight squares and a half-height grey scale, with gaps of 20 pixels. A size
// of 222 gives a pitch of 242 and a row width of 8 x 242 - 20 = 1916.
void DrawPatches(QPainter& p, int left, int top, int size)
{
    const std::array<QColor, 8> primaries
        = { QColor(255, 0, 0),   QColor(0, 255, 0),   QColor(0, 0, 255), QColor(0, 255, 255),
            QColor(255, 0, 255), QColor(255, 255, 0), QColor(0, 0, 0),   QColor(255, 255, 255) };
    const std::array<QColor, 8> natural
        = { QColor(0x73, 0x52, 0x44), QColor(0xc2, 0x96, 0x82), QColor(0x62, 0x7a, 0x9d), QColor(0x57, 0x6c, 0x43),
            QColor(0x85, 0x80, 0xb1), QColor(0x67, 0xbd, 0xaa), QColor(0xd6, 0x7e, 0x2c), QColor(0x50, 0x5b, 0xa6) };
    p.setFont(PageFont(8));
    for (int i = 0; i < 8; ++i) {
        const QRect a(left + i * (size + 20), top, size, size);
        const QRect b(left + i * (size + 20), top + size + 20, size, size);
        p.fillRect(a, primaries[i]);
        p.fillRect(b, natural[i]);
        p.setPen(QPen(QColor(0x80, 0x80, 0x80), 2));
        p.drawRect(a);
        p.drawRect(b);
    }
    // Eleven grey steps from black to white.
    const int steps = 11, stepWidth = (8 * (size + 20) - 20) / steps;
    for (int i = 0; i < steps; ++i) {
        // Step 5 gets 255 * 5 / 10 = 127 and white text; step 6 gets 153 and black text.
        const int v = 255 * i / (steps - 1);
        const QRect g(left + i * stepWidth, top + 2 * (size + 20), stepWidth, size / 2);
        p.fillRect(g, QColor(v, v, v));
        p.setPen(v < 128 ? Qt::white : Qt::black);
        p.drawText(g, Qt::AlignCenter, QString::number(i * 10) + QLatin1Char('%'));
    }
    p.setPen(QPen(QColor(0x80, 0x80, 0x80), 2));
    // Framed at the real width of the bars: 1916 / 11 is cut to 174, so eleven bars cover 1914
    // pixels.
    p.drawRect(QRect(left, top + 2 * (size + 20), steps * stepWidth, size / 2));
}

// Distances count from the page's origin, so the marks measure the document only while it lies in
// the top-left corner. They run from 1 to 7 across and 1 to 10 down; inch 11 would fall on the
// lower edge at 3300.
void DrawInchMarks(QPainter& p)
{
    p.setPen(QPen(Qt::black, 3));
    p.setFont(PageFont(7));
    for (int inch = 1; inch < 8; ++inch) {
        const int x = inch * kDpi;
        p.drawLine(x, 0, x, 90);
        p.drawText(QRect(x + 10, 20, 120, 60), Qt::AlignLeft | Qt::AlignVCenter, QString::number(inch));
    }
    for (int inch = 1; inch < 11; ++inch) {
        const int y = inch * kDpi;
        p.drawLine(0, y, 90, y);
        p.drawText(QRect(20, y + 10, 120, 60), Qt::AlignLeft | Qt::AlignVCenter, QString::number(inch));
    }
}

} // namespace

QImage DrawSamplePage()
{
    // The page stays in 32-bit colour and takes 2550 x 3510 x 4 bytes, about 36 MB.
    QImage page(kBedWidth, kBedHeight, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // The document: faintly warm paper with a grey edge, so it stands apart
    // from the white bed.
    const QRect doc(0, 0, kDocWidth, kDocHeight);
    // Fills the full width but only 3300 of the 3510 rows, so 210 white rows of bed remain below.
    p.fillRect(doc, QColor(0xfa, 0xf7, 0xef));
    p.setPen(QPen(QColor(0x9a, 0x9a, 0x9a), 6));
    // Inset by half the pen width, so the 6-pixel edge lies wholly on the paper.
    p.drawRect(doc.adjusted(3, 3, -3, -3));
    DrawInchMarks(p);

    p.setPen(QColor(0x1a, 0x1a, 0x1a));
    p.setFont(PageFont(28, true));
    // The text column runs from x = 300 to 2250, one inch from either side of the document.
    p.drawText(QRect(300, 220, 1950, 160), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Página de muestra"));
    p.setFont(PageFont(12));
    p.drawText(QRect(300, 390, 1950, 70), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Documento de prueba · carta 8,5 x 11 pulgadas · 300 ppp"));
    p.fillRect(QRect(300, 480, 1950, 8), QColor(0x2f, 0x6e, 0x86));

    DrawScene(p, QRect(300, 560, 1950, 1150));

    p.setPen(QColor(0x1a, 0x1a, 0x1a));
    p.setFont(PageFont(11));
    // The paragraph describes the page itself: inch marks, red roof, eleven greys, warm paper with
    // a grey edge. It has to change together with the drawing code.
    const QString text = QStringLiteral(
        "Esta página sirve para comprobar una copia. Las marcas del borde superior e izquierdo están a una "
        "pulgada una de otra: en una copia al 100 % deben quedar a la misma distancia. El paisaje muestra "
        "degradados suaves del cielo, sombras profundas en la hierba y el agua, y un tejado rojo intenso "
        "junto a una pared casi blanca. Las filas de muestras de color de abajo permiten ver los primarios, "
        "los secundarios, tonos naturales y una escala de grises de once pasos. El papel es ligeramente "
        "cálido y tiene un borde gris, de modo que el recorte automático encuentra el documento sobre el "
        "cristal blanco del escáner.");
    p.drawText(QRect(300, 1780, 1950, 520), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
    p.setFont(PageFont(8));
    p.drawText(QRect(300, 2290, 1950, 60), Qt::AlignLeft,
               QStringLiteral("Texto pequeño de 8 puntos: ABCDEFGHIJKLMNÑOPQRSTUVWXYZ 0123456789 áéíóú"));

    // The three rows end at 2400 + 484 + 111 = 2995, above the closing line at 3170.
    DrawPatches(p, 300, 2400, 222);

    p.setFont(PageFont(9));
    p.drawText(QRect(300, 3170, 1950, 60), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("Borde inferior del documento"));
    p.end();
    return page;
}

} // namespace art
