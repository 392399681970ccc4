#pragma once
// Shows a picture with a crop rectangle the user moves and resizes with the
// mouse, an optional dotted frame the rectangle must stay inside, and two
// optional rulers whose markers follow the mouse. After every click it emits
// cropChanged().
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "CCropTracker.h"

class CRuler;

class CCropPicture {
public:
    virtual ~CCropPicture() = default;
    virtual void Draw(QPainter& painter, const QRect& rect) = 0;
    virtual bool IsValid() const = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
};

class CCropControl : public QWidget {
    Q_OBJECT
public:
    explicit CCropControl(bool showHandles = true, QWidget* parent = nullptr);

    CropRect GetCropRect() const { return tracker_->rect; }
    void SetCropRect(const CropRect& rect);
    void SetFrameRect(const CropRect& rect);
    void EnableTracker(bool on) { trackerEnabled_ = on; }
    void SetKeepAspect(bool on) { keepAspect_ = on; }
    void SetCropOnly(bool on) { cropOnly_ = on; }
    void ShowFrame(bool on) { frameShown_ = on; }
    void SetRulers(CRuler* horizontal, CRuler* vertical) { horizontal_ = horizontal, vertical_ = vertical; }
    void SetImage(CCropPicture* picture) { picture_ = picture; }
    CCropPicture* GetImage() const { return picture_; }
    void NormalizeCropRect(CropRect& rect, bool keepSize) const;
    CCropTracker& Tracker() { return *tracker_; }

signals:
    void cropChanged();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void UpdateCursor(QPoint at);
    CropRect frame_;
    CCropPicture* picture_ = nullptr; // not owned
    bool trackerEnabled_ = true;
    bool keepAspect_ = false;
    bool cropOnly_ = false;
    bool frameShown_ = false;
    QPointer<CRuler> horizontal_, vertical_;
    std::unique_ptr<CCropTracker> tracker_;
    // The drag in progress: the hit code, where it started and the rectangle then.
    int dragHandle_ = CCropTracker::kNothing;
    QPoint dragStart_;
    CropRect dragRect_;
};
