/*
 * A button that opens a drop-down list on a left press and takes the chosen row back from it. The
 * base class owns the popup and fixes the order of the steps, while CBitmapDropButton supplies the
 * list, its row bitmaps and the face. The owner is notified as the list opens, and again when a
 * row is chosen.
 */
#include "CDropButton.h"

#include <QMouseEvent>
#include <QPainter>

#include "SkinImage.h"

CDropButton::CDropButton(QWidget* parent, bool noPopup) : QAbstractButton(parent), noPopup_(noPopup) {}

CDropButton::~CDropButton() = default;

void CDropButton::OpenList() {
  if (noPopup_ || PopupWindowExists()) return;  // one list at a time
  popup_ = CreatePopup();
  if (!popup_) return;
  connect(popup_.get(), &CDropList::dropChoice, this, &CDropButton::OnDropChoice);
  NotifyParent();  // the owner fills the items now
  PreparePopup(*popup_);
  popup_->Popup(this, QRect(mapToGlobal(QPoint(0, 0)), size()), true);
  if (auto* bitmapPopup = dynamic_cast<CDropListBitmap*>(popup_.get())) bitmapPopup->SetListFont(font());
  repaint();
}

void CDropButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  QAbstractButton::mousePressEvent(event);
  OpenList();
}

// choice_ holds the row only while the owner is being notified, so the owner must read it during
// that call. Afterwards it is -1 again, and the list is gone.
void CDropButton::OnDropChoice(int index) {
  choice_ = index;
  NotifyParent();
  popup_.reset();
  choice_ = -1;
  setDown(false);
  update();
}

void CDropButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  DrawFace(p, rect(), !isEnabled());
}

CBitmapDropButton::CBitmapDropButton(QWidget* parent, bool noPopup) : CDropButton(parent, noPopup) {}

// A face of 0 changes nothing at all. If the face cannot be loaded, the size and the old mask
// stay, but the row bitmaps are still taken over.
void CBitmapDropButton::LoadBitmaps(unsigned face, unsigned faceMask, unsigned rowBitmap, unsigned rowMask) {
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

void CBitmapDropButton::SetCaption(const QString& text) {
  caption_ = text.left(kMaxCaption);
  update();
}

std::unique_ptr<CDropList> CBitmapDropButton::CreatePopup() { return std::make_unique<CDropListBitmap>(); }

void CBitmapDropButton::PreparePopup(CDropList& popup) {
  if (auto* bitmapPopup = dynamic_cast<CDropListBitmap*>(&popup)) bitmapPopup->SetItemBitmaps(rowBitmap_, rowMask_);
}

void CBitmapDropButton::mouseReleaseEvent(QMouseEvent* event) {
  // With the list open the mouse goes to the list, so the pointer can move
  // into it and pick a row with the next click.
  if (PopupWindowExists()) {
    GetPopup()->CaptureMouse();
    return;
  }
  CDropButton::mouseReleaseEvent(event);
}

void CBitmapDropButton::DrawFace(QPainter& painter, const QRect& rect, bool) {
  DrawMasked(painter, QPoint(0, 0), face_, faceMask_);
  painter.setPen(palette().color(QPalette::WindowText));
  const QFontMetrics metrics(font());
  const int x = rect.left() + (rect.width() - metrics.horizontalAdvance(caption_)) / 2;
  // QRect::bottom is the last row inside, hence the + 1. With a height of 20 and a descent of 4
  // the baseline is at 16, and the descenders end at the lower edge.
  painter.drawText(x, rect.bottom() + 1 - metrics.descent(), caption_);
}
