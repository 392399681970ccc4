/*
 * Edits a number by single keys and draws it in fixed character positions. DigitEditRules does the
 * arithmetic and the formatting, while the widget keeps the value, the font and the layout. A key
 * changes value_ at once and emits digitChange, but does not repaint; the owner answers with
 * SetValue, which emits nothing and so can be called from the handler. Layout must follow any
 * change of size or digit count, because painting relies on its offsets and font.
 */
#include "CDigitEdit.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>

#include "ControlBackground.h"

namespace {

std::int64_t PowerOfTen(int n)
{
    std::int64_t p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

}

std::int32_t DigitEditRules::TypeDigit(std::int32_t value, int digit) const
{
    std::int64_t typed = value < 0 ? std::int64_t { value } * 10 - digit : std::int64_t { value } * 10 + digit;
    // A signed control gives one position to the sign. With three unsigned digits and a maximum of
    // 999, typing 4 after 123 makes 1234, which wraps to 234. With a maximum of 200 the final
    // clamp turns that 234 into 200.
    const std::int64_t p = PowerOfTen(std::max(1, digitCount - (isSigned ? 1 : 0)));
    if (typed > maximum) {
        typed %= p;
    } else if (typed < minimum) {
        typed = typed < 0 ? -((-typed) % p) : std::int64_t { minimum };
    }
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(typed, minimum, maximum));
}

std::optional<std::int32_t> DigitEditRules::TypeMinus(std::int32_t value) const
{
    // Negated in 64 bits, because the lowest 32-bit value has no positive counterpart.
    const std::int64_t negated = -std::int64_t { value };
    if (negated < minimum || negated > maximum) return std::nullopt;
    return static_cast<std::int32_t>(negated);
}

QString DigitEditRules::Characters(std::int32_t value) const
{
    const QString formatted = QString::number(value);
    const int count = std::clamp(digitCount, 1, CDigitEdit::kMaxDigits);
    QString positions(count, QLatin1Char(' '));
    qsizetype next = formatted.size() - 1;
    for (int position = count - 1; position >= 0; --position) {
        const bool usedUp = next < 0;
        // The minus is not consumed when met, so zeros fill up to position 0 and the sign lands
        // there: -5 in four positions becomes -005. In a signed control a 5 gets a blank in that
        // place.
        const bool minusNext = !usedUp && formatted[next] == QLatin1Char('-');
        if (usedUp || minusNext) {
            if (position == 0 && isSigned)
                positions[position] = minusNext ? QLatin1Char('-') : QLatin1Char(' ');
            else if (position == 0 && minusNext)
                positions[position] = QLatin1Char('-');
            else
                positions[position] = QLatin1Char('0');
        } else {
            positions[position] = formatted[next--];
        }
    }
    return positions;
}

