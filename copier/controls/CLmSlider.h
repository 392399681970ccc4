#pragma once
// The copier's horizontal slider: a small thumb over a captured copy of the
// parent's background, moved with the mouse and six keys. Every change of
// position is reported by sliderChange, the end of each gesture by
// sliderRelease (both sent directly to their receivers).
#include <QCursor>
#include <QImage>
#include <QWidget>
#include <array>
#include <optional>

#include "SliderGeometry.h"

class CLmSlider : public QWidget {
    Q_OBJECT
public:
    using ColorRef = unsigned; // 0x00BBGGRR

    explicit CLmSlider(QWidget* parent = nullptr);

    // Takes the widget's current size as the slider's and fixes the thumb.
    void Attach(int controlId);
    // A visible child of `parent` captioned "Slider" at `rect`, measured as
    // Attach measures; the window style is the widget's own and `style` is
    // not used. Answers whether the window exists.
    bool Create(unsigned style, const QRect& rect, QWidget* parent, int controlId);
    int controlId() const { return controlId_; }

    ColorRef GetColor1() const { return colours_[0]; }
    ColorRef GetColor2() const { return colours_[1]; }
    ColorRef GetColor3() const { return colours_[2]; }
    ColorRef GetColor4() const { return colours_[3]; }
    void SetColor1(ColorRef c) { colours_[0] = c; }
    void SetColor2(ColorRef c) { colours_[1] = c; }
    void SetColor3(ColorRef c) { colours_[2] = c; }
    void SetColor4(ColorRef c) { colours_[3] = c; }
    void SetGradient(int redStart, int redEnd, int greenStart, int greenEnd, int blueStart, int blueEnd);
    void ClearGradient() { gradientSet_ = false; }
    bool GradientSet() const { return gradientSet_; }
    void SetRange(int minimum, int maximum);
    void SetPos(int position);
    int GetPos() const { return position_; }
    void SetHoverCursor(const QCursor& cursor)
    {
        hoverCursor_ = cursor;
        setCursor(cursor);
    }
    void SetDragCursor(const QCursor& cursor) { dragCursor_ = cursor; }
    void SetProportions(int denominator, int thumbWidthUnits, int thumbHeightUnits, int gradientHeightUnits);
    const SliderGeometry& Geometry() const { return geometry_; }

    // A colour ramp from the gradient values; the slider itself never draws it.
    void DrawGradient(QPainter& painter) const;

signals:
    void sliderChange(int controlId, int position);
    void sliderRelease(int controlId, int position);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void keyReleaseEvent(QKeyEvent*) override;
    void changeEvent(QEvent*) override;

private:
    void CreateBitmaps();
    void NotifyChange() { emit sliderChange(controlId_, static_cast<qint16>(position_)); }
    void NotifyRelease() { emit sliderRelease(controlId_, static_cast<qint16>(position_)); }

    QImage thumbImage_, thumbMask_, background_;
    bool bitmapsMade_ = false;
    std::optional<QCursor> hoverCursor_, dragCursor_;
    bool dragging_ = false;
    int controlId_ = 0;
    int position_ = 0;
    SliderGeometry geometry_;
    std::array<ColorRef, 4> colours_ = { 0xC0C0C0, 0x808080, 0x00FFFF, 0xFF0000 };
    bool gradientSet_ = false;
    std::array<int, 6> gradient_ {};
    std::array<int, 4> proportions_ = { 5, 2, 3, 1 };
};
