#pragma once
// A row of seven-segment digit pictures (bitmaps 243 to 252) on black with
// leading zeros. It only displays: its owner sets the value and repaints it.
#include <QImage>
#include <QRect>
#include <QWidget>
#include <functional>
#include <vector>

struct DigitCell {
    QRect rect;
    int digit = 0; // -1: blank
    void SetDigit(int d) { digit = d; }
    void SetRect(const QRect& r) { rect = r; }
    // Draws the cell's digit at its top-left corner in the picture's own size.
    void Draw(QPainter& painter) const;
};

// The digits shown for a value, units first. Only the last `count` digits
// show; a negative value has no pictures and shows blank cells (-1).
std::vector<int> CounterDigits(int value, int count);
// Cell rectangles, units first, from the right edge leftwards; a remainder
// of the division stays as a strip at the left.
std::vector<QRect> CounterCells(const QRect& client, int count);

// The ten shared digit pictures, made once. Throws std::runtime_error
// "can't allocate bitmaps for seven segment digits" when one is missing.
const std::vector<QImage>& LoadDigitBitmaps();
// Where the digit pictures come from (the resources by default); setting it
// forgets the pictures made so far. For tests of a failing first draw.
void SetDigitBitmapSource(std::function<QImage(unsigned id)> source);

class CSevenSegmentCounter : public QWidget {
    Q_OBJECT
public:
    CSevenSegmentCounter(int digitCount, int value, QWidget* parent = nullptr);
    int SetValue(int value) { return value_ = value; }
    int Value() const { return value_; }
    int DigitCount() const { return static_cast<int>(cells_.size()); }
    const std::vector<DigitCell>& Cells() const { return cells_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void moveEvent(QMoveEvent*) override;

private:
    void Layout();
    int value_;
    std::vector<DigitCell> cells_;
};
