#pragma once
// The copier's main window: fixed in size (it follows the form), title
// "Copiva", the help menu, and the spooler priority set when it is made.
#include <QMainWindow>
#include <QPointer>

class CTovrinView;
class QAction;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    enum SpoolerPriority { High = 0, Medium = 1, Low = 2 };

    // Sets the spooler priority to low; the frame has no view until SetView.
    explicit CMainFrame(QWidget* parent = nullptr);
    // A job still running ends while the whole frame is there for it.
    ~CMainFrame() override;

    // WIN.INI [spooler] "priority"; a write that fails is shown as a
    // warning, its reason in the details and on the standard error, and
    // answers false.
    static bool SetSpoolerPriority(int priority);

    // Takes the form as the window's content and follows its size.
    void SetView(CTovrinView* view);
    CTovrinView* View() const { return view_.data(); }

    QAction* HelpIndexAction() const { return helpIndex_; }
    QAction* AboutAction() const { return about_; }

    // The frame's size is that of the form with the menu bar.
    void ResizeParentToFit();

protected:
    // Refused while the form is busy: the job still uses the view.
    void closeEvent(QCloseEvent* event) override;

private:
    void OnBusyChanged(bool busy);

    // Null once the view went on its own.
    QPointer<CTovrinView> view_;
    QAction* helpIndex_ = nullptr;
    QAction* about_ = nullptr;
};
