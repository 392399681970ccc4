/*
 * Keeps a stack of overlapping tabs whose order in the list is their depth, the first being in
 * front. Painting walks the list from its end, so the front tab is drawn last, while a click tries
 * the tabs from the start. A click on a tab behind moves it to the head of the list and switches
 * the pages. The union of the tab masks becomes the widget's own mask.
 */
#include "CTabStrip.h"

#include <QMouseEvent>
#include <QPainter>
#include <stdexcept>

#include "CResourceDib.h"
#include "SkinImage.h"

void CTabItem::SetBitmaps(unsigned front, unsigned mask, unsigned back)
{
    try {
        front_ = CResourceDib(front & 0xFFFFu).Image();
        mask_ = CResourceDib(mask & 0xFFFFu).Image();
        // A tab counts as lying behind once its pictures load; AddTab clears this for the first in
        // the list.
        back_ = true;
        back_image_ = CResourceDib(back & 0xFFFFu).Image();
    } catch (const std::exception&) {
        throw std::runtime_error("can't load bitmaps for tabs");
    }
}

void CTabItem::Select()
{
    // The page is touched only when the state changes, and the QPointer reads null once the page
    // is destroyed.
    if (!shown_ && page_) page_->show();
    shown_ = true;
}

void CTabItem::Deselect()
{
    if (shown_ && page_) page_->hide();
    shown_ = false;
}

bool CTabItem::HitTest(int x, int y) const
{
    if (x < 0 || y < 0 || x >= front_.width() || y >= front_.height()) return true;
    if (mask_.isNull()) return true;
    return MaskPixelIsBlack(mask_, x, y);
}

void CTabItem::Draw(QPainter& painter) const
{
    if (mask_.isNull()) {
        painter.drawImage(0, 0, front_);
        return;
    }
    DrawMasked(painter, QPoint(0, 0), back_ ? back_image_ : front_, mask_);
}

void CTabItem::MakeDimBitmap()
{
    QImage dim = front_.convertToFormat(QImage::Format_RGB32);
    // A tab in front keeps its colours (2 / 2); one behind gets two thirds, so 240 becomes 160.
    const int divisor = (back_ ? 1 : 0) + 2;
    for (int y = 0; y < dim.height(); ++y)
        for (int x = 0; x < dim.width(); ++x) {
            const QRgb c = dim.pixel(x, y);
            dim.setPixel(x, y, qRgb(qRed(c) * 2 / divisor, qGreen(c) * 2 / divisor, qBlue(c) * 2 / divisor));
        }
    back_image_ = dim;
}

CTabStrip::CTabStrip(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

void CTabStrip::AddTab(std::unique_ptr<CTabItem> tab)
{
    tabs_.push_back(std::move(tab));
    tabs_.front()->SetBack(false);
    UpdateShape();
    update();
}

// The strip takes the mouse only over the tabs' shapes.
void CTabStrip::UpdateShape()
{
    QRegion region;
    for (const auto& tab : tabs_) region += tab->Mask().isNull() ? QRegion(rect()) : RegionFromMask(tab->Mask());
    if (region.isEmpty())
        clearMask();
    else
        setMask(region);
}

void CTabStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    for (auto it = tabs_.rbegin(); it != tabs_.rend(); ++it) (*it)->Draw(p);
}

void CTabStrip::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    for (size_t i = 0; i < tabs_.size(); ++i) {
        if (!tabs_[i]->HitTest(point.x(), point.y())) continue;
        if (i == 0) return;
        tabs_.front()->Deselect();
        tabs_.front()->SetBack(true);
        // Taking the tab out and putting it at the head keeps the order of the others: A, B, C
        // becomes C, A, B. The indices have shifted by then, so the loop must end here.
        auto hit = std::move(tabs_[i]);
        tabs_.erase(tabs_.begin() + static_cast<std::ptrdiff_t>(i));
        hit->Select();
        hit->SetBack(false);
        tabs_.insert(tabs_.begin(), std::move(hit));
        update();
        return;
    }
}
