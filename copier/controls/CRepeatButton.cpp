/*
 * Wires Qt's mouse events, timers and mouse grab to a RepeatButtonMachine, which holds the press
 * logic. Presses, releases and timer ticks go in, and the hooks given at construction carry its
 * decisions out. Events that could swallow the release go to Abandon().
 */
#include "CRepeatButton.h"

#include <QMouseEvent>

CRepeatButton::CRepeatButton(QWidget* parent)
    : CMaskButton(parent),
      machine_(
          { .command =
                [this] {
                    // The id is read at each sending, so setControlId() may come after
                    // construction.
                    emit command(controlId());
                    emit clicked(false);
                },
            .repeatEnd = [this] { emit repeatEnd(controlId()); },
            .startTimer
            = [this](int timer, int ms) { (timer == RepeatButtonMachine::kDelayTimer ? delay_ : repeat_).start(ms); },
            .stopTimers =
                [this] {
                    delay_.stop();
                    repeat_.stop();
                },
            .capture =
                [this](bool on) {
                    // With the grab held, a release outside the button still arrives here.
                    if (on)
                        grabMouse();
                    else
                        releaseMouse();
                },
            .pushedLook =
                [this](bool on) {
                    setDown(on);
                    UpdateShape();
                } })
{
    connect(&delay_, &QTimer::timeout, this, [this] { machine_.Tick(RepeatButtonMachine::kDelayTimer); });
    connect(&repeat_, &QTimer::timeout, this, [this] { machine_.Tick(RepeatButtonMachine::kRepeatTimer); });
}

void CRepeatButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) machine_.Press();
}

// A quick second press comes as a double click and has to reach the machine as well.
void CRepeatButton::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void CRepeatButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) machine_.Release();
}

void CRepeatButton::hideEvent(QHideEvent* event)
{
    machine_.Abandon();
    CMaskButton::hideEvent(event);
}

void CRepeatButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange && !isEnabled()) machine_.Abandon();
    CMaskButton::changeEvent(event);
}

bool CRepeatButton::event(QEvent* event)
{
    switch (event->type()) {
    // After any of these the release may go elsewhere, so the press is given up; the event still
    // reaches the base class.
    case QEvent::UngrabMouse:
    case QEvent::WindowBlocked:
    case QEvent::WindowDeactivate:
        machine_.Abandon();
        break;
    default:
        break;
    }
    return CMaskButton::event(event);
}
