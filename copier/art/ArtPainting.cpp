/*
 * Supplies the shared steps by which the skin's pictures are made: paint on a 32-bit canvas,
 * optionally cut to a shape, then reduce to an 8-bit palette. MaskFromShape turns a path into a
 * hard black-and-white mask, BlackOutside uses such a mask to blacken the surroundings, and
 * ToIndexed8 comes last because it fixes the palette from the finished pixels. Bevel, Groove and
 * Label draw on the caller's painter, and no function keeps state between calls.
 */
#include "ArtPainting.h"

#include <QHash>
#include <algorithm>
#include <limits>

namespace art {

QFont LabelFont(int pixelSize, bool bold)
{
    QFont font(QStringLiteral("Liberation Sans"));
    // Pixels rather than points, so the text keeps its size whatever resolution the image reports.
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

QImage NewCanvas(QSize size, QColor fill)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(fill);
    return image;
}

QImage ToIndexed8(const QImage& picture)
{
    // The palette holds the picture's most used colours; the few others (edges
    // of smooth text) take their nearest palette colour. No dithering: panels
    // stay flat.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, qint64> uses;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        // The unused top byte of RGB32 is forced to 0xff, so that equal colours give equal keys
        // here and in the lookup below.
        for (int x = 0; x < rgb.width(); ++x) ++uses[line[x] | 0xff000000u];
    }
    QList<QPair<qint64, QRgb>> ranked;
    // Negated counts let the ascending sort put the most used colours first. Equal counts fall
    // back to the colour value, so the hash's iteration order cannot change the palette.
    for (auto it = uses.cbegin(); it != uses.cend(); ++it) ranked.push_back({ -it.value(), it.key() });
    std::sort(ranked.begin(), ranked.end());
    QList<QRgb> table;
    for (const auto& [count, colour] : ranked) {
        if (table.size() == 256) break;
        table.push_back(colour);
    }
    QHash<QRgb, int> index;
    for (int i = 0; i < table.size(); ++i) index.insert(table[i], i);
    auto nearest = [&](QRgb c) {
        int best = 0;
        long bestDistance = std::numeric_limits<long>::max();
        for (int i = 0; i < table.size(); ++i) {
            const long dr = qRed(c) - qRed(table[i]), dg = qGreen(c) - qGreen(table[i]),
                       db = qBlue(c) - qBlue(table[i]);
            // Weighted squared distance in which green counts most: 10 off in green alone scores
            // 400, 10 off in blue alone 200.
            const long d = dr * dr * 3 + dg * dg * 4 + db * db * 2;
            if (d < bestDistance) bestDistance = d, best = i;
        }
        // Remembered, so the palette is searched once per stray colour and not once per pixel.
        index.insert(c, best);
        return best;
    };
    QImage out(rgb.size(), QImage::Format_Indexed8);
    out.setColorTable(table);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* dst = out.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb c = line[x] | 0xff000000u;
            const auto found = index.constFind(c);
            dst[x] = static_cast<uchar>(found != index.cend() ? found.value() : nearest(c));
        }
    }
    return out;
}

QImage MaskFromShape(QSize size, const QPainterPath& shape)
{
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        // Without smoothing, a pixel is either inside or outside, with no greys along the edge.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillPath(shape, Qt::black);
    }
    QImage mask(size, QImage::Format_Mono);
    mask.setColorTable({ qRgb(0, 0, 0), qRgb(255, 255, 255) });
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) mask.setPixel(x, y, qGray(canvas.pixel(x, y)) < 128 ? 0 : 1);
    return mask;
}

QImage BlackOutside(const QImage& picture, const QImage& mask)
{
    QImage out = picture.convertToFormat(QImage::Format_RGB32);
    // Both images are read at the same coordinates, so the mask must be at least as large as the
    // picture.
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            if (mask.pixelIndex(x, y) != 0) out.setPixel(x, y, qRgb(0, 0, 0));
    return out;
}

void Bevel(QPainter& p, const QRect& r, bool raised, int width)
{
    const QColor light = raised ? kPanelLight : kPanelDark;
    const QColor dark = raised ? kPanelDark : kPanelLight;
    for (int i = 0; i < width; ++i) {
        const QRect q = r.adjusted(i, i, -i, -i);
        p.setPen(light);
        p.drawLine(q.topLeft(), q.topRight());
        p.drawLine(q.topLeft(), q.bottomLeft());
        // Drawn second, so this colour owns the bottom-left and top-right corners.
        p.setPen(dark);
        p.drawLine(q.bottomLeft(), q.bottomRight());
        p.drawLine(q.topRight(), q.bottomRight());
    }
}

void Groove(QPainter& p, const QRect& r)
{
    Bevel(p, r, false);
    Bevel(p, r.adjusted(1, 1, -1, -1), true);
}

void Label(QPainter& p, const QRect& r, const QString& text, int pixelSize, QColor colour, bool bold, int flags)
{
    // Keeps the caller's font and pen unchanged.
    p.save();
    p.setFont(LabelFont(pixelSize, bold));
    p.setPen(colour);
    p.drawText(r, flags, text);
    p.restore();
}

QPainterPath RoundedShape(const QRectF& r, double radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

} // namespace art
