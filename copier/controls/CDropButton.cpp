/*
 * Opens a drop-down list from a button press and carries the chosen row back to the owner. A left
 * press runs OpenList, which makes the pop-up, lets the owner fill it during the first
 * notification and then shows it. When the list ends, dropChoice reaches OnDropChoice, which
 * notifies again and destroys the pop-up. popup_ is the shared state: while it holds a created
 * window, a second open is refused and the framed button is drawn sunken. The bitmap variant
 * paints skin images without a frame and stays down until its list ends.
 */
#include "CDropButton.h"

#include "ControlBackground.h"

#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>

#include "SkinImage.h"

CDropButton::CDropButton(QWidget* parent, bool noPopup) : QAbstractButton(parent), noPopup_(noPopup) { }

CDropButton::~CDropButton() = default;

void CDropButton::OpenList()
{
    if (noPopup_ || PopupWindowExists()) return; // one list at a time
    popup_ = CreatePopup();
    if (!popup_) return;
    connect(popup_.get(), &CDropList::dropChoice, this, &CDropButton::OnDropChoice);
    NotifyParent(); // the owner fills the items now
    // Row bitmaps have to be set before Popup, because that call builds the list and measures its
    // rows.
    PreparePopup(*popup_);
    popup_->Popup(this, QRect(mapToGlobal(QPoint(0, 0)), size()), true);
    // The inner list exists only once Popup has run, so the font is handed over afterwards.
    if (auto* bitmapPopup = dynamic_cast<CDropListBitmap*>(popup_.get())) bitmapPopup->SetListFont(font());
    repaint();
}

void CDropButton::PressOpensList(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    QAbstractButton::mousePressEvent(event);
    OpenList();
}

void CDropButton::mousePressEvent(QMouseEvent* event)
{
    PressOpensList(event);
    const QPointF at = event->position();
    // The release is posted, so it runs after this handler has returned and lets the base class
    // lift the button. The position is copied because the event itself is gone by then.
    QMetaObject::invokeMethod(
        this,
        [this, at] {
            QMouseEvent release(QEvent::MouseButtonRelease, at, mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
            QAbstractButton::mouseReleaseEvent(&release);
        },
        Qt::QueuedConnection);
}

void CDropButton::OnDropChoice(int index)
{
    // GetChoice gives the row only during this notification; afterwards it is -1 again. The pop-up
    // has to outlive the call, since the owner recognises it by PopupWindowExists.
    choice_ = index;
    NotifyParent();
    popup_.reset();
    choice_ = -1;
    setDown(false);
    update();
}

void CDropButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette::ColorGroup group = DrawingColorGroup(*this);
    const QColor highlight = palette().color(group, QPalette::Light), face = palette().color(group, QPalette::Button),
                 shadow = palette().color(group, QPalette::Dark);
    const int r = width() - 1, b = height() - 1;
    auto line = [&p](QColor c, QPoint from, QPoint to) {
        p.setPen(c);
        p.drawLine(from, to);
    };
    if (isDown() || PopupWindowExists()) {
        line(shadow, { 0, b }, { 0, 0 });
        line(shadow, { 0, 0 }, { r, 0 });
        p.setPen(face);
        p.drawRect(QRect(QPoint(1, 1), QPoint(r - 1, b - 1)));
        line(highlight, { r - 1, 3 }, { r - 1, b - 1 });
        line(highlight, { r - 1, b - 1 }, { 3, b - 1 });
        line(shadow, { 2, b - 2 }, { 2, 2 });
        line(shadow, { 2, 2 }, { r - 1, 2 });
        // Both faces are width - 6 by height - 6, but the pressed one sits one pixel further right
        // and down: at width 30 it spans 3 to 26 here and 2 to 25 when raised.
        DrawFace(p, QRect(QPoint(3, 3), QPoint(width() - 4, height() - 4)), ShowsDisabled(*this));
    } else {
        line(highlight, { 0, b - 1 }, { 0, 0 });
        line(highlight, { 0, 0 }, { r - 1, 0 });
        line(shadow, { r, 0 }, { r, b });
        line(shadow, { r, b }, { 0, b });
        line(shadow, { 1, b - 1 }, { r - 1, b - 1 });
        line(shadow, { r - 1, b - 1 }, { r - 1, 1 });
        line(shadow, { 1, b - 2 }, { 1, 1 });
        line(shadow, { 1, 1 }, { r - 2, 1 });
        line(highlight, { r - 2, 2 }, { r - 2, b - 2 });
        line(highlight, { r - 2, b - 2 }, { 2, b - 2 });
        DrawFace(p, QRect(QPoint(2, 2), QPoint(width() - 5, height() - 5)), ShowsDisabled(*this));
    }
}

void CBitmapDropButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    DrawFace(p, rect(), ShowsDisabled(*this));
}

CBitmapDropButton::CBitmapDropButton(QWidget* parent, bool noPopup) : CDropButton(parent, noPopup) { }

void CBitmapDropButton::LoadBitmaps(unsigned face, unsigned faceMask, unsigned rowBitmap, unsigned rowMask)
{
    // A zero face changes nothing, the row bitmaps included. A face that fails to load keeps the
    // current size but still stores the row numbers.
    if (face == 0) return;
    face_ = LoadSkinBitmap(face);
    if (!face_.isNull()) {
        resize(face_.size());
        faceMask_ = LoadSkinBitmap(faceMask);
    }
    rowBitmap_ = rowBitmap;
    rowMask_ = rowMask;
    update();
}

void CBitmapDropButton::SetCaption(const QString& text)
{
    caption_ = text.left(kMaxCaption);
    update();
}

std::unique_ptr<CDropList> CBitmapDropButton::CreatePopup() { return std::make_unique<CDropListBitmap>(); }

void CBitmapDropButton::PreparePopup(CDropList& popup)
{
    if (auto* bitmapPopup = dynamic_cast<CDropListBitmap*>(&popup)) bitmapPopup->SetItemBitmaps(rowBitmap_, rowMask_);
}

void CBitmapDropButton::mouseReleaseEvent(QMouseEvent* event)
{
    // With the list open the mouse goes to the list, so the pointer can move
    // into it and pick a row with the next click.
    if (PopupWindowExists()) {
        GetPopup()->CaptureMouse();
        return;
    }
    CDropButton::mouseReleaseEvent(event);
}

void CBitmapDropButton::DrawFace(QPainter& painter, const QRect& rect, bool)
{
    DrawMasked(painter, QPoint(0, 0), face_, faceMask_);
    painter.setPen(palette().color(DrawingColorGroup(*this), QPalette::WindowText));
    const QFontMetrics metrics(font());
    // Centres the caption: a 50 pixel text in an 80 pixel face starts 15 pixels in. The baseline
    // below is raised by the descent, so the descenders end at the bottom edge.
    const int x = rect.left() + (rect.width() - metrics.horizontalAdvance(caption_)) / 2;
    painter.drawText(x, rect.bottom() + 1 - metrics.descent(), caption_);
}
