/*
 * Opens a list of rows in a pop-up window, follows the pointer and keys over it, and reports the
 * row picked. CDropList keeps the item data and the chosen index; each Popup call builds a fresh
 * CDropListBox child, sizes it and only then fills it. The box holds selection, scrolling and
 * tracking and posts a single listEnd, which OnListEnd turns into a posted dropChoice. Both steps
 * go through the event loop, so a receiver can destroy the sender without pulling it from under a
 * running mouse or key handler.
 */
#include "CDropList.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "SkinImage.h"

// On an 800 x 600 screen, a 150 x 60 list for a 20-pixel-high button at (700, 560) would reach x
// 850 and y 640, so it opens at (650, 500).
QPoint PlaceDropList(const QRect& anchor, QSize list, QSize screen)
{
    int x = anchor.left();
    int y = anchor.top() + anchor.height();
    if (x + list.width() > screen.width()) x = screen.width() - list.width();
    if (y + list.height() > screen.height()) y = anchor.top() - list.height();
    return { x, y };
}

CDropListBox::CDropListBox(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

void CDropListBox::AddRow(quintptr data)
{
    rows_.push_back(data);
    update();
}

// Counts whole rows: 130 pixels of 20-pixel rows give 6. The minimum of 1 keeps the scrolling sums
// valid while the box is lower than one row.
int CDropListBox::VisibleRows() const { return rowHeight_ > 0 ? std::max(1, height() / rowHeight_) : 1; }

// A row outside the list clears the selection, so callers can pass RowAt's -1 straight through.
void CDropListBox::SetSelection(int row)
{
    selection_ = (row >= 0 && row < Count()) ? row : -1;
    if (selection_ >= 0) ScrollToShow(selection_);
    update();
}

void CDropListBox::ScrollToShow(int row)
{
    if (row < top_) top_ = row;
    // With six rows visible from row 0, showing row 7 makes row 2 the top.
    if (row >= top_ + VisibleRows()) top_ = row - VisibleRows() + 1;
    // When all rows fit, Count() - VisibleRows() is zero or negative and the outer max keeps the
    // top at 0.
    top_ = std::max(0, std::min(top_, Count() - VisibleRows()));
}

int CDropListBox::RowAt(QPoint at) const
{
    if (rowHeight_ <= 0) return -1;
    const int row = top_ + at.y() / rowHeight_;
    // The sign test is needed because integer division rounds toward zero: y = -5 would otherwise
    // count as the top row.
    return at.y() >= 0 && row < Count() ? row : -1;
}

void CDropListBox::EndList(bool ok)
{
    // ended_ is never reset, so Enter followed by a loss of focus still gives one end; reopening
    // works because Popup makes a new box.
    if (ended_) return;
    ended_ = true;
    // The selection is read now, not on delivery, so later pointer moves can't change the result.
    // It may be -1 when Enter comes with nothing selected.
    const int value = ok ? selection_ : kCancelled;
    QMetaObject::invokeMethod(
        this, [this, value] { emit listEnd(value); }, Qt::QueuedConnection);
}

void CDropListBox::Press(QPoint at)
{
    pressSeen_ = true;
    tracking_ = true;
    inside_ = rect().contains(at);
    if (inside_) SetSelection(RowAt(at));
}

// Tracking starts on first entry, without a press. Outside the box the selection stays put; above
// or below it, each move event scrolls one row.
void CDropListBox::Move(QPoint at)
{
    const bool inside = rect().contains(at);
    if (!tracking_) {
        // The row under the pointer lights up as soon as the pointer enters.
        if (inside) {
            tracking_ = true;
            inside_ = true;
            SetSelection(RowAt(at));
        }
        return;
    }
    if (inside != inside_) {
        inside_ = inside;
        update();
    }
    if (inside) {
        SetSelection(RowAt(at));
    } else if (at.x() >= 0 && at.x() < width()) {
        // Dragged past an end: the list scrolls on.
        if (at.y() < 0 && top_ > 0) --top_, update();
        if (at.y() >= height() && top_ + VisibleRows() < Count()) ++top_, update();
    }
}

void CDropListBox::Release(QPoint at)
{
    // The release of the press that opened the list is not a choice.
    if (!pressSeen_) return;
    EndList(rect().contains(at));
}

void CDropListBox::mousePressEvent(QMouseEvent* event) { Press(event->position().toPoint()); }
void CDropListBox::mouseMoveEvent(QMouseEvent* event) { Move(event->position().toPoint()); }
void CDropListBox::mouseReleaseEvent(QMouseEvent* event) { Release(event->position().toPoint()); }

void CDropListBox::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        EndList(false);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        EndList(true);
        return;
    case Qt::Key_Up:
        if (selection_ > 0) SetSelection(selection_ - 1);
        return;
    case Qt::Key_Down:
        if (selection_ + 1 < Count()) SetSelection(selection_ + 1);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void CDropListBox::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // Popup itself gives the box focus with this reason, and a focus change of that kind must not
    // end the list.
    if (event->reason() == Qt::PopupFocusReason) return;
    if (!ended_) {
        ended_ = true;
        QMetaObject::invokeMethod(
            this, [this] { emit listEnd(kFocusLost); }, Qt::QueuedConnection);
    }
}

