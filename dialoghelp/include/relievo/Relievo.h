#pragma once
// Dialogs with context help. Each help dialog knows a help context id, opens
// the application's help at it, and shows a fallback help push button when it
// is told (the "WmSubclassFailed" event) that the caption help button cannot
// be used.
//
// A program calls InitRelievoDLL once at start, after its QApplication exists,
// and names its help file with platform::SetApplicationHelpFile (WinHelp.h);
// without that the help file is the program's name with ".hlp". A dialog
// answers its help context in GetHelpId_u; DoHelp opens the help there.
#include "relievo/FrameworkDialog.h"
#include "relievo/RelievoExport.h"

#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QFontDialog>
#include <QPixmap>
#include <QPoint>
#include <QPrintDialog>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>

class QPrinter;

namespace relievo {

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// The flags of the common dialogs that the dialogs here understand.
inline constexpr unsigned OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr unsigned OFN_ALLOWMULTISELECT = 0x00000200;
inline constexpr unsigned OFN_FILEMUSTEXIST = 0x00001000;
inline constexpr unsigned CF_SCREENFONTS = 0x00000001;
inline constexpr unsigned CF_EFFECTS = 0x00000100;
inline constexpr unsigned CF_FIXEDPITCHONLY = 0x00004000;
inline constexpr unsigned CF_SCALABLEONLY = 0x00020000;
inline constexpr unsigned PD_NOSELECTION = 0x00000004;
inline constexpr unsigned PD_NOPAGENUMS = 0x00000008;

}

extern "C" {
// Makes the library's dialogs and resources known to the application.
RELIEVO_API void InitRelievoDLL();
// The library's module handle: the address the library is loaded at.
RELIEVO_API void* C3DGetInstance_h();
}

namespace relievo {

// The registered "WmSubclassFailed" message: one event type for every dialog
// of the library, registered once under that name.
RELIEVO_API QEvent::Type WmSubclassFailed();

class RELIEVO_API SubclassFailedEvent : public QEvent {
public:
    SubclassFailedEvent(WPARAM wParam = 0, LPARAM lParam = 0);
    WPARAM wParam() const { return wParam_; }
    LPARAM lParam() const { return lParam_; }

private:
    WPARAM wParam_;
    LPARAM lParam_;
};

// The style bits of a dialog's frame that place the caption help button.
struct FrameStyle {
    bool modalFrame = false; // DS_MODALFRAME
    bool thickFrame = false; // WS_THICKFRAME: the window can be resized
    bool caption = false;    // WS_CAPTION
};

// Frame widths in pixels (SM_CXDLGFRAME ... SM_CYBORDER).
struct FrameMetrics {
    int dialogFrameX = 3;
    int dialogFrameY = 3;
    int frameX = 4;
    int frameY = 4;
    int borderX = 1;
    int borderY = 1;
};

RELIEVO_API FrameStyle FrameStyleOf(const QWidget& window);

// Where the caption help button sits, relative to the window's top-left
// corner.
RELIEVO_API QPoint HelpButtonPosition(const FrameStyle& style, const FrameMetrics& metrics, int windowWidth,
                                      int buttonWidth);

// Controls are found by their "controlId" property.
RELIEVO_API void SetControlId(QWidget& control, unsigned id);
RELIEVO_API QWidget* FindControl(const QWidget& dialog, unsigned id);

}

// Three-dimensional subclassing of a dialog's controls (not done here).
class RELIEVO_API C3dAssist {
public:
    C3dAssist() = default;
    C3dAssist(const C3dAssist&) = default;
    C3dAssist& operator=(const C3dAssist&) = default;
    virtual ~C3dAssist() = default;

    virtual int DidSubclassFail();

protected:
    void Manual3dInit_v(QWidget* window);

    int m_flag = 0;
    int m_subclassFailed = 0;
};

// Context help for a dialog. Not copyable: it owns m_ownedObject.
class RELIEVO_API CHelpAssist {
public:
    CHelpAssist();
    CHelpAssist(const CHelpAssist&) = delete;
    CHelpAssist& operator=(const CHelpAssist&) = delete;
    virtual ~CHelpAssist();

    bool HelpAssistOnInitDialog(QDialog* dialog);
    // Opens the application's help at GetHelpId_u; nothing when that is 0.
    virtual void DoHelp();
    virtual unsigned GetHelpId_u();
    virtual int DidSubclassFail() = 0;

protected:
    virtual void ShowOtherHelpButton();
    virtual relievo::LRESULT OnSubclassFailed(QWidget* window, relievo::WPARAM wParam, relievo::LPARAM lParam);

