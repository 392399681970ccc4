#pragma once
// What the three tab pages share: the page's size, its skin picture painted
// behind its controls, the label font, Enter and Esc doing nothing, and
// Alt+Q asking the form to close.
#include <QFont>
#include <QImage>
#include <QWidget>

class QLabel;

class TabPageBase : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageWidth = 273, kPageHeight = 228;

    TabPageBase(unsigned skinId, QWidget* parent);
    const QImage& Skin() const { return skin_; }

signals:
    void closeRequested();

protected:
    // Loads the skin; false when the picture is missing.
    bool LoadSkin();
    // The pages' "Arial"-like font of weight 300 at a pixel height.
    static QFont PageFont(int pixelHeight);
    // A static text in white over the skin.
    QLabel* MakeLabel(const QString& text, QPoint at);

    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    unsigned skinId_;
    QImage skin_;
};
