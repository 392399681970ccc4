#pragma once
// The signed read-out beside a slider: the value with its sign, zero-padded
// to a width, in light grey over a captured copy of the parent's background.
#include <QFont>
#include <QImage>
#include <QString>
#include <QWidget>
#include <optional>

// "%+0*d": the sign always, zeros between the sign and the digits.
QString FormatSignedValue(int value, int width);

class CValueDisplay : public QWidget {
    Q_OBJECT
public:
    explicit CValueDisplay(QWidget* parent = nullptr);
    // Shows the value at once when enabled; a disabled display shows it at
    // its next repaint.
    void SetValue(int value);
    int Value() const { return value_; }
    void SetWidth(int width) { width_ = width; }
    void EnableBackground() { captureBackground_ = true; }
    QString Text() const { return FormatSignedValue(value_, width_); }

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent*) override;

private:
    int value_ = 0;
    int width_ = 1;
    std::optional<QFont> font_;
    QImage background_;
    bool captureBackground_ = false;
};
