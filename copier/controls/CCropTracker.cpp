/*
 * Holds the geometry of the crop rectangle: which handle a point hits, which edges that handle
 * moves, and how a dragged rectangle is brought back to its size limits and aspect ratio. The
 * caller moves the edges itself and then passes the result to AdjustRect, which corrects it in
 * place without touching the tracker's own rect. Bounds are a separate matter, left to
 * ClampCropRect. Draw inverts pixels, so the outline shows on light and dark pictures alike.
 */
#include "CCropTracker.h"

#include <algorithm>

void ClampCropRect(CropRect& r, const CropRect& b, bool keepSize)
{
    if (keepSize) {
        const int w = r.Width(), h = r.Height();
        // The width is taken before any edge moves, so the opposite edge can follow. In bounds 0
        // to 100, edges 95 and 115 become 79 and 99.
        if (r.left <= b.left) r.left = b.left + 1, r.right = r.left + w;
        if (r.right >= b.right) r.right = b.right - 1, r.left = r.right - w;
        if (r.top <= b.top) r.top = b.top + 1, r.bottom = r.top + h;
        if (r.bottom >= b.bottom) r.bottom = b.bottom - 1, r.top = r.bottom - h;
        return;
    }
    // The lower limit is applied last and wins if the bounds are too narrow for both. In bounds 0
    // to 100, a left edge at 98 goes back to 92 and a right edge at 120 to 99.
    r.left = std::max(std::min(r.left, b.right - 8), b.left + 1);
    r.right = std::max(std::min(r.right, b.right - 1), b.left + 8);
    r.top = std::max(std::min(r.top, b.bottom - 8), b.top + 1);
    r.bottom = std::max(std::min(r.bottom, b.bottom - 1), b.top + 8);
}

CCropTracker::CCropTracker(const CropRect& r, int style, bool showHandles)
    : rect(r), style_(style), showHandles_(showHandles)
{
}

QRect CCropTracker::HandleRect(int handle) const
{
    const QRect r = rect.ToQRect().normalized();
    const int s = kHandleSize;
    // Handles lie inside the rectangle. With edges 10 and 100 the left one starts at 10, the
    // centred one at 51 and the right one at 93, ending on pixel 99.
    const int cx = r.left() + (r.width() - s) / 2, cy = r.top() + (r.height() - s) / 2;
    const int l = r.left(), t = r.top(), rr = r.left() + r.width() - s, bb = r.top() + r.height() - s;
    switch (handle) {
    case kTopLeft:
        return QRect(l, t, s, s);
    case kTopRight:
        return QRect(rr, t, s, s);
    case kBottomRight:
        return QRect(rr, bb, s, s);
    case kBottomLeft:
        return QRect(l, bb, s, s);
    case kTop:
        return QRect(cx, t, s, s);
    case kRight:
        return QRect(rr, cy, s, s);
    case kBottom:
        return QRect(cx, bb, s, s);
    case kLeft:
        return QRect(l, cy, s, s);
    default:
        return {};
    }
}

int CCropTracker::HitTest(QPoint point) const
{
    // Corners have the lowest codes, so they win where handles overlap on a small rectangle.
    // showHandles_ plays no part here: handles that are not drawn can still be dragged.
    if (style_ & (kResizeInside | kResizeOutside))
        for (int handle = kTopLeft; handle <= kLeft; ++handle)
            if (HandleRect(handle).contains(point)) return handle;
    const QRect r = rect.ToQRect().normalized();
    return r.contains(point) ? kMiddle : kNothing;
}

CCropTracker::Edges CCropTracker::EdgesOf(int handle)
{
    switch (handle) {
    case kTopLeft:
        return { true, false, true, false };
    case kTopRight:
        return { false, true, true, false };
    case kBottomRight:
        return { false, true, false, true };
    case kBottomLeft:
        return { true, false, false, true };
    case kTop:
        return { false, false, true, false };
    case kRight:
        return { false, true, false, false };
    case kBottom:
        return { false, false, false, true };
    case kLeft:
        return { true, false, false, false };
    case kMiddle:
        return { true, false, true, false };
    default:
        return {};
    }
}

// The dragged edge gives way and the opposite one stays put. In a direction the handle does not
// move, the right or bottom edge is the one corrected.
void CCropTracker::AdjustRect(int handle, CropRect& r) const
{
    const Edges edges = EdgesOf(handle);
    // The minimum size first, on the moving edges.
    if (handle != kMiddle) {
        if (r.Width() < minimumSize.width()) {
            if (edges.left)
                r.left = r.right - minimumSize.width();
            else
                r.right = r.left + minimumSize.width();
        }
        if (r.Height() < minimumSize.height()) {
            if (edges.top)
                r.top = r.bottom - minimumSize.height();
            else
                r.bottom = r.top + minimumSize.height();
        }
    }
    if (r.Width() > maximumSize.width()) {
        if (edges.left)
            r.left = r.right - maximumSize.width();
        else
            r.right = r.left + maximumSize.width();
    }
    if (r.Height() > maximumSize.height()) {
        if (edges.top)
            r.top = r.bottom - maximumSize.height();
        else
            r.bottom = r.top + maximumSize.height();
    }
    if (!aspectLock_) return;
    const int w = r.Width(), h = r.Height();
    // These name the edges, not the direction of travel: a vertical edge changes the width, a
    // horizontal one the height.
    const bool vertical = edges.left || edges.right, horizontal = edges.top || edges.bottom;
    bool heightLed = horizontal, widthLed = vertical;
    if (horizontal && vertical) {
        // At a corner the side that is larger for its share of the ratio leads, so the other one
        // grows. With a ratio of 4 to 3, 200 x 90 compares 600 with 360, the width leads and the
        // height becomes 150. The products are 64-bit, so they cannot overflow.
        widthLed = static_cast<long long>(ratioHeight_) * w >= static_cast<long long>(ratioWidth_) * h;
        heightLed = !widthLed;
    }
    if (heightLed) {
        const int newWidth = static_cast<int>(static_cast<long long>(ratioWidth_) * h / ratioHeight_);
        if (edges.left)
            r.left = r.right - newWidth;
        else
            r.right = r.left + newWidth;
    } else if (widthLed) {
        const int newHeight = static_cast<int>(static_cast<long long>(ratioHeight_) * w / ratioWidth_);
        if (edges.top)
            r.top = r.bottom - newHeight;
        else
            r.bottom = r.top + newHeight;
    }
}

void CCropTracker::SetAspectLock(bool on)
{
    aspectLock_ = on;
    if (on) {
        // The ratio is that of the rectangle at this moment. A zero side counts as 1, since
        // AdjustRect divides by both values.
        ratioWidth_ = rect.Width() == 0 ? 1 : rect.Width();
        ratioHeight_ = rect.Height() == 0 ? 1 : rect.Height();
    }
}

void CCropTracker::Draw(QImage& onto) const
{
    QPainter p(&onto);
    // This mode ignores the source colour, so the black pen and fill below only select which
    // pixels are inverted.
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    const QRect r = rect.ToQRect().normalized();
    if (style_ & (kSolidLine | 2)) {
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(-1, -1, 0, 0)); // outline one pixel outside the rectangle
    }
    if ((style_ & (kResizeInside | kResizeOutside)) && showHandles_) {
        p.setPen(Qt::NoPen);
        for (int handle = kTopLeft; handle <= kLeft; ++handle) p.fillRect(HandleRect(handle), Qt::black);
    }
}
