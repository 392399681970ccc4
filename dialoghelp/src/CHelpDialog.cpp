/*
 * Joins the plain dialog with the help mix-in by routing Qt's handlers to the help hooks. Mouse
 * events reach the hook before the base class, while focus and activation changes reach it after.
 * OnInitDialog must run before the mix-in knows its dialog.
 */
#include "relievo/Relievo.h"

#include <QFocusEvent>
#include <QMouseEvent>

CHelpDialog::CHelpDialog() = default;
CHelpDialog::CHelpDialog(const QString& templateName, QWidget* parent) : C3dDialog(templateName, parent) { }
CHelpDialog::CHelpDialog(unsigned templateId, QWidget* parent) : C3dDialog(templateId, parent) { }
CHelpDialog::~CHelpDialog() = default;

bool CHelpDialog::OnInitDialog()
{
    // The base's answer is dropped: this dialog answers true even when a control already has the
    // focus.
    C3dDialog::OnInitDialog();
    HelpAssistOnInitDialog(this);
    SetHelpContextId(GetHelpId_u());
    return true;
}

// An event the mix-in handles stops here and does not reach the base.
bool CHelpDialog::event(QEvent* event) { return HelpAssistEvent(this, event) || C3dDialog::event(event); }

void CHelpDialog::mouseReleaseEvent(QMouseEvent* event)
{
    HelpAssistOnLButtonUp(event->buttons().toInt(), event->position().toPoint());
    C3dDialog::mouseReleaseEvent(event);
}

void CHelpDialog::mouseMoveEvent(QMouseEvent* event)
{
    HelpAssistOnMouseMove(event->buttons().toInt(), event->position().toPoint());
    C3dDialog::mouseMoveEvent(event);
}

void CHelpDialog::focusInEvent(QFocusEvent* event)
{
    C3dDialog::focusInEvent(event);
    HelpAssistOnSetFocus(nullptr);
}

void CHelpDialog::changeEvent(QEvent* event)
{
    C3dDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        HelpAssistOnActivate(isActiveWindow() ? 1 : 0, nullptr, isMinimized());
}

int CHelpDialog::DidSubclassFail() { return C3dDialog::DidSubclassFail(); }
