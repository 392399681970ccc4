#pragma once
// The framework's part of every dialog of the library, over any Qt dialog:
// OnInitDialog runs once, just before the dialog first shows, and the dialog
// carries the help context id that its help opens.
#include <QDialog>

namespace relievo {

template <class QtDialog> class FrameworkDialog : public QtDialog {
public:
    using QtDialog::QtDialog;

    // The framework's own initialisation: answers FALSE when one of the
    // dialog's controls already took the focus (the system then leaves the
    // focus where it is), TRUE otherwise.
    virtual bool OnInitDialog() { return this->focusWidget() == nullptr; }

    unsigned HelpContextId() const { return helpContextId_; }
    void SetHelpContextId(unsigned id) { helpContextId_ = id; }

    void setVisible(bool visible) override
    {
        if (visible && !initialised_) {
            initialised_ = true;
            OnInitDialog();
        }
        QtDialog::setVisible(visible);
    }

private:
    unsigned helpContextId_ = 0;
    bool initialised_ = false;
};

}
