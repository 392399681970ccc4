#pragma once
// Skinned push buttons drawn from bitmap resources: four state pictures on
// one palette, drawing masks for their outline and hit masks that let clicks
// outside the shape fall through to the widget beneath.
#include <QAbstractButton>
#include <QImage>
#include <QString>
#include <array>

class CMaskButton : public QAbstractButton {
    Q_OBJECT
public:
    enum State { Up = 0, Down = 1, Focus = 2, Disabled = 3 };
    static constexpr int kPushed = 4; // the pushed bit of GetState

    explicit CMaskButton(QWidget* parent = nullptr);

    // Pictures and masks named after the button's text: text + "U", "D", "F",
    // "X" for the pictures, + "UM"... for drawing masks and + "UHM"... for hit
    // masks. Sizes the button to its up picture. Answers whether the up
    // picture exists.
    bool AutoLoad(const QString& windowText);
    // Takes the place of the parent's control `controlId` (the child whose
    // "controlId" property holds it): its id, geometry, text and place among
    // its siblings; the control itself goes. Then loads the pictures and masks
    // named after that text as AutoLoad does. False when the parent has no
    // such control, or no up picture is named after its text.
    bool SubclassDlgItem(int controlId, QWidget* parent);

    bool LoadBitmapsById(unsigned up, unsigned down = 0, unsigned focus = 0, unsigned disabled = 0);
    // Names of bitmap resources; an empty name means none. Answers false when a
    // picture cannot be loaded; those loaded before stay.
    bool LoadBitmaps(const QString& up, const QString& down = {}, const QString& focus = {},
                     const QString& disabled = {});
    bool LoadMasks(const QString& up, const QString& down = {}, const QString& focus = {},
                   const QString& disabled = {});
    bool LoadHitMasks(const QString& up, const QString& down = {}, const QString& focus = {},
                      const QString& disabled = {});
    bool LoadMasksById(unsigned up, unsigned down = 0, unsigned focus = 0, unsigned disabled = 0);
    bool LoadHitMasksById(unsigned up, unsigned down = 0, unsigned focus = 0, unsigned disabled = 0);
    void SizeToContent();

    int GetState() const { return isDown() ? kPushed : 0; }
    // Inside the button's shape, in client coordinates.
    bool HitTest(QPoint point) const;

    void setControlId(int id) { controlId_ = id; }
    int controlId() const { return controlId_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& pos) const override;
    void mouseMoveEvent(QMouseEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void changeEvent(QEvent*) override;
    void checkStateSet() override { }
    // Keeps the widget's region in step with the hit mask of the current state.
    void UpdateShape();

private:
    bool LoadMaskSet(std::array<QImage, 4>& set, const std::array<QString, 4>& names);
    const QImage* CurrentHitMask() const;

    std::array<QImage, 4> images_;
    std::array<QImage, 4> masks_;
    std::array<QImage, 4> hitMasks_;
    int controlId_ = 0;
};

// Stays pressed or released on alternate clicks; each press posts clicked().
class CToggleMaskButton : public CMaskButton {
    Q_OBJECT
public:
    explicit CToggleMaskButton(QWidget* parent = nullptr);
    bool Toggled() const { return toggled_; }

protected:
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override { }
    void keyPressEvent(QKeyEvent*) override { }
    void keyReleaseEvent(QKeyEvent*) override { }

private:
    bool toggled_ = false;
};
