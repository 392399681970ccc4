/*
 * Paints a ruler with unit ticks, labels, optional grid marks and a tracker line, or a box with
 * the unit's abbreviation when there is no direction. The setters store a value and ask for a
 * repaint if it changed, and paintEvent() rebuilds the picture from those fields through Scale().
 * Drawing code speaks of positions along and across the ruler; the horizontal and vertical classes
 * turn these into x and y.
 */
#include "CRuler.h"

#include <QPaintEvent>
#include <cstdlib>

namespace {
const QColor kLight(192, 192, 192), kDark(92, 92, 92), kBlack(0, 0, 0), kBand(150, 150, 150);
// Lines leave out their last pixel, as the platform's did.
void Line(QPainter& painter, int x0, int y0, int x1, int y1)
{
    // QPainter includes both end points, so the end is pulled back one pixel toward the start: y 2
    // to 8 draws 2 to 7. Equal ends draw nothing.
    if (x0 == x1 && y0 == y1) return;
    const int dx = (x1 > x0) - (x1 < x0), dy = (y1 > y0) - (y1 < y0);
    painter.drawLine(x0, y0, x1 - dx, y1 - dy);
}
} // namespace

CRuler::CRuler(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    font_ = QFont(face_);
    font_.setPixelSize(fontSize_);
    // Integer steps: at 96 dpi and size 12 this is 96 * 12 / 72 = 16, then 16 * 5 / 4 = 20 pixels.
    thickness_ = (logicalDpiY() * fontSize_ / 72) * 5 / 4;
}

void CRuler::Create(const QRect& rect, QWidget* parent, int fontSize, const QString& face)
{
    // A size below 4 or an empty face keeps the value already set.
    if (fontSize >= 4) {
        fontSize_ = fontSize;
        thickness_ = (logicalDpiY() * fontSize_ / 72) * 5 / 4;
    }
    if (!face.isEmpty()) face_ = face;
    font_ = QFont(face_);
    font_.setPixelSize(fontSize_);
    font_.setWeight(QFont::Normal);
    setParent(parent);
    const QSize direction = GetDirection();
    if (direction.height() != 0)
        setGeometry(rect.left(), rect.top(), thickness_ + 10, rect.height());
    else
        setGeometry(rect.left(), rect.top(), rect.width(), thickness_ + 10);
    show();
}

RulerScale CRuler::Scale() const
{
    RulerScale scale;
    scale.unit = unit_;
    scale.logicalExtent = GetLogicalExtent();
    scale.deviceExtent = GetDeviceExtent();
    scale.origin = origin_;
    return scale;
}

void CRuler::Changed() { update(); }

int CRuler::GetAcrossSize() const
{
    const QSize direction = GetDirection();
    return std::abs(direction.height()) * width() + std::abs(direction.width()) * height();
}

int CRuler::GetAlongSize() const
{
    const QSize direction = GetDirection();
    return std::abs(direction.width()) * width() + std::abs(direction.height()) * height();
}

int CRuler::BuildDivisions(std::vector<int>& list, int* product, int scale, int count, const int* divisions) const
{
    if (count == 0) {
        const RulerUnit& row = RulerUnitRow(unit_);
        count = row.divisionCount;
        divisions = row.divisions;
    }
    // The :: is needed, as the member of the same name hides the free function.
    const int made = ::BuildDivisions(list, scale, count, divisions);
    if (product) *product = made;
    return static_cast<int>(list.size());
}

void CRuler::SetUnits(int unit)
{
    if (unit == unit_) return;
    unit_ = std::clamp(unit, 0, 3);
    Changed();
}

void CRuler::SetScale(QSize logical, QSize device)
{
    // The tracker goes even when the scale turns out unchanged.
    SetTracker(false, -1);
    if (logical == logical_ && device == device_) return;
    logical_ = logical;
    device_ = device;
    Changed();
}

void CRuler::SetOrigin(int origin)
{
    SetTracker(false, -1);
    if (origin == origin_) return;
    origin_ = origin;
    Changed();
}

