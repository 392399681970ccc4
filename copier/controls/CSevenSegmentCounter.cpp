/*
 * Shows a number as a row of digit pictures. The value is split into decimal digits and the client
 * area into equal cells, both listed units first, so one index means the same place in either
 * list. Painting hands the digits to the cells and composes them on a black image, which reaches
 * the widget in one draw. The pictures are shared by the counters, loaded at the first draw that
 * needs one and kept until their source is replaced.
 */
#include "CSevenSegmentCounter.h"

#include <QPainter>
#include <stdexcept>

#include "CResourceDib.h"

std::vector<int> CounterDigits(int value, int count)
{
    std::vector<int> digits(static_cast<size_t>(std::max(count, 0)), -1);
    if (value < 0) return digits;
    // The remainders come units first: 1234 in three places gives 4, 3, 2 and drops the 1.
    for (int& digit : digits) {
        digit = value % 10;
        value /= 10;
    }
    return digits;
}

std::vector<QRect> CounterCells(const QRect& client, int count)
{
    std::vector<QRect> cells;
    if (count <= 0) return cells;
    const int w = client.width() / count;
    // One past the last column, since QRect::right() is one less. A client 100 wide with three
    // cells gives cells 33 wide at offsets 67, 34 and 1.
    int right = client.left() + client.width();
    for (int i = 0; i < count; ++i, right -= w) cells.push_back(QRect(right - w, client.top(), w, client.height()));
    return cells;
}

namespace {
std::vector<QImage>& SharedDigits()
{
    static std::vector<QImage> digits;
    return digits;
}
std::function<QImage(unsigned)>& DigitSource()
{
    static std::function<QImage(unsigned)> source = [](unsigned id) { return CResourceDib(id).Image(); };
    return source;
}
} // namespace

void SetDigitBitmapSource(std::function<QImage(unsigned id)> source)
{
    DigitSource() = std::move(source);
    SharedDigits().clear();
}

const std::vector<QImage>& LoadDigitBitmaps()
{
    std::vector<QImage>& digits = SharedDigits();
    if (digits.size() == 10) return digits;
    // Filled aside, so a failure part way leaves no partial set in the shared list and the next
    // call tries again.
    std::vector<QImage> loaded;
    for (unsigned d = 0; d < 10; ++d) {
        QImage picture;
        try {
            picture = DigitSource()(243 + d);
        } catch (const std::exception&) {
        }
        if (picture.isNull()) throw std::runtime_error("can't allocate bitmaps for seven segment digits");
        loaded.push_back(std::move(picture));
    }
    digits = std::move(loaded);
    return digits;
}

void DigitCell::Draw(QPainter& painter) const
{
    if (digit < 0 || digit > 9) return;
    painter.drawImage(rect.topLeft(), LoadDigitBitmaps()[static_cast<size_t>(digit)]);
}

CSevenSegmentCounter::CSevenSegmentCounter(int digitCount, int value, QWidget* parent)
    : QWidget(parent), value_(value), cells_(static_cast<size_t>(std::max(digitCount, 0)))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CSevenSegmentCounter::Layout()
{
    const auto rects = CounterCells(rect(), DigitCount());
    for (size_t i = 0; i < cells_.size(); ++i) cells_[i].SetRect(rects[i]);
}

void CSevenSegmentCounter::resizeEvent(QResizeEvent*) { Layout(); }
void CSevenSegmentCounter::moveEvent(QMoveEvent*) { Layout(); }

void CSevenSegmentCounter::paintEvent(QPaintEvent*)
{
    QImage composition(size(), QImage::Format_RGB32);
    composition.fill(Qt::black);
    const auto digits = CounterDigits(value_, DigitCount());
    try {
        // The painter must end with the try block, before the image is refilled or drawn.
        QPainter p(&composition);
        p.setClipRect(composition.rect());
        for (size_t i = 0; i < cells_.size(); ++i) {
            cells_[i].SetDigit(digits[i]);
            cells_[i].Draw(p);
        }
    } catch (const std::exception&) {
        composition.fill(Qt::black); // no digit pictures: the cells stay black
    }
    QPainter(this).drawImage(0, 0, composition);
}
