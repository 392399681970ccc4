// The large pictures of the skin: the form, the preview backgrounds, the three
// page skins, the tabs, the list pictures, the stipple and the digits.
#include "ArtCatalog.h"
#include "ArtPainting.h"

#include <QLinearGradient>
#include <array>

namespace art {
namespace {

const QColor kPage { 0xd8, 0xdb, 0xd4 };
const QColor kField { 0xf4, 0xf5, 0xf1 };
const QColor kRow { 0x8a, 0xa3, 0xad };

// The bevel is drawn over the fill's two outer pixels on each side, so the usable inside is four
// pixels smaller each way: 64 x 37 leaves 60 x 33.
void Well(QPainter& p, const QRect& r, QColor fill)
{
    p.fillRect(r, fill);
    Bevel(p, r, false, 2);
}

void SectionTitle(QPainter& p, int x, int y, int width, const QString& text)
{
    Label(p, QRect(x, y, width, 12), text, 10, kPanelDeep, true, Qt::AlignLeft | Qt::AlignVCenter);
}

// Tabs are 100 wide but only 84 apart, so neighbours overlap by 16 pixels at the foot: tab 0 spans
// 2 to 102, tab 1 86 to 186, tab 2 170 to 270. The path ends at y = 35, the picture's lower edge,
// leaving no gap beneath.
QPainterPath TabShape(int tab)
{
    const double left = 2 + tab * 84, right = left + 100;
    QPainterPath path;
    path.moveTo(left, 35);
    path.lineTo(left + 9, 6);
    path.quadTo(left + 10, 3, left + 14, 3);
    path.lineTo(right - 14, 3);
    path.quadTo(right - 10, 3, right - 9, 6);
    path.lineTo(right, 35);
    path.closeSubpath();
    return path;
}

// Indexed by the tab number, which must be 0 to 2. The strings are read as UTF-8 because of the
// accented letters.
const std::array<const char*, 3> kTabNames = { "Tamaño", "Color", "Equipo" };

// Each picture is as large as the whole strip but holds a single tab at its own place, so the
// three line up when laid over one another. A front tab takes the page colour and so runs on into
// the page skins. DrawTabMask supplies the cut, which keeps picture and mask identical in outline.
QImage DrawTab(int tab, bool front)
{
    QImage image = NewCanvas({ 273, 35 }, Qt::black);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        const QPainterPath shape = TabShape(tab);
        p.fillPath(shape, front ? kPage : kPanelDark);
        p.setPen(QPen(front ? kPanelLight : kPanel, 1.0));
        p.drawPath(shape);
        const QRect text(2 + tab * 84 + 10, 8, 80, 24);
        Label(p, text, QString::fromUtf8(kTabNames[tab]), 12, front ? kInk : kPanelLight, front);
        // 44 pixels wide and starting 28 in, so the underline is centred on the 100-pixel tab.
        if (front) p.fillRect(QRect(2 + tab * 84 + 28, 30, 44, 2), kAccent);
    }
    return ToIndexed8(BlackOutside(image, DrawTabMask(tab)));
}

// Unlit segments are painted too, in a dim colour, so the full figure stays faintly visible.
void Segment(QPainter& p, const QRectF& r, bool lit) { p.fillPath(RoundedShape(r, 1.5), lit ? kLed : kLedOff); }

} // namespace

