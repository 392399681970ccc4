#pragma once
// The button half of the drop-down controls. Pressed, it tells its owner
// (notify), opens its pop-up at its own rectangle; when the list ends it
// stores the choice, tells its owner again and destroys the pop-up.
#include <QAbstractButton>
#include <QImage>
#include <memory>

#include "CDropList.h"

class CDropButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CDropButton(QWidget* parent = nullptr, bool noPopup = false);
    ~CDropButton() override;
    int GetChoice() const { return choice_; }
    CDropList* GetPopup() const { return popup_.get(); }
    // The owner tells the two notifications apart by whether the pop-up's
    // window has been made (second) or not (first).
    bool PopupWindowExists() const { return popup_ && popup_->WindowCreated(); }

signals:
    // Sent twice per use: when the list opens (before its window exists) and
    // when it ends (after the choice is set, before it is destroyed).
    void notify();

protected:
    virtual std::unique_ptr<CDropList> CreatePopup() = 0;
    virtual void PreparePopup(CDropList&) { }
    virtual void DrawFace(QPainter& painter, const QRect& rect, bool disabled) = 0;
    void NotifyParent() { emit notify(); }
    void OpenList();
    // The framed look of the base: raised, or sunken while pressed or open;
    // the face is drawn inside the frame.
    void paintEvent(QPaintEvent*) override;
    // A press at once becomes a click: the button springs back.
    void mousePressEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override { }
    void PressOpensList(QMouseEvent* event);

private:
    void OnDropChoice(int index);
    bool noPopup_;
    int choice_ = -1;
    std::unique_ptr<CDropList> popup_;
};

class CBitmapDropButton : public CDropButton {
    Q_OBJECT
public:
    static constexpr int kMaxCaption = 255;
    explicit CBitmapDropButton(QWidget* parent = nullptr, bool noPopup = false);
    void LoadBitmaps(unsigned face, unsigned faceMask, unsigned rowBitmap, unsigned rowMask);
    void SetCaption(const QString& text);
    const QString& GetCaption() const { return caption_; }
    QSize FaceSize() const { return face_.size(); }

protected:
    std::unique_ptr<CDropList> CreatePopup() override;
    void PreparePopup(CDropList& popup) override;
    void DrawFace(QPainter& painter, const QRect& rect, bool disabled) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override { PressOpensList(event); }
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QImage face_, faceMask_;
    unsigned rowBitmap_ = 0, rowMask_ = 0;
    QString caption_;
};
