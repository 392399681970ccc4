#include "ProgressBar.h"

#include "platform/RunOnUi.h"

#include <QPainter>

#include <algorithm>

CProgressBar::CProgressBar(QWidget* parent) : QWidget(parent)
{
    // Only the filled part is painted; the form shows through the rest.
    setAttribute(Qt::WA_NoSystemBackground, false);
    setAutoFillBackground(false);
}

int CProgressBar::FilledWidth(int width, double position) { return static_cast<int>(width * position); }

void CProgressBar::SetPos(double fraction)
{
    fraction = std::clamp(fraction, 0.0, 1.0);
    const double minimum = minimum_.load();
    const double maximum = maximum_.load();
    position_.store((maximum - minimum) * fraction + minimum);
    // A shrinking bar is repainted whole, so the form's background comes
    // back where it is no longer filled.
    platform::runOnUi([this] { repaint(); });
}

void CProgressBar::Step() { SetPos(Fraction() + step_.load()); }

void CProgressBar::SetStep(double step) { step_.store(step); }

void CProgressBar::SetRange(double minimum, double maximum)
{
    minimum_.store(0.0);
    maximum_.store(0.0);
    SetPos(0.0);
    minimum_.store(minimum);
    maximum_.store(maximum);
}

double CProgressBar::Fraction() const
{
    return (position_.load() - minimum_.load()) / (maximum_.load() - minimum_.load());
}

void CProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect filled(0, 0, FilledWidth(width(), position_.load()), height());
    painter.fillRect(filled, QColor(0, 0, 255));
}
