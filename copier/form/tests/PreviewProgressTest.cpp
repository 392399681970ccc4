#include "CPreviewWnd.h"

#include "FormStandIn.h"
#include "PatternScanner.h"
#include "RecordingPrinter.h"

#include "DocumentPrompt.h"
#include "platform/OsVersion.h"

#include <QEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The bar's position each time it is painted: the bar repaints at once at
// every move, so these are the fractions the form showed, in order.
class PaintedPositions : public QObject {
public:
    explicit PaintedPositions(CProgressBar* bar) : bar_(bar) { bar->installEventFilter(this); }
    // Consecutive paints of one position count once.
    std::vector<double> positions;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == bar_ && event->type() == QEvent::Paint) {
            const double position = bar_->Position();
            if (positions.empty() || positions.back() != position) positions.push_back(position);
        }
        return false;
    }

private:
    CProgressBar* bar_;
};

// A preview fills the bar in stages: the draft scan up to 0.8, then the
// display picture 0.85, the corrected picture 0.9, the cropped one 0.95 and
// the scaled one 1; at its end the bar is empty again.
TEST(PreviewWorker, TheBarStopsAtEachStageOfAPreview)
{
    RecordingPrinterFixture fixture;
    const DocumentPromptHook previousPrompt = SetDocumentPromptHookForTesting([](QWidget*) { return false; });
    std::vector<std::string> failures;
    const CPreviewWnd::ErrorBoxHook previousBox = CPreviewWnd::SetErrorBoxHookForTesting(
        [&](QWidget*, const std::string& reason) { failures.push_back(reason); });
    platform::SetVersionPlatformIdForTesting(platform::PlatformWindowsNT);
    {
        PrinterDevice printer;
        CScanArea area("");
        FormStandIn form(&area, &printer);
        form.pane->SetScannerOpener([](const CScanArea&, QObject*) {
            // 11 strips of 50 lines: the scan moves the bar by 0.8 / 11 each.
            PatternScanner::Script script { .width = 424, .height = 550, .stripRows = 50 };
            script.pixel = [](int x, int y) {
                return x >= 60 && x < 260 && y >= 100 && y < 400 ? RgbPixel(40, 80, 200) : RgbPixel(250, 250, 250);
            };
            return std::make_unique<PatternScanner>(script);
        });
        form.form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form.form));
        PaintedPositions painted(form.bar);

        form.pane->StartPreview();
        form.pane->WaitForPreview();
        EXPECT_TRUE(failures.empty()) << failures.front();
        EXPECT_EQ(form.previewsDone, 1);

        const std::vector<double>& seen = painted.positions;
        ASSERT_GE(seen.size(), 7u);
        EXPECT_EQ(seen.front(), 0.0) << "the bar starts empty";
        EXPECT_EQ(seen.back(), 0.0) << "and is emptied at the end";
        const std::vector<double> stages(seen.end() - 6, seen.end() - 1);
        EXPECT_NEAR(stages[0], 0.8, 1e-9) << "the draft scan ends at 0.8";
        EXPECT_EQ(std::vector<double>(stages.begin() + 1, stages.end()),
                  (std::vector<double> { 0.85, 0.9, 0.95, 1.0 }));
        // The scan's own steps before them: one per strip, rising to 0.8.
        const std::vector<double> scan(seen.begin() + 1, seen.end() - 5);
        ASSERT_EQ(scan.size(), 11u);
        for (std::size_t i = 0; i < scan.size(); ++i) EXPECT_NEAR(scan[i], 0.8 * double(i + 1) / 11, 1e-9) << i;
    }
    platform::SetVersionPlatformIdForTesting(std::nullopt);
    CPreviewWnd::SetErrorBoxHookForTesting(previousBox);
    SetDocumentPromptHookForTesting(previousPrompt);
}

}
