#pragma once
// A shown top-level host for widget tests, which also records the presses
// that reach it (so a test sees clicks falling through a shaped control).
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

class PressRecordingHost : public QWidget {
public:
    PressRecordingHost()
    {
        resize(320, 240);
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor(10, 200, 30));
        setPalette(pal);
    }
    int presses = 0;
    void ShowAndWait()
    {
        show();
        (void)QTest::qWaitForWindowExposed(this);
    }

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

#include "SkinImage.h"
inline QImage LoadSkinPicture(unsigned id) { return LoadSkinBitmap(id).convertToFormat(QImage::Format_RGB32); }
inline QImage Grab(QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }

#include <QElapsedTimer>
#include <functional>
// Runs the event loop until the condition holds or the time is up.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}
