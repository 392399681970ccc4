/*
 * Joins the print dialog with the help mix-in, which sees each event before the base class does.
 * The mouse, focus and activation handlers call the help hooks and also keep the base's own
 * handling. Initialisation gives the mix-in its dialog and then sets the help context.
 */
#include "relievo/Relievo.h"

#include <QFocusEvent>
#include <QMouseEvent>

CHelpPrintDialog::CHelpPrintDialog(bool printSetupOnly, unsigned flags, QWidget* parent)
    : C3dPrintDialog(printSetupOnly, flags, parent)
{
}
CHelpPrintDialog::~CHelpPrintDialog() = default;

bool CHelpPrintDialog::OnInitDialog()
{
    // Comes before the base's initialisation, so that help code running during it finds the dialog
    // set. The result is true whatever the base answers.
    HelpAssistOnInitDialog(this);
    C3dPrintDialog::OnInitDialog();
    SetHelpContextId(GetHelpId_u());
    return true;
}

bool CHelpPrintDialog::event(QEvent* event) { return HelpAssistEvent(this, event) || C3dPrintDialog::event(event); }

void CHelpPrintDialog::mouseReleaseEvent(QMouseEvent* event)
{
    HelpAssistOnLButtonUp(event->buttons().toInt(), event->position().toPoint());
    C3dPrintDialog::mouseReleaseEvent(event);
}

void CHelpPrintDialog::mouseMoveEvent(QMouseEvent* event)
{
    HelpAssistOnMouseMove(event->buttons().toInt(), event->position().toPoint());
    C3dPrintDialog::mouseMoveEvent(event);
}

void CHelpPrintDialog::focusInEvent(QFocusEvent* event)
{
    C3dPrintDialog::focusInEvent(event);
    HelpAssistOnSetFocus(nullptr);
}

void CHelpPrintDialog::changeEvent(QEvent* event)
{
    C3dPrintDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        HelpAssistOnActivate(isActiveWindow() ? 1 : 0, nullptr, isMinimized());
}

int CHelpPrintDialog::DidSubclassFail() { return C3dPrintDialog::DidSubclassFail(); }
