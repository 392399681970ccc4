/*
 * Joins the file dialog with the help mix-in, so that a failed subclassing reveals its help button
 * and input events reach the help hooks. Initialisation runs the base first, then registers the
 * dialog with the mix-in, then sets the help context.
 */
#include "relievo/Relievo.h"

#include <QFocusEvent>
#include <QMouseEvent>

CHelpFileDialog::CHelpFileDialog(bool open, const QString& defaultExtension, const QString& fileName, unsigned flags,
                                 const QString& filter, QWidget* parent)
    : C3dFileDialog(open, defaultExtension, fileName, flags, filter, parent)
{
}
CHelpFileDialog::~CHelpFileDialog() = default;

bool CHelpFileDialog::OnInitDialog()
{
    // Kept and returned: false tells the caller that a control already took the focus, so the
    // focus should stay there.
    const bool answer = C3dFileDialog::OnInitDialog();
    HelpAssistOnInitDialog(this);
    SetHelpContextId(GetHelpId_u());
    return answer;
}

// The mix-in looks first; what it accepts is not passed to the file dialog.
bool CHelpFileDialog::event(QEvent* event) { return HelpAssistEvent(this, event) || C3dFileDialog::event(event); }

void CHelpFileDialog::mouseReleaseEvent(QMouseEvent* event)
{
    HelpAssistOnLButtonUp(event->buttons().toInt(), event->position().toPoint());
    C3dFileDialog::mouseReleaseEvent(event);
}

void CHelpFileDialog::mouseMoveEvent(QMouseEvent* event)
{
    HelpAssistOnMouseMove(event->buttons().toInt(), event->position().toPoint());
    C3dFileDialog::mouseMoveEvent(event);
}

void CHelpFileDialog::focusInEvent(QFocusEvent* event)
{
    C3dFileDialog::focusInEvent(event);
    HelpAssistOnSetFocus(nullptr);
}

void CHelpFileDialog::changeEvent(QEvent* event)
{
    C3dFileDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        HelpAssistOnActivate(isActiveWindow() ? 1 : 0, nullptr, isMinimized());
}

int CHelpFileDialog::DidSubclassFail() { return C3dFileDialog::DidSubclassFail(); }
