#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

// The small modeless window shown while a profile is built: a progress bar
// from 0 to 100 and one centred line of text.
class ProfileProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit ProfileProgressDialog(QWidget* parent = nullptr);

    void SetText(const QString& text);
    void SetPercent(int percent);

    QProgressBar* Bar() const { return bar_; }
    QLabel* Text() const { return text_; }

private:
    QProgressBar* bar_;
    QLabel* text_;
};
