#pragma once

#include <QWidget>

#include <mutex>

// The form's thin progress bar. The bar always spans 0 to 1; the range
// chooses the part of it that the fractions given to SetPos fill, so that
// one job can run through stages (a prescan in the first tenth, the scan in
// the rest). Workers may call every member: painting happens on the GUI
// thread.
class CProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit CProgressBar(QWidget* parent = nullptr);

    void SetPos(double fraction);
    void Step();
    void SetStep(double step);
    void SetRange(double minimum, double maximum);
    double Fraction() const;

    double Position() const;
    // Pixels filled from the left on a bar `width` pixels wide.
    static int FilledWidth(int width, double position);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Position, step and range change together: a reader on another thread
    // never sees half a new range.
    mutable std::mutex mutex_;
    double position_ = 0.0;
    double step_ = 0.01;
    double minimum_ = 0.0;
    double maximum_ = 1.0;
};
