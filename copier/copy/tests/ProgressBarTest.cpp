/*
 * Sets a real progress bar by range, position and step, then checks both the numbers it reports
 * and the blue pixels it paints on a form. The later tests call it from a worker thread while the
 * main thread handles events. There the worker raises an atomic flag after its last call, and the
 * main thread joins it only once that flag is seen.
 */
#include "ProgressBar.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace {

constexpr QRgb kBlue = 0xff0000ffu;
constexpr QRgb kForm = 0xff20a020u;

// A form of its own colour with an 84 x 3 bar on it.
struct Form {
    QWidget form;
    CProgressBar* bar;
    Form()
    {
        form.resize(120, 20);
        form.setAutoFillBackground(true);
        QPalette palette = form.palette();
        palette.setColor(QPalette::Window, QColor(kForm));
        form.setPalette(palette);
        // The form is the bar's Qt parent and deletes it, so the raw pointer needs no delete.
        bar = new CProgressBar(&form);
        bar->setGeometry(10, 5, 84, 3);
    }
    // Renders the form, shown or not, and counts blue pixels along row 6, the middle of the bar's
    // rows 5 to 7. RGB32 gives opaque pixels that compare directly with the two constants.
    int BluePixels()
    {
        const QImage image = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
        int count = 0;
        for (int x = 10; x < 94; ++x) {
            const QRgb pixel = image.pixel(x, 6);
            EXPECT_TRUE(pixel == kBlue || pixel == kForm) << x;
            if (pixel == kBlue) ++count;
            // Filled pixels run from the left edge without gaps.
            if (x > 10 && pixel == kBlue) {
                EXPECT_EQ(image.pixel(x - 1, 6), kBlue);
            }
        }
        return count;
    }
};

}

TEST(CProgressBar, FractionsFillThePartOfTheBarTheRangeChooses)
{
    struct Case {
        double minimum, maximum, fraction;
        double position;
        int pixels;
    };
    // Pixels are the position times 84, rounded down: 0.1 + 0.5 * 0.9 = 0.55, and 84 * 0.55 = 46.2
    // gives 46. Fractions outside 0 to 1 are clamped.
    const Case cases[] = {
        { 0.0, 0.1, 1.0, 0.1, 8 },      { 0.1, 1.0, 0.0, 0.1, 8 },  { 0.1, 1.0, 0.5, 0.55, 46 },
        { 0.0, 1.0, 1.7, 1.0, 84 },     { 0.0, 1.0, -0.2, 0.0, 0 }, { 0.0, 1.0, 0.5, 0.5, 42 },
        { 0.0, 1.0, 0.999, 0.999, 83 },
    };
    for (const Case& c : cases) {
        Form form;
        form.bar->SetRange(c.minimum, c.maximum);
        form.bar->SetPos(c.fraction);
        EXPECT_NEAR(form.bar->Position(), c.position, 1e-12) << c.minimum << ".." << c.maximum << " " << c.fraction;
        EXPECT_EQ(form.BluePixels(), c.pixels) << c.minimum << ".." << c.maximum << " " << c.fraction;
    }
}

TEST(CProgressBar, ARangeEmptiesTheBarAtOnce)
{
    Form form;
    form.bar->SetPos(0.8);
    ASSERT_EQ(form.BluePixels(), 67);
    form.bar->SetRange(0.1, 1.0);
    // The position drops to 0.0, below the new minimum of 0.1, until a position is set again.
    EXPECT_EQ(form.bar->Position(), 0.0);
    EXPECT_EQ(form.BluePixels(), 0);
}

TEST(CProgressBar, StepsMoveByTheStepOfTheCurrentRange)
{
    Form form;
    form.bar->SetRange(0.5, 1.0);
    form.bar->SetPos(0.0);
    for (int i = 0; i < 10; ++i) form.bar->Step();
    // Steps add to the fraction, not the position: ten make 0.10, which is 0.5 + 0.10 * 0.5 = 0.55
    // in this range.
    EXPECT_NEAR(form.bar->Fraction(), 0.10, 1e-9);
    EXPECT_NEAR(form.bar->Position(), 0.55, 1e-9);

    form.bar->SetStep(0.25);
    form.bar->Step();
    EXPECT_NEAR(form.bar->Fraction(), 0.35, 1e-9);
    for (int i = 0; i < 5; ++i) form.bar->Step();
    // Five more steps of 0.25 would reach 1.60, so the fraction stops at exactly 1.0.
    EXPECT_EQ(form.bar->Fraction(), 1.0);
}

TEST(CProgressBar, AWorkerDrivesTheBarThroughTheGuiThread)
{
    Form form;
    form.form.show();
    // This step survives the worker's SetRange: five steps reach 0.5, or 42 of 84 pixels.
    form.bar->SetStep(0.1);
    std::atomic<bool> done { false };
    std::thread worker([&] {
        form.bar->SetRange(0.0, 1.0);
        for (int i = 0; i < 5; ++i) form.bar->Step();
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!done) {
        // A worker stuck for a minute would hang the run: stop it here.
        ADD_FAILURE() << "the worker did not finish";
        std::abort();
    }
    worker.join();
    EXPECT_NEAR(form.bar->Position(), 0.5, 1e-9);
    EXPECT_EQ(form.BluePixels(), 42);
}

TEST(CProgressBar, AReaderNeverSeesHalfANewRange)
{
    CProgressBar bar;
    std::atomic<bool> done { false };
    std::thread worker([&] {
        // The minimum alternates between 0.2 and 0.1, so every call changes the range under the
        // reader.
        for (int i = 0; i < 2000; ++i) bar.SetRange(i % 2 ? 0.1 : 0.2, 0.9);
        done = true;
    });
    long unusable = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const double fraction = bar.Fraction();
        // A range of nothing for a moment divides by zero.
        if (!std::isfinite(fraction)) ++unusable;
    }
    if (!done) {
        ADD_FAILURE() << "the worker did not finish";
        std::abort();
    }
    worker.join();
    EXPECT_EQ(unusable, 0) << "fractions read while the range changed";
}
