#include "CRadioBitmap.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "ControlBackground.h"
#include "SkinImage.h"

CRadioBitmap::CRadioBitmap(QWidget* parent) : QAbstractButton(parent) { setFocusPolicy(Qt::StrongFocus); }

void CRadioBitmap::LoadBitmaps(unsigned uncheckedImage, unsigned uncheckedMask, unsigned checkedImage,
                               unsigned checkedMask)
{
    uncheckedImage_ = LoadSkinBitmap(uncheckedImage);
    uncheckedMask_ = LoadSkinBitmap(uncheckedMask);
    checkedImage_ = LoadSkinBitmap(checkedImage);
    checkedMask_ = LoadSkinBitmap(checkedMask);
    update();
}

QSize CRadioBitmap::sizeHint() const { return { 150, 21 }; }

void CRadioBitmap::SetCheck(int check)
{
    checked_ = check >= 1;
    update();
    if (checked_ && automatic_) UncheckGroup();
}

// The group is the run of sibling radio bitmaps from the nearest group start
// at or before this button to the next group start. Any other kind of widget
// met on the way back ends the walk without unchecking anything.
void CRadioBitmap::UncheckGroup()
{
    QWidget* parent = parentWidget();
    if (!parent) return;
    QList<QWidget*> siblings;
    for (QObject* child : parent->children())
        if (auto* widget = qobject_cast<QWidget*>(child)) siblings.push_back(widget);
    qsizetype start = siblings.indexOf(this);
    while (true) {
        auto* radio = qobject_cast<CRadioBitmap*>(siblings[start]);
        if (!radio) return;
        if (radio->GroupStart()) break;
        if (start == 0) return;
        --start;
    }
    for (qsizetype i = start; i < siblings.size(); ++i) {
        auto* radio = qobject_cast<CRadioBitmap*>(siblings[i]);
        if (!radio) break;
        if (i > start && radio->GroupStart()) break;
        if (radio != this && radio->GetCheck()) {
            radio->SetCheck(0);
            radio->repaint();
        }
    }
}

void CRadioBitmap::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) pressed_ = true;
}

// Only a release that ends a press on this button checks it and reports the
// click, wherever the pointer is let go.
void CRadioBitmap::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    SetCheck(1);
    emit clicked(true);
}

void CRadioBitmap::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void CRadioBitmap::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space) {
        SetCheck(1);
        emit clicked(true);
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void CRadioBitmap::paintEvent(QPaintEvent*)
{
    const QImage& image = checked_ ? checkedImage_ : uncheckedImage_;
    const QImage& mask = checked_ ? checkedMask_ : uncheckedMask_;
    QPainter p(this);
    DrawMasked(p, QPoint(0, 0), image, mask);
    p.setPen(FromColorRef(checked_ ? checkedText_ : uncheckedText_));
    const QFontMetrics metrics(font());
    const int y = (height() - metrics.height()) / 2;
    p.drawText(image.isNull() ? 0 : image.width(), y + metrics.ascent(), text());
}
