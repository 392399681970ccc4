#pragma once
// The copier program: one instance at a time, the one copy-settings object,
// and the document, frame and view built around it.
#include <memory>
#include <string>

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

    // False when another instance runs (nothing is shown then) or the start
    // failed (StartFailure says why).
    bool InitInstance();
    // Why the last InitInstance failed; empty when it did not, or when it
    // only met another instance.
    const std::string& StartFailure() const { return startFailure_; }
    // Ends a job still running (cancelled, its worker waited for), saves the
    // settings and lets the next instance start, then takes the window down;
    // answers the exit code.
    int ExitInstance();
    // InitInstance, the event loop while the window is open, ExitInstance;
    // a failed start is told in a box and on the standard error, and
    // answers 1.
    int Run();
    // The program is to end now (a signal, the session ending): a job is
    // cancelled and the event loop left, even while the window refuses to
    // close. During the start (a box of the start is up) the program ends
    // once the start is done, without entering the event loop.
    void RequestEnd();

    void SetAboutDlg(CAboutDlg* dialog) { aboutDlg_ = dialog; }
    void OnAppAbout();

    CMainFrame* MainFrame() const { return frame_.get(); }
    CTovrinView* View() const;

private:
    std::unique_ptr<platform::InstanceLock> instanceLock_;
    std::unique_ptr<CopySettings> settings_;
    std::unique_ptr<CTovrinDoc> document_;
    std::unique_ptr<CMainFrame> frame_;
    // Tells a failed save of the settings: on the standard error, and in a
    // box unless the end came from a signal.
    void SaveSettings();

    CAboutDlg* aboutDlg_ = nullptr;
    std::string startFailure_;
    bool endRequested_ = false;
};
