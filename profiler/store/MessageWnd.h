#pragma once

#include <QWidget>

#include <string>

// A small pop-up that carries a one-line busy text. It is created hidden and
// shows itself only when its timer fires: sized to the text and centred on
// the screen.
class CMessageWnd : public QWidget {
public:
    explicit CMessageWnd(std::string text, std::string caption = {});
    ~CMessageWnd() override;

    const std::string& Text() const { return text_; }
    // Starts the timer after which the window shows itself.
    void StartTimer(int milliseconds);
    void SizeAndCenter();
    void OnTimer();

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int timerId_ = 0;
    std::string text_;
    std::string caption_;
};