// The step is in tenths of a logical unit, so 125 means 12.5 units; 0 draws no grid.
void CRuler::SetSnap(int stepTenths, bool gridShown)
{
    if (stepTenths == snapStep_ && gridShown == gridShown_) return;
    snapStep_ = stepTenths;
    gridShown_ = gridShown;
    Changed();
}

void CRuler::EnableSnap(bool on)
{
    if (on == snapping_) return;
    snapping_ = on;
    Changed();
}

void CRuler::SetLength(int length)
{
    if (length == length_) return;
    length_ = length;
    Changed();
}

void CRuler::SetTracker(bool show, int position)
{
    if (marker_.SetTracker(show, position, snapping_, snapStep_) > 0) update();
}

QString CRuler::GetUnitName(bool abbreviation) const
{
    const RulerUnit& row = RulerUnitRow(unit_);
    return QString::fromLatin1(abbreviation ? row.abbreviation : row.name);
}

void CRuler::DrawLabel(QPainter& painter, int along, int across, const QString& text)
{
    painter.drawText(QPoint(along, across + painter.fontMetrics().ascent()), text);
}

void CRuler::paintEvent(QPaintEvent* event)
{
    // The ruler is drawn into an image and copied once, which avoids flicker and gives the
    // tracker's XOR known pixels to work on.
    QImage band(size(), QImage::Format_RGB32);
    band.fill(kBand);
    QPainter painter(&band);
    painter.setFont(font_);
    const RulerScale scale = Scale();
    const bool directed = GetDirection() != QSize(0, 0);
    if (directed) {
        // Without both extents there is no usable scale, so marks placed through it are left out;
        // the tracker's MulDiv() below divides by the logical extent.
        const bool drawable = scale.logicalExtent != 0 && scale.deviceExtent != 0;
        painter.setPen(kLight);
        DrawLineAlong(painter, 0, 0);
        DrawLineAlong(painter, thickness_ + 3, 0);
        painter.setPen(kDark);
        DrawLineAlong(painter, thickness_ + 1, 0);
        DrawLineAlong(painter, kGrooveOffset + thickness_ + 4, 0);
        if (drawable) {
            const int start = static_cast<int>(scale.PixelOf(0)), end = static_cast<int>(scale.PixelOf(length_));
            // Dark, light, then black gives an engraved mark: for pixel 40, dark at 39, light at
            // 41 and black at 40.
            for (const auto& [offset, colour] : { std::pair { -1, kDark }, { 1, kLight }, { 0, kBlack } }) {
                painter.setPen(colour);
                DrawTickMark(painter, start + offset, thickness_ + 3, thickness_ + 8);
                DrawTickMark(painter, end + offset, thickness_ + 3, thickness_ + 8);
            }
        }
        painter.setPen(kBlack);
        DrawLineAlong(painter, thickness_ + 2, 0);
        const QRect area = event->rect();
        const int nearPixel = GetDirection().width() ? area.left() : area.top();
        const int farPixel = GetDirection().width() ? area.right() : area.bottom();
        DrawTicks(painter, nearPixel, farPixel);
        if (gridShown_ && snapStep_ != 0) DrawGridMarks(painter, nearPixel, farPixel);
        if (marker_.Shown() && drawable) {
            // Position 150 with origin 50 and 96 pixels per 100 units gives 100 * 96 / 100 = pixel
            // 96. The sign is dropped, so only the distance from the origin counts.
            const int pixel = static_cast<int>(std::llabs(
                MulDiv(marker_.Position() - scale.origin, std::abs(scale.deviceExtent), scale.logicalExtent)));
            painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            painter.setPen(palette().color(QPalette::Button));
            DrawLineAcross(painter, pixel, 1);
        }
    } else {
        const int right = width() - 1, bottom = height() - 1;
        painter.setPen(kLight);
        // Since Line() omits its end, each edge leaves its last corner to the next one, and the
        // four corners are painted once apiece.
        Line(painter, 0, bottom, 0, 0);
        Line(painter, 0, 0, right, 0);
        painter.setPen(kDark);
        Line(painter, right, 0, right, bottom);
        Line(painter, right, bottom, 0, bottom);
        painter.setPen(kBlack);
        const QString name = GetUnitName(true);
        const QFontMetrics metrics(font_);
        painter.drawText(QPoint((width() - metrics.horizontalAdvance(name)) / 2,
                                (height() - metrics.height()) / 2 + metrics.ascent()),
                         name);
    }
    painter.end();
    QPainter(this).drawImage(0, 0, band);
}

