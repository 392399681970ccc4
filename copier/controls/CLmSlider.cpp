/*
 * Draws a thumb over a copy of the parent's background and turns mouse and key input into
 * positions and signals. Mouse handlers convert x to a position through geometry_, store it with
 * SetPos and then notify; keys compute the position themselves. Attach fixes the size and thumb,
 * so the widget's geometry and proportions have to be set before it. The images are made at the
 * first paint and kept, so the thumb colour has to be set before then as well.
 */
#include "CLmSlider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QEvent>
#include <QPainter>
#include <cstdlib>

#include "ControlBackground.h"
#include "SkinImage.h"
#include "StippleRect.h"

CLmSlider::CLmSlider(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CLmSlider::Attach(int controlId)
{
    controlId_ = controlId;
    geometry_.width = width();
    geometry_.height = height();
    // The proportions are read here only for the thumb; a later SetProportions affects it when
    // Attach runs again.
    geometry_.SetThumbFromProportions(proportions_[0], proportions_[1], proportions_[2]);
}

bool CLmSlider::Create(unsigned, const QRect& rect, QWidget* parent, int controlId)
{
    setParent(parent);
    setWindowTitle(QStringLiteral("Slider"));
    // The geometry has to be set before Attach, which reads the widget's width and height.
    setGeometry(rect);
    Attach(controlId);
    show();
    return true;
}

void CLmSlider::SetGradient(int redStart, int redEnd, int greenStart, int greenEnd, int blueStart, int blueEnd)
{
    gradient_ = { redStart, redEnd, greenStart, greenEnd, blueStart, blueEnd };
    gradientSet_ = true;
}

void CLmSlider::SetRange(int minimum, int maximum)
{
    geometry_.minimum = minimum;
    geometry_.maximum = maximum;
    // A position outside the new range goes to the minimum, not to the nearer end: 80 becomes 0
    // when the range shrinks to 0 to 50. No signal is sent.
    if (position_ < minimum || position_ > maximum) position_ = minimum;
}

void CLmSlider::SetPos(int position)
{
    // Stores the value without a range check and without a signal; the input handlers notify
    // separately, so a call from the owner is silent.
    position_ = position;
    update();
}

void CLmSlider::SetProportions(int denominator, int thumbWidthUnits, int thumbHeightUnits, int gradientHeightUnits)
{
    proportions_ = { denominator, thumbWidthUnits, thumbHeightUnits, gradientHeightUnits };
}

void CLmSlider::CreateBitmaps()
{
    background_ = CaptureParentBackground(*this);
    // At least one pixel each way, since a painter cannot draw on an empty image.
    const int w = std::max(geometry_.thumbWidth, 1), h = std::max(geometry_.thumbHeight, 1);
    thumbImage_ = QImage(w, h, QImage::Format_RGB32);
    thumbImage_.fill(Qt::black);
    thumbMask_ = QImage(w, h, QImage::Format_RGB32);
    thumbMask_.fill(Qt::white);
    {
        QPainter image(&thumbImage_);
        // The face covers all but the last column and row, which form a black shadow starting one
        // pixel in. The mask below repeats these shapes in black and stays white only at the top
        // right and bottom left corners.
        image.fillRect(QRect(0, 0, w - 1, h - 1), FromColorRef(GetColor3()));
        image.fillRect(QRect(w - 1, 1, 1, h - 1), Qt::black);
        image.fillRect(QRect(1, h - 1, w - 1, 1), Qt::black);
        QPainter mask(&thumbMask_);
        mask.fillRect(QRect(0, 0, w - 1, h - 1), Qt::black);
        mask.fillRect(QRect(w - 1, 1, 1, h - 1), Qt::black);
        mask.fillRect(QRect(1, h - 1, w - 1, 1), Qt::black);
    }
    bitmapsMade_ = true;
}

void CLmSlider::paintEvent(QPaintEvent*)
{
    if (!bitmapsMade_) CreateBitmaps();
    // Works on a copy so that the stored background stays free of the thumb. The inner block ends
    // its painter before the finished picture goes to the screen in one step.
    QImage composition = background_.copy();
    {
        QPainter p(&composition);
        DrawMasked(p, QPoint(geometry_.ThumbLeft(position_), geometry_.ThumbTop()), thumbImage_, thumbMask_);
        if (ShowsDisabled(*this)) {
            const QPoint origin = StippleOrigin(*this);
            StippleRect(p, composition.rect(), origin.x(), origin.y());
        }
    }
    QPainter(this).drawImage(0, 0, composition);
}

void CLmSlider::DrawGradient(QPainter& painter) const
{
    const int w = geometry_.width;
    if (w <= 0) return;
    // The stripe takes its share of the height: 25 pixels with proportions 1 of 5 give 5. A zero
    // denominator gives no stripe.
    const int stripe = proportions_[0] ? geometry_.height * proportions_[3] / proportions_[0] : 0;
    int lastR = -100, lastG = -100, lastB = -100, lastX = 0;
    for (int i = 0; i <= w; ++i) {
        int r = gradient_[0] + i * (gradient_[1] - gradient_[0]) / w;
        int g = gradient_[2] + i * (gradient_[3] - gradient_[2]) / w;
        int b = gradient_[4] + i * (gradient_[5] - gradient_[4]) / w;
        if (r < 0) g -= r, b -= r;
        if (g < 0) r -= g, b -= g;
        if (b < 0) r -= b, g -= b;
        const int moved = std::max({ std::abs(r - lastR), std::abs(g - lastG), std::abs(b - lastB) });
        // Columns are gathered into bands until a component has moved by 5, and each band takes
        // the colour of its right end. With red rising from 0 to 100 over 100 pixels, the bands
        // are 5 wide. The test for i == w paints the remainder.
        if (moved >= 5 || i == w) {
            painter.fillRect(QRect(lastX, 0, i - lastX, stripe), QColor(r & 0xFF, g & 0xFF, b & 0xFF));
            lastR = r, lastG = g, lastB = b, lastX = i;
        }
    }
}

void CLmSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    if (dragCursor_) setCursor(*dragCursor_);
    dragging_ = true;
    // A press anywhere moves the thumb there at once, and it is reported even if the position
    // stays the same.
    SetPos(geometry_.PositionFromX(event->position().toPoint().x()));
    NotifyChange();
}

void CLmSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_) return;
    SetPos(geometry_.PositionFromX(event->position().toPoint().x()));
    NotifyChange();
}

void CLmSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    if (dragging_) {
        if (hoverCursor_)
            setCursor(*hoverCursor_);
        else
            unsetCursor();
    }
    // The drag ends before the last position is stored. Receivers get the change first and then
    // the release, so the final value is known when the gesture ends.
    dragging_ = false;
    SetPos(geometry_.PositionFromX(event->position().toPoint().x()));
    NotifyChange();
    NotifyRelease();
}

void CLmSlider::keyPressEvent(QKeyEvent* event)
{
    // Page keys move by a tenth of the range, rounded down: 25 for 0 to 255. They are clamped to
    // the ends, and Page Up goes towards the minimum.
    const int minimum = geometry_.minimum, maximum = geometry_.maximum, step = (maximum - minimum) / 10;
    std::optional<int> next;
    switch (event->key()) {
    case Qt::Key_PageUp:
        if (position_ > minimum) next = std::max(position_ - step, minimum);
        break;
    case Qt::Key_PageDown:
        if (position_ < maximum) next = std::min(position_ + step, maximum);
        break;
    case Qt::Key_End:
        if (position_ < maximum) next = maximum;
        break;
    case Qt::Key_Home:
        if (position_ > minimum) next = minimum;
        break;
    case Qt::Key_Left:
        if (position_ > minimum) next = position_ - 1;
        break;
    case Qt::Key_Right:
        if (position_ < maximum) next = position_ + 1;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // next stays empty when the thumb is already at the end the key leads to, so no change is
    // reported. repaint shows the new position before the receivers run.
    if (next) {
        SetPos(*next);
        repaint();
        NotifyChange();
    }
}

void CLmSlider::keyReleaseEvent(QKeyEvent* event)
{
    // A held key also produces repeated releases; skipping them leaves one sliderRelease, when the
    // key is really let go.
    if (event->isAutoRepeat()) return;
    switch (event->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Right:
        NotifyRelease();
        return;
    default:
        QWidget::keyReleaseEvent(event);
    }
}

void CLmSlider::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The stipple over a disabled slider is applied while painting, so a change of state needs a
    // new paint.
    if (event->type() == QEvent::EnabledChange) update();
}
