#pragma once

#include <QWidget>

class CDib;

// A window that shows a bitmap stretched over its whole client area. The
// bitmap stays its caller's.
class CDibTargetView : public QWidget {
public:
    explicit CDibTargetView(QWidget* parent = nullptr) : QWidget(parent) { }

    void SetDib(const CDib* dib);
    const CDib* DetachDib();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const CDib* dib_ = nullptr;
};
