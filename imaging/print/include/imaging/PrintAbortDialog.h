#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The small modeless dialog of a running print document: its Cancel (or
// Escape) sets the print job's abort flag.
class CPrintAbortDlg : public QDialog {
public:
    explicit CPrintAbortDlg(QWidget* parent = nullptr);
    ~CPrintAbortDlg() override;

    QPushButton* CancelButton() const { return cancel_; }

    // Centres the dialog on `parent`'s window, keeping its size.
    void CentreOn(const QWidget* parent);

    void reject() override;

private:
    QPushButton* cancel_ = nullptr;
    QLabel* text_ = nullptr;
};