QImage DrawFormBackground223()
{
    QImage image = NewCanvas({ 564, 422 }, kPanel);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    Bevel(p, image.rect(), true, 2);
    // Name plate of the copier.
    Label(p, QRect(18, 14, 180, 24), QStringLiteral("Copiva"), 22, kAccent, true, Qt::AlignLeft | Qt::AlignVCenter);
    Label(p, QRect(18, 38, 220, 14), QStringLiteral("Copiadora en color"), 11, kPanelDeep, false,
          Qt::AlignLeft | Qt::AlignVCenter);
    // A dark line directly above a light one looks like a rule cut into the panel.
    p.fillRect(QRect(18, 56, 270, 1), kPanelDark);
    p.fillRect(QRect(18, 57, 270, 1), kPanelLight);
    // Copy counter window, its arrows and START.
    SectionTitle(p, 35, 75, 60, QStringLiteral("Copias"));
    Well(p, QRect(33, 88, 64, 37), kLcd);
    // Inside the bevel this well is 21 pixels wide, the width of the pictures from DrawCountArrow.
    Well(p, QRect(99, 76, 25, 51), kPanel);
    Label(p, QRect(122, 58, 60, 12), QStringLiteral("Copiar"), 10, kPanelDeep, true);
    // Progress groove, RESET and the show-preview arrow.
    SectionTitle(p, 188, 76, 84, QStringLiteral("Progreso"));
    // The two-pixel bevel leaves only 84 x 3 pixels of the groove's 88 x 7.
    Well(p, QRect(186, 89, 88, 7), QColor(0xf4, 0xf5, 0xf1));
    // Frame of the tabbed pages.
    p.fillRect(QRect(13, 176, 277, 232), kPanelDark);
    // Leaves an inside width of 273 pixels, the same as the tab pictures.
    Bevel(p, QRect(13, 176, 277, 232), false, 2);
    // Right half: the preview area.
    p.fillRect(QRect(300, 8, 1, 406), kPanelDark);
    p.fillRect(QRect(301, 8, 1, 406), kPanelLight);
    // The inside measures 236 x 350, larger than the 208 x 324 preview backgrounds.
    Well(p, QRect(308, 60, 240, 354), kPanelDark);
    Label(p, QRect(411, 62, 144, 14), QStringLiteral("Vista del original"), 10, kPanelLight, true);
    p.end();
    return ToIndexed8(image);
}

QImage DrawScannerBedBackground255()
{
    QImage image = NewCanvas({ 208, 324 }, Qt::black);
    QPainter p(&image);
    QLinearGradient glass(0, 0, 0, 324);
    // The channels fall by only 24, 26 and 27 levels from top to bottom, so the gradient needs far
    // fewer than 256 colours and ToIndexed8 has room for the grid colour as well.
    glass.setColorAt(0, QColor(0x55, 0x5f, 0x63));
    glass.setColorAt(1, QColor(0x3d, 0x45, 0x48));
    p.fillRect(image.rect(), glass);
    p.setPen(QColor(0x6c, 0x77, 0x7b));
    // The last vertical line falls on 9 x 23 = 207, the picture's last column. The last horizontal
    // one falls on 14 x 23 = 322, one row above the lower edge.
    for (int x = 0; x < 208; x += 23) p.drawLine(x, 0, x, 323);
    for (int y = 0; y < 324; y += 23) p.drawLine(0, y, 207, y);
    p.end();
    return ToIndexed8(image);
}

QImage DrawPageBackground256()
{
    QImage image = NewCanvas({ 208, 324 }, Qt::black);
    QPainter p(&image);
    // All three channels fall by the same 27 levels, so the surface darkens towards the lower
    // right without changing its tint.
    QLinearGradient table(0, 0, 208, 324);
    table.setColorAt(0, QColor(0x8f, 0x97, 0x93));
    table.setColorAt(1, QColor(0x74, 0x7c, 0x78));
    p.fillRect(image.rect(), table);
    p.end();
    return ToIndexed8(image);
}

