/*
 * Paints a picture with a crop rectangle over it and turns mouse drags into changes of that
 * rectangle, which lives in the tracker. A press stores the hit handle, the start point and the
 * rectangle; each move recomputes the rectangle from these and lets the tracker apply its size
 * limits; the release pushes it into the bounds and emits cropChanged(). NormalizeCropRect is the
 * common path into the bounds for drags, resizes and SetCropRect.
 */
#include "CCropControl.h"

#include <QMouseEvent>
#include <QPainter>

#include "CRuler.h"

CCropControl::CCropControl(bool showHandles, QWidget* parent)
    : QWidget(parent),
      tracker_(std::make_unique<CCropTracker>(CropRect { 10, 10, 100, 100 },
                                              CCropTracker::kSolidLine | CCropTracker::kResizeInside, showHandles))
{
    // The minimum size comes from the single value 8 taken as a size: 8 wide, 0 high.
    tracker_->minimumSize = QSize(8, 0);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves arrive only while a button is down, and the rulers and the cursor
    // would not follow a free mouse.
    setMouseTracking(true);
}

// Neither repaints nor emits cropChanged(); the bounds are those of the widget's size at the time
// of the call.
void CCropControl::SetCropRect(const CropRect& rect)
{
    tracker_->rect = rect;
    NormalizeCropRect(tracker_->rect, true);
}

void CCropControl::SetFrameRect(const CropRect& rect)
{
    frame_ = rect;
    ClampCropRect(frame_, CropRect { 0, 0, width(), height() }, false);
}

void CCropControl::NormalizeCropRect(CropRect& rect, bool keepSize) const
{
    if (rect.right < rect.left) std::swap(rect.left, rect.right);
    if (rect.top > rect.bottom) std::swap(rect.top, rect.bottom);
    ClampCropRect(rect, CropRect { 0, 0, width(), height() }, keepSize);
    // The frame comes after the widget, so its limits have the last word.
    if (frameShown_) ClampCropRect(rect, frame_, keepSize);
}

void CCropControl::resizeEvent(QResizeEvent*) { NormalizeCropRect(tracker_->rect, true); }

void CCropControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !trackerEnabled_) return;
    const QPoint at = event->position().toPoint();
    dragHandle_ = tracker_->HitTest(at);
    // A click beside the rectangle starts no drag, so it is reported here; the others are reported
    // on release.
    if (dragHandle_ == CCropTracker::kNothing) {
        emit cropChanged();
        return;
    }
    dragStart_ = at;
    dragRect_ = tracker_->rect;
}

void CCropControl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (vertical_) vertical_->SetTracker(true, at.y());
    if (horizontal_) horizontal_->SetTracker(true, at.x());
    if (dragHandle_ == CCropTracker::kNothing) {
        UpdateCursor(at);
        return;
    }
    // Measured from the press and applied to the rectangle of that moment, so an edge held back by
    // a size limit meets the mouse again where it left it.
    const QPoint delta = at - dragStart_;
    CropRect r = dragRect_;
    const auto edges = CCropTracker::EdgesOf(dragHandle_);
    // A move needs its own branch, because EdgesOf names just left and top for it.
    if (dragHandle_ == CCropTracker::kMiddle) {
        r.left += delta.x(), r.right += delta.x(), r.top += delta.y(), r.bottom += delta.y();
    } else {
        if (edges.left) r.left += delta.x();
        if (edges.right) r.right += delta.x();
        if (edges.top) r.top += delta.y();
        if (edges.bottom) r.bottom += delta.y();
    }
    tracker_->AdjustRect(dragHandle_, r);
    tracker_->rect = r;
    update();
}

void CCropControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || dragHandle_ == CCropTracker::kNothing) return;
    // During the drag the rectangle may pass the bounds. A move is pushed back at its full size, a
    // resize has its edges clamped one by one; this needs dragHandle_ before it is reset.
    NormalizeCropRect(tracker_->rect, dragHandle_ == CCropTracker::kMiddle);
    dragHandle_ = CCropTracker::kNothing;
    update();
    emit cropChanged();
}

void CCropControl::UpdateCursor(QPoint at)
{
    if (!trackerEnabled_) {
        unsetCursor();
        return;
    }
    switch (tracker_->HitTest(at)) {
    case CCropTracker::kTopLeft:
    case CCropTracker::kBottomRight:
        setCursor(Qt::SizeFDiagCursor);
        break;
    case CCropTracker::kTopRight:
    case CCropTracker::kBottomLeft:
        setCursor(Qt::SizeBDiagCursor);
        break;
    case CCropTracker::kTop:
    case CCropTracker::kBottom:
        setCursor(Qt::SizeVerCursor);
        break;
    case CCropTracker::kLeft:
    case CCropTracker::kRight:
        setCursor(Qt::SizeHorCursor);
        break;
    case CCropTracker::kMiddle:
        setCursor(Qt::SizeAllCursor);
        break;
    default:
        unsetCursor();
    }
}

void CCropControl::paintEvent(QPaintEvent*)
{
    if (picture_ && picture_->IsValid() && cropOnly_ && !trackerEnabled_) return;
    QImage canvas(size(), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        // The block ends this painter before tracker_->Draw opens its own on the same image.
        QPainter p(&canvas);
        if (picture_ && picture_->IsValid()) {
            const int cw = width(), ch = height();
            if (cropOnly_) {
                // One pixel more on each side, so the picture also lies under the tracker's
                // outline.
                const QRect r = tracker_->rect.ToQRect().adjusted(-1, -1, 1, 1);
                picture_->Draw(p, r);
            } else if (keepAspect_ && cw > 0 && ch > 0) {
                // The larger ratio decides the scale. A 2550 x 3510 picture in a 400 x 400 widget
                // gives 6.375 and 8.775, so it is drawn 290 wide and 400 high.
                const float fx = static_cast<float>(picture_->GetWidth()) / cw;
                const float fy = static_cast<float>(picture_->GetHeight()) / ch;
                if (fy > fx)
                    picture_->Draw(p, QRect(0, 0, static_cast<int>(picture_->GetWidth() / fy), ch));
                else
                    picture_->Draw(p, QRect(0, 0, cw, static_cast<int>(picture_->GetHeight() / fx)));
            } else {
                picture_->Draw(p, rect());
            }
        }
        if (frameShown_) {
            p.setPen(QPen(QColor(192, 192, 192), 1, Qt::DotLine));
            p.drawRect(frame_.ToQRect().adjusted(0, 0, -1, -1));
        }
    }
    if (trackerEnabled_) tracker_->Draw(canvas);
    QPainter(this).drawImage(0, 0, canvas);
}
