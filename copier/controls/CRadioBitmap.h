#pragma once
// A skinned radio or check button: one of two pictures, cut out by a mask so
// the page shows around it, with the window text beside it in one of two
// colours. Buttons of one group uncheck each other.
#include <QAbstractButton>
#include <QImage>

class CRadioBitmap : public QAbstractButton {
    Q_OBJECT
public:
    using ColorRef = unsigned; // 0x00BBGGRR
    explicit CRadioBitmap(QWidget* parent = nullptr);

    void LoadBitmaps(unsigned uncheckedImage, unsigned uncheckedMask, unsigned checkedImage, unsigned checkedMask);
    void SetCheckedTextColor(ColorRef colour) { checkedText_ = colour; }
    void SetCheck(int check);
    bool GetCheck() const { return checked_; }
    // A radio-button style makes the button not automatic: it then leaves its
    // group alone.
    void SetAutomatic(bool automatic) { automatic_ = automatic; }
    // The first button of a group (the dialog's group style).
    void SetGroupStart(bool start) { groupStart_ = start; }
    bool GroupStart() const { return groupStart_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override { }
    void keyPressEvent(QKeyEvent*) override;

private:
    void UncheckGroup();
    bool checked_ = false;
    bool automatic_ = true;
    bool groupStart_ = false;
    bool pressed_ = false;
    QImage uncheckedImage_, uncheckedMask_, checkedImage_, checkedMask_;
    ColorRef checkedText_ = 0x000000;
    ColorRef uncheckedText_ = 0xFFFFFF;
};