void CDropListBox::DrawRow(QPainter& painter, int row, const QRect& rect)
{
    // A tracked pointer that has left the box hides the highlight, though selection_ is kept and
    // Enter would still choose it.
    const bool selected = row == selection_ && !(tracking_ && !inside_);
    DrawBitmap(painter, rect, RowData(row), selected);
}

void CDropListBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    for (int row = top_; row < Count() && (row - top_) * rowHeight_ < height(); ++row)
        DrawRow(p, row, QRect(0, (row - top_) * rowHeight_, width(), rowHeight_));
}

CBitmapDropList::CBitmapDropList(QWidget* parent) : CDropListBox(parent) { }

void CBitmapDropList::LoadBitmaps(unsigned rowBitmap, unsigned rowMask)
{
    if (rowBitmap == 0) return;
    rowImage_ = LoadSkinBitmap(rowBitmap);
    // Returning before the sizes are assigned is what keeps the default row size.
    if (rowImage_.isNull()) return;
    rowMask_ = LoadSkinBitmap(rowMask);
    rowWidth_ = rowImage_.width();
    rowHeight_ = rowImage_.height();
}

void CBitmapDropList::DrawBitmap(QPainter& painter, const QRect& row, quintptr data, bool selected)
{
    DrawMasked(painter, row.topLeft(), rowImage_, rowMask_);
    // The item data is used as a QString pointer, so the caption must outlive the open list at the
    // same address; null draws the row without text.
    if (const auto* caption = reinterpret_cast<const QString*>(data)) {
        const QColor text = palette().color(QPalette::WindowText);
        // The XOR flips red, green and blue: black text becomes white on the selected row.
        painter.setPen(selected ? QColor(text.rgb() ^ 0xFFFFFFu) : text);
        const QFontMetrics metrics(painter.font());
        const int x = row.left() + (row.width() - metrics.horizontalAdvance(*caption)) / 2;
        painter.drawText(x, row.bottom() + 1 - metrics.descent(), *caption);
    }
}

// Arrows are only drawn, over the first and sixth visible rows; a press there picks the row. With
// nine rows scrolled to row 2, row 2 gets the up arrow and row 7 the down arrow.
void CBitmapDropList::DrawRow(QPainter& painter, int row, const QRect& rect)
{
    CDropListBox::DrawRow(painter, row, rect);
    const int visible = rect.top() / std::max(rowHeight_, 1);
    const int r = rect.right() + 1, t = rect.top(), b = rect.bottom() + 1;
    painter.save();
    painter.setPen(Qt::black);
    painter.setBrush(Qt::black);
    if (visible == 0 && row != 0)
        painter.drawPolygon(QPolygon({ QPoint(r - 3, b - 3), QPoint(r - 9, b - 3), QPoint(r - 6, t + 3) }));
    if (visible == kMaxVisibleRows - 1 && row != Count() - 1)
        painter.drawPolygon(QPolygon({ QPoint(r - 3, t + 3), QPoint(r - 9, t + 3), QPoint(r - 6, b - 3) }));
    painter.restore();
}

// Without WA_NoMouseReplay, the press that closes the pop-up could be replayed to the button
// beneath and open the list again.
CDropList::CDropList() : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint) { setAttribute(Qt::WA_NoMouseReplay); }

CDropList::~CDropList() = default;

// Before the first opening this sets the index Popup will select; afterwards it moves the
// selection in the box and leaves current_ alone. Searching from the end makes the last of equal
// items win.
int CDropList::SelectItem(quintptr data)
{
    if (!created_) {
        for (int i = static_cast<int>(items_.size()) - 1; i >= 0; --i)
            if (IsSameItem(items_[static_cast<size_t>(i)], data)) return current_ = i;
        return -1;
    }
    for (int i = list_->Count() - 1; i >= 0; --i)
        if (IsSameItem(list_->RowData(i), data)) {
            list_->SetSelection(i);
            return i;
        }
    return -1;
}