QImage DrawScalingSkin235()
{
    QImage image = NewCanvas({ 274, 229 }, kPage);
    QPainter p(&image);
    Bevel(p, image.rect(), true);
    SectionTitle(p, 34, 8, 204, QStringLiteral("Tamaño del original"));
    // A groove takes one pixel per ring and has two rings, so 208 x 21 leaves 204 x 17, exactly
    // the size of the picture from DrawComboFace236.
    Groove(p, QRect(32, 21, 208, 21));
    Label(p, QRect(34, 56, 100, 15), QStringLiteral("Ancho (pulg.)"), 11, kInk, false,
          Qt::AlignRight | Qt::AlignVCenter);
    Label(p, QRect(34, 75, 100, 15), QStringLiteral("Alto (pulg.)"), 11, kInk, false,
          Qt::AlignRight | Qt::AlignVCenter);
    // This groove ends at 54 + 19 = 73, where the next begins, so the two stand flush.
    Groove(p, QRect(138, 54, 43, 19));
    Groove(p, QRect(138, 73, 43, 19));
    p.fillRect(QRect(34, 98, 204, 1), kPanelDark);
    // The captions end at x = 114 and the units begin at 150, which leaves columns 114 to 149
    // empty between them.
    Label(p, QRect(34, 108, 80, 13), QStringLiteral("Impreso ancho"), 10, kInk, false,
          Qt::AlignRight | Qt::AlignVCenter);
    Label(p, QRect(34, 120, 80, 13), QStringLiteral("Impreso alto"), 10, kInk, false,
          Qt::AlignRight | Qt::AlignVCenter);
    Label(p, QRect(150, 108, 40, 13), QStringLiteral("pulg."), 10, kPanelDeep, false, Qt::AlignLeft | Qt::AlignVCenter);
    Label(p, QRect(150, 120, 40, 13), QStringLiteral("pulg."), 10, kPanelDeep, false, Qt::AlignLeft | Qt::AlignVCenter);
    SectionTitle(p, 81, 157, 78, QStringLiteral("Zoom %"));
    // The inside measures 78 x 34, which holds exactly three pictures from DrawDigit, each 26 x
    // 34, side by side.
    Well(p, QRect(79, 170, 82, 38), kLcd);
    Well(p, QRect(164, 159, 25, 52), kPanel);
    p.end();
    return ToIndexed8(image);
}

QImage DrawColourSkin253()
{
    // y is the top of the colour bar; the caption, the bevel and the value window are all placed
    // relative to it, so a row moves by changing this number alone.
    struct Row {
        const char* name;
        int y;
        QColor left, right;
    };
    const std::array<Row, 6> rows = { { { "Brillo", 28, Qt::black, Qt::white },
                                        { "Contraste", 62, Qt::black, Qt::white },
                                        { "Saturación", 96, Qt::black, Qt::white },
                                        { "Rojo", 133, Qt::white, Qt::red },
                                        { "Verde", 158, Qt::white, Qt::green },
                                        { "Azul", 183, Qt::white, Qt::blue } } };
    QImage image = NewCanvas({ 274, 229 }, kPage);
    QPainter p(&image);
    Bevel(p, image.rect(), true);
    for (const Row& row : rows) {
        Label(p, QRect(23, row.y - 12, 150, 11), QString::fromUtf8(row.name), 10, kInk, true,
              Qt::AlignLeft | Qt::AlignVCenter);
        // The ramp in 4-pixel steps keeps the page within its 256 colours.
        for (int x = 0; x < 156; x += 4) {
            // x runs from 0 to 152, so dividing by 152 makes the last of the 39 steps reach the
            // right-hand colour exactly. The three black-to-white ramps are alike and the others
            // share white with them, so all six need 39 + 3 x 38 = 153 colours.
            const double t = x / 152.0;
            const QColor c = QColor::fromRgbF(row.left.redF() + t * (row.right.redF() - row.left.redF()),
                                              row.left.greenF() + t * (row.right.greenF() - row.left.greenF()),
                                              row.left.blueF() + t * (row.right.blueF() - row.left.blueF()));
            p.fillRect(QRect(23 + x, row.y, 4, 8), c);
        }
        // One pixel larger than the 156 x 8 bar on each side, so the ramp stays uncovered.
        Bevel(p, QRect(22, row.y - 1, 158, 10), false);
        Well(p, QRect(180, row.y - 5, 35, 15), kLcd);
    }
    // The text-mode check button writes white and green text: a dark plate.
    Well(p, QRect(20, 195, 196, 25), kPanelDeep);
    p.end();
    return ToIndexed8(image);
}

// The dark plate goes down before the grooves, since it would otherwise cover them. The loop sets
// grooves at y = 19, 49 and 79, each with room inside for a 204 x 17 list picture.
QImage DrawDeviceSkin254()
{
    QImage image = NewCanvas({ 274, 229 }, kPage);
    QPainter p(&image);
    Bevel(p, image.rect(), true);
    // The page writes its labels in white and the media names in white and
    // green: one dark plate under all of them.
    Well(p, QRect(26, 3, 240, 221), kPanelDeep);
    // Printer, paper and scanner lists; the resolution list gives way to
    // the media types on a profiled printer, so it has no groove of its own.
    for (int y = 8; y <= 68; y += 30) Groove(p, QRect(32, y + 11, 208, 21));
    p.end();
    return ToIndexed8(image);
}