CDigitEdit::CDigitEdit(QWidget* parent) : QWidget(parent), shown_(kMaxDigits, QLatin1Char(' '))
{
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CDigitEdit::Create(const QRect& rect, int controlId, int digitCount, bool isSigned, int fontWeight)
{
    controlId_ = controlId;
    rules_.digitCount = std::clamp(digitCount, 1, kMaxDigits);
    rules_.isSigned = isSigned;
    fontWeight_ = fontWeight;
    setGeometry(rect);
    // Called directly, since setGeometry brings no resizeEvent when the size stays the same. The
    // digit count must be set by now, as Layout divides by it.
    Layout();
    show();
}

void CDigitEdit::SetRange(std::int32_t minimum, std::int32_t maximum)
{
    rules_.minimum = minimum;
    rules_.maximum = maximum;
    // A value outside the new range becomes the minimum, not the nearest limit, and no signal
    // tells the owner.
    if (value_ < minimum || value_ > maximum) value_ = minimum;
}

void CDigitEdit::SetValue(std::int32_t value, bool redraw)
{
    value_ = value;
    if (redraw) repaint();
}

void CDigitEdit::resizeEvent(QResizeEvent*) { Layout(); }

void CDigitEdit::Layout()
{
    const int count = rules_.digitCount;
    // Leaves 3 pixels at each side and 0.4 of a character to spare. A width of 106 with four
    // digits gives 100 / 4.4, so 22 pixels each.
    charWidth_ = static_cast<int>((width() - 6) / (count + 0.4));
    charHeight_ = static_cast<int>((height() - 6) / 1.4);
    xOffset_ = (width() - charWidth_ * count) / 2;
    yOffset_ = (height() - charHeight_) / 2;
    FitFont();
}

// The largest font whose '0' fits a position: smaller trial heights until it
// fits, the width shrinking with them.
void CDigitEdit::FitFont()
{
    if (charWidth_ <= 0 || charHeight_ <= 0) return;
    const int cellWidth = charWidth_;
    const int cellHeight = charHeight_;
    int h = cellHeight;
    int w = cellWidth;
    int zeroWidth = 0, textHeight = 0;
    do {
        QFont font;
        font.setStyleHint(QFont::TypeWriter);
        font.setFamily(QStringLiteral("Liberation Mono"));
        font.setPixelSize(h);
        font.setWeight(static_cast<QFont::Weight>(std::clamp(fontWeight_, 1, 1000)));
        // A monospaced '0' is about 0.6 of the height wide: stretch it to w.
        font.setStretch(std::clamp(w * 100 * 5 / std::max(1, 3 * h), 1, 4000));
        font_ = font;
        const QFontMetrics metrics(font);
        zeroWidth = metrics.horizontalAdvance(QLatin1Char('0'));
        textHeight = metrics.height();
        --h;
        // Keeps the cell's proportions for the next trial: a 22 x 40 cell goes on with height 39
        // and width 21.
        w = cellWidth * h / cellHeight;
    } while ((zeroWidth > cellWidth || textHeight > cellHeight) && h > 0);
    // From here on the positions have the measured size of the font, not that of the cell, so the
    // offsets are centred anew.
    charWidth_ = zeroWidth;
    charHeight_ = textHeight;
    xOffset_ = (width() - charWidth_ * rules_.digitCount) / 2;
    yOffset_ = (height() - charHeight_ - 1) / 2;
}

void CDigitEdit::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), FromColorRef(background_));
    shown_ = rules_.Characters(value_);
    if (!font_) return;
    p.setFont(*font_);
    p.setPen(FromColorRef(text_));
    const QFontMetrics metrics(*font_);
    // Characters are drawn one by one at multiples of charWidth_, which keeps the positions fixed.
    // drawText takes the baseline, hence the ascent.
    for (int position = 0; position < shown_.size(); ++position)
        p.drawText(QPoint(xOffset_ + position * charWidth_, yOffset_ + metrics.ascent()), QString(shown_[position]));
}

void CDigitEdit::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    const QChar key = text.size() == 1 ? text[0] : QChar();
    if (event->key() == Qt::Key_Escape) {
        // Esc is reported only if it changes something, whereas a digit or an accepted minus is
        // reported even when the value stays the same.
        if (value_ != savedValue_) {
            value_ = savedValue_;
            NotifyChange();
        }
        return;
    }
    if (key == QLatin1Char('-')) {
        if (const auto negated = rules_.TypeMinus(value_)) {
            value_ = *negated;
            NotifyChange();
        }
        return;
    }
    if (key >= QLatin1Char('0') && key <= QLatin1Char('9')) {
        value_ = rules_.TypeDigit(value_, key.digitValue());
        NotifyChange();
        return;
    }
    // Other keys are the parent's.
    event->ignore();
}

void CDigitEdit::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    // Each click moves the point Esc returns to, even if the control already has the focus.
    savedValue_ = value_;
}

// A value of -5 is sent as 65531, which a receiver turns back into -5 by reading 16 signed bits.
void CDigitEdit::NotifyChange() { emit digitChange(controlId_, static_cast<int>(value_ & 0xFFFF)); }