void CRuler::DrawTicks(QPainter& painter, int nearPixel, int farPixel)
{
    const RulerUnit& row = RulerUnitRow(unit_);
    // Room for the widest label, taken as labelDigits nines, five at most.
    const int labelWidth = QFontMetrics(font_).horizontalAdvance(QString::fromLatin1("99999").left(row.labelDigits));
    for (const RulerTick& tick : Scale().PlanTicks(nearPixel, farPixel, labelWidth)) {
        if (tick.label) {
            painter.setPen(kBlack);
            DrawLabel(painter, tick.pixel + 2, 1, QString::fromStdString(*tick.label));
        }
        // Each kind halves the tick: with thickness 20, kind 0 is 20 pixels long, kind 1 is 10 and
        // kind 2 is 5.
        const int to = thickness_ + 1 - (thickness_ >> tick.kind);
        painter.setPen(kBlack);
        DrawTickMark(painter, tick.pixel, thickness_ + 1, to);
        painter.setPen(kLight);
        DrawTickMark(painter, tick.pixel + 1, thickness_ + 1, to);
    }
}

void CRuler::DrawGridMarks(QPainter& painter, int nearPixel, int farPixel)
{
    const RulerScale scale = Scale();
    const std::int64_t pixelsPerInch = std::abs(scale.deviceExtent), unitsPerInch = scale.logicalExtent;
    // Marks closer than 3 pixels are not drawn. The test also turns away a negative spacing, so in
    // the loop below the pixel grows until it passes farPixel.
    if (unitsPerInch == 0 || pixelsPerInch == 0 || MulDivRound(snapStep_, pixelsPerInch, unitsPerInch * 10) < 3) return;
    painter.setPen(kBlack);
    std::int64_t position = (scale.origin + MulDiv(nearPixel, unitsPerInch, pixelsPerInch)) * 10;
    // Rounds up to a multiple of the step; the double remainder keeps negatives right: step 25
    // turns 60 into 75 and -60 into -50, and leaves 50 alone.
    position += (snapStep_ - ((position % snapStep_) + snapStep_) % snapStep_) % snapStep_;
    for (;; position += snapStep_) {
        const int pixel = static_cast<int>(
            MulDivRound(position - 10 * std::int64_t { scale.origin }, pixelsPerInch, unitsPerInch * 10));
        if (pixel > farPixel) break;
        for (int i = 0; i <= 2; ++i) {
            DrawTickMark(painter, pixel + i, thickness_ + 4 + i, thickness_ + 7);
            DrawTickMark(painter, pixel - i, thickness_ + 4 + i, thickness_ + 7);
        }
    }
}

void CHorzRuler::DrawLineAlong(QPainter& painter, int across, int from)
{
    Line(painter, from, across, width(), across);
}
void CHorzRuler::DrawLineAcross(QPainter& painter, int along, int from) { Line(painter, along, from, along, height()); }
void CHorzRuler::DrawTickMark(QPainter& painter, int along, int from, int to) { Line(painter, along, from, along, to); }

void CVertRuler::DrawLineAlong(QPainter& painter, int across, int from)
{
    Line(painter, across, from, across, height());
}
void CVertRuler::DrawLineAcross(QPainter& painter, int along, int from) { Line(painter, from, along, width(), along); }
void CVertRuler::DrawTickMark(QPainter& painter, int along, int from, int to) { Line(painter, from, along, to, along); }
// The text stays upright; here along is its top edge, so the ascent is added to that to reach the
// baseline.
void CVertRuler::DrawLabel(QPainter& painter, int along, int across, const QString& text)
{
    painter.drawText(QPoint(across, along + painter.fontMetrics().ascent()), text);
}
