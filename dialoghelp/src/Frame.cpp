/*
 * Supplies what the help mix-in needs from Qt: an event number for subclass failures, a window's
 * frame style, the caption button's place, and numeric ids on widgets.
 */
#include "relievo/Relievo.h"

#include <QVariant>

namespace relievo {

QEvent::Type WmSubclassFailed()
{
    // Registered on the first call only; later calls answer the same number, which senders and
    // receivers must share.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

SubclassFailedEvent::SubclassFailedEvent(WPARAM wParam, LPARAM lParam)
    : QEvent(WmSubclassFailed()), wParam_(wParam), lParam_(lParam)
{
}

FrameStyle FrameStyleOf(const QWidget& window)
{
    const Qt::WindowFlags flags = window.windowFlags();
    FrameStyle style;
    style.modalFrame = window.windowType() == Qt::Dialog || window.windowType() == Qt::Sheet;
    // A window whose minimum and maximum sizes are equal cannot be resized and so has no thick
    // frame.
    style.thickFrame = window.minimumSize() != window.maximumSize() && !(flags & Qt::MSWindowsFixedSizeDialogHint);
    style.caption = window.isWindow() && !(flags & Qt::FramelessWindowHint);
    return style;
}

QPoint HelpButtonPosition(const FrameStyle& style, const FrameMetrics& metrics, int windowWidth, int buttonWidth)
{
    int frameX = style.modalFrame ? metrics.dialogFrameX : 0;
    const int frameY = style.modalFrame ? metrics.dialogFrameY : 0;
    int borderY = 0;
    if (style.thickFrame) {
        frameX += metrics.frameX;
        borderY = metrics.frameY;
    } else {
        frameX += metrics.borderX;
        borderY = metrics.borderY;
    }
    // For a fixed dialog 300 wide, a 10 wide button, frame 3 and border 1: x is 300 - 10 - 4 = 286
    // and y is 3 + 1 = 4.
    return { windowWidth - buttonWidth - frameX, frameY + borderY };
}

void SetControlId(QWidget& control, unsigned id) { control.setProperty("controlId", id); }

QWidget* FindControl(const QWidget& dialog, unsigned id)
{
    for (QWidget* child : dialog.findChildren<QWidget*>()) {
        bool ok = false;
        // A widget without an id converts to 0 with ok false, so the check keeps a search for 0
        // from matching it.
        if (child->property("controlId").toUInt(&ok) == id && ok) return child;
    }
    return nullptr;
}

}
