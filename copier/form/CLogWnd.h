#pragma once
// A debugging window: text written to its stream shows, at each Flush, at the
// end of a read-only text view that fills the window.
#include <QMainWindow>

#include <sstream>

class QPlainTextEdit;

class CLogWnd : public QMainWindow {
    Q_OBJECT
public:
    explicit CLogWnd(QWidget* parent = nullptr);

    // Shows the window with the title; answers whether it was made.
    bool Create(const QString& title, const QRect& geometry);
    std::ostringstream& Stream() { return stream_; }
    // Appends what was written since the last flush and empties the stream.
    void Flush();
    QString Text() const;

private:
    QPlainTextEdit* edit_;
    std::ostringstream stream_;
};
