#pragma once
// The crop rectangle's tracker: hit codes, the edges each handle moves, the
// adjustment while dragging (minimum and maximum size, aspect lock) and the
// clamping of a rectangle into bounds. Rectangles are edges (left, top,
// right, bottom) in client pixels, right and bottom exclusive.
#include <QPainter>
#include <QRect>

struct CropRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const CropRect&) const = default;
    QRect ToQRect() const { return QRect(left, top, right - left, bottom - top); }
};

// Moves (keepSize) or clamps each edge of rect so that it lies inside the
// bounds: one pixel from its own side, 8 from the opposite one.
void ClampCropRect(CropRect& rect, const CropRect& bounds, bool keepSize);

class CCropTracker {
public:
    enum Hit {
        kNothing = -1,
        kTopLeft = 0,
        kTopRight,
        kBottomRight,
        kBottomLeft,
        kTop,
        kRight,
        kBottom,
        kLeft,
        kMiddle
    };
    static constexpr int kSolidLine = 1, kResizeInside = 8, kResizeOutside = 16;
    static constexpr int kHandleSize = 7;

    CCropTracker(const CropRect& rect, int style, bool showHandles);
    virtual ~CCropTracker() = default;

    CropRect rect;
    QSize minimumSize { 0, 0 };
    QSize maximumSize { 32767, 32767 };

    int HitTest(QPoint point) const;
    QRect HandleRect(int handle) const;
    // Which edges a handle moves: at most one vertical (left or right) and one
    // horizontal (top or bottom); a move of the whole names left and top.
    struct Edges {
        bool left = false, right = false, top = false, bottom = false;
    };
    static Edges EdgesOf(int handle);
    virtual void AdjustRect(int handle, CropRect& r) const;
    void SetAspectLock(bool on);
    bool AspectLock() const { return aspectLock_; }
    int RatioWidth() const { return ratioWidth_; }
    int RatioHeight() const { return ratioHeight_; }
    // Inverts the outline (grown by one pixel) and the handles: drawing twice
    // leaves the picture as it was.
    void Draw(QImage& onto) const;

private:
    int style_;
    bool showHandles_;
    bool aspectLock_ = false;
    int ratioWidth_ = 1, ratioHeight_ = 1;
};
