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
    {
        const std::lock_guard lock(mutex_);
        position_ = (maximum_ - minimum_) * fraction + minimum_;
    }
    // A shrinking bar is repainted whole, so the form's background comes
    // back where it is no longer filled.
    platform::runOnUi([this] { repaint(); });
}

void CProgressBar::Step()
{
    double step = 0.0;
    {
        const std::lock_guard lock(mutex_);
        step = step_;
    }
    SetPos(Fraction() + step);
}

void CProgressBar::SetStep(double step)
{
    const std::lock_guard lock(mutex_);
    step_ = step;
}

void CProgressBar::SetRange(double minimum, double maximum)
{
    {
        const std::lock_guard lock(mutex_);
        position_ = 0.0;
        minimum_ = minimum;
        maximum_ = maximum;
    }
    platform::runOnUi([this] { repaint(); });
}

double CProgressBar::Position() const
{
    const std::lock_guard lock(mutex_);
    return position_;
}

double CProgressBar::Fraction() const
{
    const std::lock_guard lock(mutex_);
    // An empty range has nothing to fill.
    if (maximum_ == minimum_) return 0.0;
    return (position_ - minimum_) / (maximum_ - minimum_);
}

void CProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect filled(0, 0, FilledWidth(width(), Position()), height());
    painter.fillRect(filled, QColor(0, 0, 255));
}
