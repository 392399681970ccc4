#pragma once
// A numeric entry in the look of an LED display: digits in a fixed number of
// character positions, typed with the digit keys and '-', Esc back to the
// value of the last click, kept within a range. Every typed change is
// reported by digitChange; the control shows a new value once its owner sets
// it back with SetValue(value, true).
#include <QFont>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>

// The typing rules on their own. Arithmetic is 64-bit and every answer lies
// within [minimum, maximum].
struct DigitEditRules {
    int digitCount = 1;
    bool isSigned = false;
    std::int32_t minimum = INT32_MIN;
    std::int32_t maximum = INT32_MAX;

    // The digit extends the number on the right; a number past the maximum
    // loses its leading digits, one below the minimum its leading digits too
    // (negative) or becomes the minimum.
    std::int32_t TypeDigit(std::int32_t value, int digit) const;
    // The negated value, or none when it leaves the range.
    std::optional<std::int32_t> TypeMinus(std::int32_t value) const;
    // The characters of the positions: zeros before the digits, a blank or
    // the minus sign in position 0 of a signed control, the last characters
    // of a value too long for the positions.
    QString Characters(std::int32_t value) const;
};

class CDigitEdit : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxDigits = 10;
    using ColorRef = unsigned; // 0x00BBGGRR

    explicit CDigitEdit(QWidget* parent = nullptr);

    // Places the control at `rect` with its positions, sign and font weight.
    void Create(const QRect& rect, int controlId, int digitCount, bool isSigned, int fontWeight = 400);
    virtual void SetRange(std::int32_t minimum, std::int32_t maximum);
    void SetValue(std::int32_t value, bool redraw);
    std::int32_t Value() const { return value_; }
    int controlId() const { return controlId_; }
    const DigitEditRules& Rules() const { return rules_; }
    // What the positions show now.
    const QString& Shown() const { return shown_; }
    QSize CharacterSize() const { return { charWidth_, charHeight_ }; }

signals:
    // The value's low 16 bits (0 to 0xFFFF): a receiver reads them as a
    // signed 16-bit number.
    void digitChange(int controlId, int lowBits);

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void Layout();
    void FitFont();
    void NotifyChange();

    int controlId_ = 0;
    DigitEditRules rules_;
    int fontWeight_ = 400;
    int charWidth_ = 0, charHeight_ = 0;
    int xOffset_ = 0, yOffset_ = 0;
    std::optional<QFont> font_;
    ColorRef background_ = 0x000000;
    ColorRef text_ = 0x00FF00;
    std::int32_t value_ = 0;
    std::int32_t savedValue_ = 0;
    QString shown_;
};
