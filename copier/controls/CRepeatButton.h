#pragma once
// A mask button that sends its command at the press and repeatedly while it
// is held, and repeatEnd() when it is let go.
#include <QTimer>

#include "CMaskButton.h"
#include "RepeatButtonMachine.h"

class CRepeatButton : public CMaskButton {
    Q_OBJECT
public:
    explicit CRepeatButton(QWidget* parent = nullptr);
    bool Pressed() const { return machine_.Pressed(); }

signals:
    // The command ("clicked" of the button) is sent directly: its receiver runs
    // before the button goes on.
    void command(int controlId);
    void repeatEnd(int controlId);

protected:
    void mousePressEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void hideEvent(QHideEvent*) override;
    void changeEvent(QEvent*) override;
    bool event(QEvent*) override;

private:
    QTimer delay_;
    QTimer repeat_;
    RepeatButtonMachine machine_;
};