void CDropList::Popup(QWidget* owner, const QRect& anchor, bool notify)
{
    notify_ = notify;
    // A list still open goes first: its end, even one already on its way,
    // is never reported.
    if (list_) {
        disconnect(list_, nullptr, this, nullptr);
        delete list_;
        list_ = nullptr;
    }
    reported_ = false;
    list_ = CreateList();
    list_->setParent(this);
    connect(list_, &CDropListBox::listEnd, this, &CDropList::OnListEnd);
    const int limit = MaxVisibleRows();
    const int rows = limit > 0 ? std::min(static_cast<int>(items_.size()), limit) : static_cast<int>(items_.size());
    const QSize size(list_->GetListWidth(), list_->GetRowHeight() * rows);
    const int growth = Framed() ? kFrameGrowth : 0;
    const QSize window = size + QSize(growth, growth);
    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    // With no screen known, the huge size means the list is never shifted or flipped.
    const QSize screenSize = screen ? screen->geometry().size() : QSize(1 << 20, 1 << 20);
    setGeometry(QRect(PlaceDropList(anchor, window, screenSize), window));
    const int inset = Framed() ? kFrameInset : 0;
    // Geometry, rows, selection must follow in this order: SetSelection scrolls by the box's
    // height and rejects an index beyond the rows added so far.
    list_->setGeometry(QRect(QPoint(inset, inset), size));
    for (quintptr item : items_) list_->AddRow(item);
    list_->SetSelection(current_);
    created_ = true;
    show();
    list_->setFocus(Qt::PopupFocusReason);
}

void CDropList::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int w = width(), h = height();
    p.fillRect(rect(), palette().color(QPalette::Button));
    // Three polylines of one pixel, each without its end point.
    auto polyline = [&p](const QColor& colour, QPoint a, QPoint b, QPoint c) {
        p.setPen(colour);
        // drawLine includes both ends, so each segment stops one pixel short: the line from (2, h
        // - 4) to (2, 2) ends at (2, 3).
        const QPoint towardB((b.x() > a.x()) - (b.x() < a.x()), (b.y() > a.y()) - (b.y() < a.y()));
        const QPoint towardC((c.x() > b.x()) - (c.x() < b.x()), (c.y() > b.y()) - (c.y() < b.y()));
        p.drawLine(a, b - towardB);
        p.drawLine(b, c - towardC);
    };
    polyline(palette().color(QPalette::Dark), { 2, h - 4 }, { 2, 2 }, { w - 2, 2 });
    polyline(palette().color(QPalette::Shadow), { 3, h - 5 }, { 3, 3 }, { w - 3, 3 });
    polyline(palette().color(QPalette::Light), { 2, h - 3 }, { w - 3, h - 3 }, { w - 3, 2 });
}

void CDropList::CaptureMouse()
{
    if (list_) list_->grabMouse();
}

// Reached from listEnd and from hideEvent; reported_ lets only the first through. With notify_
// off, neither current_ nor the owner hears of the end.
void CDropList::OnListEnd(int value)
{
    if (!notify_ || reported_) return;
    reported_ = true;
    if (value == CDropListBox::kCancelled || value == CDropListBox::kFocusLost) {
        current_ = -1;
    } else {
        current_ = value;
        OnItemChosen(value);
    }
    // Read after OnItemChosen, so an override that calls SetCurrentIndex changes the reported row.
    const int choice = current_;
    QMetaObject::invokeMethod(
        this, [this, choice] { emit dropChoice(choice); }, Qt::QueuedConnection);
}

// The pop-up sees the pointer outside its list; the list gets it in its own
// coordinates.
void CDropList::mousePressEvent(QMouseEvent* event)
{
    if (!rect().contains(event->position().toPoint())) {
        if (list_) list_->EndList(false);
        return;
    }
    // A press on the frame maps to a point outside the box; releasing there cancels.
    if (list_) list_->Press(list_->mapFrom(this, event->position().toPoint()));
}
void CDropList::mouseMoveEvent(QMouseEvent* event)
{
    if (list_) list_->Move(list_->mapFrom(this, event->position().toPoint()));
}
void CDropList::mouseReleaseEvent(QMouseEvent* event)
{
    if (list_) list_->Release(list_->mapFrom(this, event->position().toPoint()));
}

void CDropList::hideEvent(QHideEvent* event)
{
    // Closed from outside (another window, a click elsewhere): no choice.
    QWidget::hideEvent(event);
    if (list_ && !reported_) OnListEnd(CDropListBox::kFocusLost);
}

// The bitmaps are loaded here because Popup reads the row width and height right after this call.
CDropListBox* CDropListBitmap::CreateList()
{
    auto* list = new CBitmapDropList(this);
    list->LoadBitmaps(rowBitmap_, rowMask_);
    return list;
}

void CDropListBitmap::SetListFont(const QFont& font)
{
    setFont(font);
    if (List()) List()->setFont(font);
}
