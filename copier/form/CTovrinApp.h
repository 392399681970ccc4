#pragma once
// The copier program: one instance at a time, the one copy-settings object,
// and the document, frame and view built around it.
#include <memory>

class CAboutDlg;
class CMainFrame;
class CTovrinDoc;
class CTovrinView;
class CopySettings;
namespace platform {
class InstanceLock;
}

class CTovrinApp {
public:
    CTovrinApp();
    ~CTovrinApp();
    CTovrinApp(const CTovrinApp&) = delete;
    CTovrinApp& operator=(const CTovrinApp&) = delete;

    // False when another instance runs (nothing is shown then) or the window
    // could not be made.
    bool InitInstance();
    // Saves the settings (the document ends first) and lets the next
    // instance start; answers the exit code.
    int ExitInstance();
    // InitInstance, the event loop while the window is open, ExitInstance.
    int Run();

    void SetAboutDlg(CAboutDlg* dialog) { aboutDlg_ = dialog; }
    void OnAppAbout();

    CMainFrame* MainFrame() const { return frame_.get(); }
    CTovrinView* View() const;

private:
    std::unique_ptr<platform::InstanceLock> instanceLock_;
    std::unique_ptr<CopySettings> settings_;
    std::unique_ptr<CTovrinDoc> document_;
    std::unique_ptr<CMainFrame> frame_;
    CAboutDlg* aboutDlg_ = nullptr;
};
