/*
 * Joins the font dialog with the help mix-in: events go to the mix-in first, and the mouse, focus
 * and activation handlers call its hooks besides the base class. Initialisation ends by setting
 * the help context from GetHelpId_u.
 */
#include "relievo/Relievo.h"

#include <QFocusEvent>
#include <QMouseEvent>

CHelpFontDialog::CHelpFontDialog(const QFont* font, unsigned flags, QPrinter* printer, QWidget* parent)
    : C3dFontDialog(font, flags, printer, parent)
{
}
CHelpFontDialog::~CHelpFontDialog() = default;

bool CHelpFontDialog::OnInitDialog()
{
    // Registered before the base initialises, so that the mix-in already has its dialog if an
    // event arrives meanwhile. The base's answer is not used; the method answers true.
    HelpAssistOnInitDialog(this);
    C3dFontDialog::OnInitDialog();
    SetHelpContextId(GetHelpId_u());
    return true;
}

bool CHelpFontDialog::event(QEvent* event) { return HelpAssistEvent(this, event) || C3dFontDialog::event(event); }

void CHelpFontDialog::mouseReleaseEvent(QMouseEvent* event)
{
    HelpAssistOnLButtonUp(event->buttons().toInt(), event->position().toPoint());
    C3dFontDialog::mouseReleaseEvent(event);
}

void CHelpFontDialog::mouseMoveEvent(QMouseEvent* event)
{
    HelpAssistOnMouseMove(event->buttons().toInt(), event->position().toPoint());
    C3dFontDialog::mouseMoveEvent(event);
}

void CHelpFontDialog::focusInEvent(QFocusEvent* event)
{
    C3dFontDialog::focusInEvent(event);
    HelpAssistOnSetFocus(nullptr);
}

void CHelpFontDialog::changeEvent(QEvent* event)
{
    C3dFontDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        HelpAssistOnActivate(isActiveWindow() ? 1 : 0, nullptr, isMinimized());
}

int CHelpFontDialog::DidSubclassFail() { return C3dFontDialog::DidSubclassFail(); }