    void HelpAssistOnLButtonUp(unsigned flags, QPoint point);
    void HelpAssistOnMouseMove(unsigned flags, QPoint point);
    void HelpAssistOnSetFocus(QWidget* previous);
    void HelpAssistOnNcLButtonDown(unsigned hitCode, QPoint point);
    void HelpAssistOnNcPaint();
    void HelpAssistOnActivate(unsigned state, QWidget* other, bool minimised);

    void DrawHelp(bool active);
    void GetHelpPos(QPoint& position) const;
    bool InHelpBtn(QPoint screenPoint) const;
    static void GetBitmapSize(const QPixmap& bitmap, QSize& size);

    // Routes the "WmSubclassFailed" event to OnSubclassFailed; answers
    // whether the event was that one.
    bool HelpAssistEvent(QWidget* window, QEvent* event);

    unsigned m_helpButtonId = 0;
    QDialog* m_dialog = nullptr;
    std::uint16_t m_word = 0;
    int m_buttonWidth = 0;
    int m_buttonHeight = 0;
    std::unique_ptr<QObject> m_ownedObject;
};

class RELIEVO_API C3dDialog : public relievo::FrameworkDialog<QDialog>, public C3dAssist {
    Q_OBJECT
public:
    // A dialog named after its template; with a template id, that id is
    // also its help context id until the dialog says otherwise.
    C3dDialog(const QString& templateName, QWidget* parent);
    C3dDialog(unsigned templateId, QWidget* parent);
    ~C3dDialog() override;

protected:
    C3dDialog();
};

class RELIEVO_API C3dFileDialog : public relievo::FrameworkDialog<QFileDialog>, public C3dAssist {
    Q_OBJECT
public:
    // filter as "Texto (*.txt)|*.txt|Todos (*.*)|*.*||"; flags are OFN_ bits.
    C3dFileDialog(bool open, const QString& defaultExtension = {}, const QString& fileName = {}, unsigned flags = 0,
                  const QString& filter = {}, QWidget* parent = nullptr);
    ~C3dFileDialog() override;
};

class RELIEVO_API C3dFontDialog : public relievo::FrameworkDialog<QFontDialog>, public C3dAssist {
    Q_OBJECT
public:
    // flags are CF_ bits.
    explicit C3dFontDialog(const QFont* font = nullptr, unsigned flags = relievo::CF_EFFECTS | relievo::CF_SCREENFONTS,
                           QPrinter* printer = nullptr, QWidget* parent = nullptr);
    ~C3dFontDialog() override;
    int DidSubclassFail() override;
};

class RELIEVO_API C3dPrintDialog : public relievo::FrameworkDialog<QPrintDialog>, public C3dAssist {
    Q_OBJECT
public:
    // flags are PD_ bits.
    C3dPrintDialog(bool printSetupOnly, unsigned flags = 0, QWidget* parent = nullptr);
    ~C3dPrintDialog() override;
    int DidSubclassFail() override;
};

class RELIEVO_API CHelpDialog : public C3dDialog, public CHelpAssist {
    Q_OBJECT
public:
    CHelpDialog(const QString& templateName, QWidget* parent);
    CHelpDialog(unsigned templateId, QWidget* parent);
    ~CHelpDialog() override;
    bool OnInitDialog() override;
    int DidSubclassFail() override;

protected:
    CHelpDialog();
    bool event(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
};

class RELIEVO_API CHelpFileDialog : public C3dFileDialog, public CHelpAssist {
    Q_OBJECT
public:
    CHelpFileDialog(bool open, const QString& defaultExtension = {}, const QString& fileName = {}, unsigned flags = 0,
                    const QString& filter = {}, QWidget* parent = nullptr);
    ~CHelpFileDialog() override;
    bool OnInitDialog() override;
    int DidSubclassFail() override;

protected:
    bool event(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
};

class RELIEVO_API CHelpFontDialog : public C3dFontDialog, public CHelpAssist {
    Q_OBJECT
public:
    explicit CHelpFontDialog(const QFont* font = nullptr,
                             unsigned flags = relievo::CF_EFFECTS | relievo::CF_SCREENFONTS,
                             QPrinter* printer = nullptr, QWidget* parent = nullptr);
    ~CHelpFontDialog() override;
    bool OnInitDialog() override;
    int DidSubclassFail() override;

protected:
    bool event(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
};

class RELIEVO_API CHelpPrintDialog : public C3dPrintDialog, public CHelpAssist {
    Q_OBJECT
public:
    CHelpPrintDialog(bool printSetupOnly, unsigned flags = 0, QWidget* parent = nullptr);
    ~CHelpPrintDialog() override;
    bool OnInitDialog() override;
    int DidSubclassFail() override;

protected:
    bool event(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
};
