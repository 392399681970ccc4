/*
 * Gives a dialog its help behaviour: opening help for its id, revealing a fallback help button,
 * and locating a help button in the caption. HelpAssistOnInitDialog has to run first, because it
 * stores the dialog that the button search and the geometry depend on. The owning dialog offers
 * its events to HelpAssistEvent, which leads a subclass failure through OnSubclassFailed to
 * ShowOtherHelpButton.
 */
#include "relievo/Relievo.h"

#include "platform/WinHelp.h"

CHelpAssist::CHelpAssist() = default;

CHelpAssist::~CHelpAssist() = default;

bool CHelpAssist::HelpAssistOnInitDialog(QDialog* dialog)
{
    m_dialog = dialog;
    return true;
}

void CHelpAssist::DoHelp()
{
    // Zero means the dialog has no help, which is also the answer unless a derived dialog
    // overrides GetHelpId_u.
    const unsigned id = GetHelpId_u();
    if (id != 0) platform::ApplicationWinHelp(m_dialog, platform::HELP_CONTEXT, id);
}

unsigned CHelpAssist::GetHelpId_u() { return 0; }

void CHelpAssist::ShowOtherHelpButton()
{
    if (m_helpButtonId == 0 || m_dialog == nullptr) return;
    if (QWidget* button = relievo::FindControl(*m_dialog, m_helpButtonId)) {
        button->setEnabled(true);
        button->show();
    }
}

relievo::LRESULT CHelpAssist::OnSubclassFailed(QWidget*, relievo::WPARAM, relievo::LPARAM)
{
    ShowOtherHelpButton();
    return 0;
}

// The caption help button is not drawn here: the window manager owns the
// caption. The hooks stay for dialogs that draw one.
void CHelpAssist::HelpAssistOnLButtonUp(unsigned, QPoint) { }
void CHelpAssist::HelpAssistOnMouseMove(unsigned, QPoint) { }
void CHelpAssist::HelpAssistOnSetFocus(QWidget*) { }
void CHelpAssist::HelpAssistOnNcLButtonDown(unsigned, QPoint) { }
void CHelpAssist::HelpAssistOnNcPaint() { }

void CHelpAssist::HelpAssistOnActivate(unsigned, QWidget*, bool)
{
    if (m_dialog != nullptr && relievo::FrameStyleOf(*m_dialog).caption) DrawHelp(true);
}

void CHelpAssist::DrawHelp(bool) { }

void CHelpAssist::GetHelpPos(QPoint& position) const
{
    if (m_dialog == nullptr) {
        position = {};
        return;
    }
    // The result is relative to the top left corner of the frame, not to the client area.
    position = relievo::HelpButtonPosition(relievo::FrameStyleOf(*m_dialog), relievo::FrameMetrics {},
                                           m_dialog->frameGeometry().width(), m_buttonWidth);
}

bool CHelpAssist::InHelpBtn(QPoint screenPoint) const
{
    if (m_dialog == nullptr) return false;
    QPoint position;
    GetHelpPos(position);
    const QRect button(position, QSize(m_buttonWidth, m_buttonHeight));
    // Brings the screen point into the same frame coordinates as the button. QRect leaves out the
    // far edges: a 10 wide button at 286 covers 286 to 295.
    return button.contains(screenPoint - m_dialog->frameGeometry().topLeft());
}

void CHelpAssist::GetBitmapSize(const QPixmap& bitmap, QSize& size) { size = bitmap.size(); }

bool CHelpAssist::HelpAssistEvent(QWidget* window, QEvent* event)
{
    if (event->type() != relievo::WmSubclassFailed()) return false;
    // The type number alone decides the handling; an event of another class with that number is
    // still handled, with both parameters zero.
    const auto* message = dynamic_cast<const relievo::SubclassFailedEvent*>(event);
    OnSubclassFailed(window, message ? message->wParam() : 0, message ? message->lParam() : 0);
    event->accept();
    return true;
}