QImage DrawTabFront(int tab) { return DrawTab(tab, true); }
QImage DrawTabBack(int tab) { return DrawTab(tab, false); }
// The mask is as large as the whole strip, like the tab pictures it belongs to.
QImage DrawTabMask(int tab) { return MaskFromShape({ 273, 35 }, TabShape(tab)); }

QImage DrawComboFace236()
{
    QImage image = NewCanvas({ 204, 17 }, kField);
    QPainter p(&image);
    Bevel(p, image.rect(), false);
    // The button fills columns 187 to 202 and rows 1 to 15, just inside the one-pixel bevel.
    p.fillRect(QRect(187, 1, 16, 15), kAccent);
    // Turned on only for the slanted sides of the arrow; the bevel and button before it keep hard
    // edges.
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath arrow;
    arrow.moveTo(190.5, 6.5);
    arrow.lineTo(199.5, 6.5);
    arrow.lineTo(195, 11.5);
    arrow.closeSubpath();
    p.fillPath(arrow, kField);
    p.end();
    return ToIndexed8(image);
}

QImage DrawComboRow237()
{
    QImage image = NewCanvas({ 204, 17 }, kRow);
    QPainter p(&image);
    // A lighter top row and a darker bottom row make the bar look raised, with no lines at the
    // sides.
    p.setPen(kRow.lighter(125));
    p.drawLine(0, 0, 203, 0);
    p.setPen(kRow.darker(135));
    p.drawLine(0, 16, 203, 16);
    p.end();
    return ToIndexed8(image);
}

QImage DrawStipple262()
{
    QImage image(8, 8, QImage::Format_Mono);
    image.setColorTable({ qRgb(0, 0, 0), qRgb(255, 255, 255) });
    // Eight one-bit pixels fill one byte, so a single write sets the whole row. 0x55 is 01010101
    // and 0xAA is 10101010, so alternate rows are shifted by one pixel and form a checkerboard;
    // with even sides the tile repeats without a seam.
    for (int y = 0; y < 8; ++y) *image.scanLine(y) = (y % 2 == 0) ? 0x55 : 0xAA;
    return image;
}

// digit indexes the table directly and must be 0 to 9; a larger number has to be split by the
// caller.
QImage DrawDigit(int digit)
{
    // Segments a to g, lit per digit.
    static constexpr std::array<unsigned, 10> kLit = { 0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F };
    QImage image = NewCanvas({ 26, 34 }, kLcd);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    const double l = 5, r = 21, t = 3, m = 16.5, b = 30, w = 3.2;
    // The list's order must match the bits of kLit. Horizontal bars are inset by 1.5 at both ends,
    // and the upper uprights stop at y = 16 while the lower ones start at 17, which leaves a
    // one-pixel gap at the middle.
    const std::array<QRectF, 7> segments = { QRectF(l + 1.5, t, r - l - 3, w),           // a
                                             QRectF(r - w, t + 1.5, w, m - t - 2),       // b
                                             QRectF(r - w, m + 0.5, w, b - m - 2),       // c
                                             QRectF(l + 1.5, b - w + 1, r - l - 3, w),   // d
                                             QRectF(l, m + 0.5, w, b - m - 2),           // e
                                             QRectF(l, t + 1.5, w, m - t - 2),           // f
                                             QRectF(l + 1.5, m - w / 2, r - l - 3, w) }; // g
    // Bit s decides segment s, counted from the lowest. Digit 1 has 0x06, binary 0000110, so only
    // bits 1 and 2 are set and the two right-hand segments b and c light up.
    for (int s = 0; s < 7; ++s) Segment(p, segments[s], (kLit[digit] >> s) & 1u);
    p.end();
    return ToIndexed8(image);
}

} // namespace art
