/*
 * Formats a number with its sign and paints it centred, over a copy of the parent's background if
 * one was asked for. That copy and the font are made in the first paint that needs them and then
 * reused, the font sized from the height at that moment. A change of the enabled state schedules a
 * repaint.
 */
#include "CValueDisplay.h"

#include <QEvent>
#include <QPainter>
#include <cstdlib>

#include "ControlBackground.h"
#include "StippleRect.h"

QString FormatSignedValue(int value, int width)
{
    // Widened first, because the absolute value of the lowest int does not fit an int.
    const QString digits = QString::number(std::abs(static_cast<long long>(value)));
    const QString sign = value < 0 ? QStringLiteral("-") : QStringLiteral("+");
    // The width counts the sign: 7 at width 4 gives +007. Longer numbers are not cut.
    const int zeros = std::max(0, width - 1 - static_cast<int>(digits.size()));
    return sign + QString(zeros, QLatin1Char('0')) + digits;
}

CValueDisplay::CValueDisplay(QWidget* parent) : QWidget(parent) { }

void CValueDisplay::SetValue(int value)
{
    value_ = value;
    if (isEnabled()) repaint();
}

void CValueDisplay::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) update();
}

void CValueDisplay::paintEvent(QPaintEvent*)
{
    if (captureBackground_ && background_.isNull()) background_ = CaptureParentBackground(*this);
    if (!font_) {
        QFont font(QStringLiteral("Courier New"));
        font.setStyleHint(QFont::Monospace);
        font.setPixelSize(std::max(1, height() - 2));
        font.setWeight(QFont::Light);
        font_ = font;
        setFont(font);
    }
    QPainter p(this);
    if (!background_.isNull()) p.drawImage(0, 0, background_);
    if (ShowsDisabled(*this)) {
        const QPoint origin = StippleOrigin(*this);
        StippleRect(p, rect(), origin.x(), origin.y());
    }
    p.setFont(*font_);
    p.setPen(QColor(0xC0, 0xC0, 0xC0));
    const QString text = Text();
    const QFontMetrics metrics(*font_);
    const int x = (width() - metrics.horizontalAdvance(text)) / 2;
    const int y = (height() - metrics.height()) / 2;
    // drawText takes the baseline, hence the added ascent.
    p.drawText(x, y + metrics.ascent(), text);
}
