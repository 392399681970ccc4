#pragma once
// The page selector: overlapping tabs drawn from full-size pictures whose
// masks cut out each tab's shape. A click on a tab brings it to the front and
// shows its page; clicks beside every shape reach the widget beneath.
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

class CTabItem {
public:
    CTabItem() = default;
    virtual ~CTabItem() = default;
    // Throws std::runtime_error "can't load bitmaps for tabs".
    void SetBitmaps(unsigned front, unsigned mask, unsigned back);
    void SetPage(QWidget* page) { page_ = page; }
    QWidget* Page() const { return page_; }
    void Select();
    void Deselect();
    void SetBack(bool back) { back_ = back; }
    bool Back() const { return back_; }
    bool HitTest(int x, int y) const;
    void Draw(QPainter& painter) const;
    const QImage& Mask() const { return mask_; }
    QSize Size() const { return front_.size(); }
    void MakeDimBitmap();

private:
    QImage front_, mask_, back_image_;
    bool back_ = false;
    bool shown_ = false;
    QPointer<QWidget> page_;
};

class CTabStrip : public QWidget {
    Q_OBJECT
public:
    explicit CTabStrip(QWidget* parent = nullptr);
    void AddTab(std::unique_ptr<CTabItem> tab);
    // Front tab first, then the rest in drawing order behind it.
    const std::vector<std::unique_ptr<CTabItem>>& Tabs() const { return tabs_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override { }
    void mouseDoubleClickEvent(QMouseEvent* event) override { mousePressEvent(event); }

private:
    void UpdateShape();
    std::vector<std::unique_ptr<CTabItem>> tabs_;
};

// An extended tab control holding one number; nothing draws it differently.
class CTabCtrlEx : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    void SetValue(int value) { value_ = value; }
    int Value() const { return value_; }

private:
    int value_ = 0;
};
