/*
 * Shows a delayed one-line message: StartTimer arms a Qt timer, its event leads to OnTimer, and
 * that sizes, centres, shows and paints the window once. A timer id of 0 means that none is
 * running.
 */
#include "MessageWnd.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimerEvent>

CMessageWnd::CMessageWnd(std::string text, std::string caption)
    : QWidget(nullptr, Qt::Tool | Qt::WindowTitleHint), text_(std::move(text)), caption_(std::move(caption))
{
    setWindowTitle(QString::fromStdString(caption_));
    setGeometry(0, 0, 100, 100);
}

CMessageWnd::~CMessageWnd()
{
    if (timerId_ != 0) killTimer(timerId_);
}

void CMessageWnd::StartTimer(int milliseconds)
{
    // Starting again replaces the pending timer, so the delay counts from the latest call.
    if (timerId_ != 0) killTimer(timerId_);
    timerId_ = startTimer(milliseconds);
}

void CMessageWnd::SizeAndCenter()
{
    const QSize textSize = fontMetrics().size(Qt::TextSingleLine, QString::fromStdString(text_));
    const QRect frame = frameGeometry();
    // Window border plus 20 pixels: the text is painted 10 pixels in, which leaves 10 on the far
    // side.
    const int extraWidth = frame.width() - width() + 20;
    const int extraHeight = frame.height() - height() + 20;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->size() : QSize(textSize.width(), textSize.height());
    move((screenSize.width() - textSize.width()) / 2 - extraWidth,
         (screenSize.height() - textSize.height()) / 2 - extraHeight);
    resize(textSize.width() + extraWidth, textSize.height() + extraHeight);
    show();
    raise();
}

void CMessageWnd::OnTimer()
{
    // Qt timers repeat, so without this the window would be centred and raised again at every
    // interval.
    if (timerId_ != 0) killTimer(timerId_);
    timerId_ = 0;
    SizeAndCenter();
    update();
}

void CMessageWnd::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == timerId_) OnTimer();
}

void CMessageWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(192, 192, 192));
    painter.drawText(QPoint(10, 10 + fontMetrics().ascent()), QString::fromStdString(text_));
}
