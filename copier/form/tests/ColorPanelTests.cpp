/*
 * Drives the colour page with simulated mouse and keyboard input and checks three things together:
 * the settings, what the controls show and the signals meant for the preview. Each test builds its
 * own ColorPage, which registers fresh settings, creates the page on a host window and records its
 * signals. Where painting matters, the tests let the event loop run before they look at pixels or
 * count paints.
 */
#include "CColorPanel.h"
#include "CLmSlider.h"
#include "CRadioBitmap.h"
#include "CRepeatButton.h"
#include "CValueDisplay.h"
#include "PageTestSupport.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Installed as an event filter, it counts a widget's paint events. Returning false lets each event
// go on to the widget, so watching does not alter the drawing.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// The page is a child of the host but also a member declared after it. It is therefore destroyed
// first and leaves the host's child list, so the host does not delete it a second time.
struct ColorPage {
    CopySettings settings;
    FormBackgroundHost host;
    CColorPanel page { &host };
    QSignalSpy recolours { &page, &CColorPanel::previewColorsChanged };
    QSignalSpy invalidations { &page, &CColorPanel::previewInvalidated };
    QSignalSpy greys { &page, &CColorPanel::greyPreviewChanged };

    ColorPage()
    {
        // Registered before Create, so that the page is built with this test's settings in place.
        SetCopySettings(&settings);
        EXPECT_TRUE(page.Create());
        host.Place(page);
        host.ShowAndWait();
    }
    // The body runs before the members are destroyed, so the registered pointer is cleared while
    // the settings still exist.
    ~ColorPage() { SetCopySettings(nullptr); }
};

// During the drag the setting and the read-out must follow the slider while the preview stays as
// it is; the release then brings exactly one recolouring and one invalidation.
TEST(ColorPanel, SliderDragRecoloursThePreviewOnceAtTheRelease)
{
    ColorPage f;
    CLmSlider* slider = f.page.Slider(3); // red, stored as cyan
    const int y = slider->height() / 2;
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, y));
    for (int x = slider->width() / 2; x < slider->width() - 20; x += 10) {
        // The event is built by hand to state that the left button is held during the move, and
        // sendEvent delivers it before returning. The loop goes right from the middle in steps of
        // 10.
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y), slider->mapToGlobal(QPointF(x, y)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(slider, &move);
    }
    EXPECT_GT(f.settings.Cyan, 0);
    EXPECT_EQ(f.page.Display(3)->Value(), f.settings.Cyan);
    EXPECT_EQ(f.recolours.count(), 0);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() - 20, y));
    EXPECT_EQ(f.recolours.count(), 1);
    EXPECT_EQ(f.invalidations.count(), 1);
    EXPECT_EQ(f.settings.Cyan, slider->GetPos());
    // A neighbouring colour must not move along with the one dragged.
    EXPECT_EQ(f.settings.Magenta, 0);
}

// Starting at 97, three clicks give 98, 99 and 99 again, since 99 is the upper limit. The third
// click changes nothing, yet its release still counts as a recolouring.
TEST(ColorPanel, ArrowsStepTheFieldAndRecolourAtEachRelease)
{
    ColorPage f;
    f.settings.Brightness = 97;
    f.page.UpdateControls();
    CRepeatButton* up = f.page.UpButton(0);
    const QPoint middle(up->width() / 2, up->height() / 2);
    for (const int expected : { 98, 99, 99 }) {
        QTest::mouseClick(up, Qt::LeftButton, {}, middle);
        EXPECT_EQ(f.settings.Brightness, expected);
        EXPECT_EQ(f.page.Display(0)->Value(), expected);
        EXPECT_EQ(f.page.Slider(0)->GetPos(), expected);
    }
    EXPECT_EQ(f.recolours.count(), 3);

    f.settings.Yellow = -150; // from the settings file, not yet reset
    CRepeatButton* down = f.page.DownButton(5);
    QTest::mouseClick(down, Qt::LeftButton, {}, QPoint(down->width() / 2, down->height() / 2));
    // An out-of-range value is brought to the limit: a step down from -150 gives -99, not -151.
    EXPECT_EQ(f.settings.Yellow, -99);
}

// Rows count from zero, so the first two stay usable and the other four are switched off. A second
// click on the same button has to undo all of it.
TEST(ColorPanel, TextModeDisablesRowsTwoToFiveAndTurnsThePreviewGrey)
{
    ColorPage f;
    CRadioBitmap* text = f.page.TextModeButton();
    QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(f.settings.TextMode, 1);
    // ASSERT, because the next line indexes the recorded signal and would fail badly on an empty
    // list.
    ASSERT_EQ(f.greys.count(), 1);
    EXPECT_TRUE(f.greys[0][0].toBool());
    for (int r = 0; r < CColorPanel::kRowCount; ++r) {
        const bool usable = r < 2;
        EXPECT_EQ(f.page.Slider(r)->isEnabled(), usable) << r;
        EXPECT_EQ(f.page.Display(r)->isEnabled(), usable) << r;
        EXPECT_EQ(f.page.UpButton(r)->isEnabled(), usable) << r;
        EXPECT_EQ(f.page.DownButton(r)->isEnabled(), usable) << r;
    }
    EXPECT_TRUE(text->GetCheck());

    QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(f.settings.TextMode, 0);
    EXPECT_FALSE(f.greys[1][0].toBool());
    EXPECT_TRUE(f.page.Slider(4)->isEnabled());
    EXPECT_FALSE(text->GetCheck());
}

TEST(ColorPanel, ResetInTextModeRepaintsTheDisabledReadOuts)
{
    ColorPage f;
    f.settings.Saturation = 40;
    f.settings.Contrast = -12;
    f.page.UpdateControls();
    QTest::mouseClick(f.page.TextModeButton(), Qt::LeftButton, {}, QPoint(10, 10));
    // Serves the repaints caused by the switch to text mode before the counter is installed, so
    // that only those following the reset are counted.
    QCoreApplication::processEvents();
    PaintCounter counter;
    f.page.Display(2)->installEventFilter(&counter);
    f.page.ResetAdjustments();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.settings.Saturation, 0);
    EXPECT_EQ(f.settings.Contrast, 0);
    EXPECT_EQ(f.page.Display(2)->Value(), 0);
    // At least one, because the number of paint events for a change is up to Qt, which may merge
    // or split them.
    EXPECT_GE(counter.paints, 1);
    EXPECT_EQ(f.settings.TextMode, 1); // RESET leaves text mode
}

// Parity (x + y) % 2 of the black pixels that the stipple leaves in a region.
int StippleParity(const QImage& picture, const QRect& region)
{
    // Sums black pixels by the parity of their coordinates: (12, 5) adds to 17 and counts as odd.
    // The larger group decides, so black pixels of the control's own picture do not have to be
    // told apart; a tie answers 1.
    int counts[2] = { 0, 0 };
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if (picture.pixel(x, y) == qRgb(0, 0, 0)) ++counts[(x + y) % 2];
    return counts[0] > counts[1] ? 0 : 1;
}

// Both regions are read from one picture of the page, in page coordinates. A control that started
// the pattern at its own corner would differ from the band whenever that corner's x + y is odd,
// and a seam would show.
TEST(ColorPanel, TheBandAndTheDisabledControlsShareOneStipplePhase)
{
    ColorPage f;
    QTest::mouseClick(f.page.TextModeButton(), Qt::LeftButton, {}, QPoint(10, 10));
    QCoreApplication::processEvents();
    const QImage picture = Grab(f.page);
    const QRect slider = f.page.Slider(3)->geometry();
    const QRect beside(12, slider.top(), 8, slider.height()); // band, left of the slider
    EXPECT_EQ(StippleParity(picture, beside), StippleParity(picture, slider));
    const QRect display = f.page.Display(4)->geometry();
    EXPECT_EQ(StippleParity(picture, beside), StippleParity(picture, display));
}

// The plain keys go to the page itself and must leave it visible and unchanged. Alt+Q goes to a
// slider instead, to show that the shortcut also works from a child control.
TEST(ColorPanel, EnterAndEscDoNothingAltQAsksToClose)
{
    ColorPage f;
    QSignalSpy closes(&f.page, &CColorPanel::closeRequested);
    f.settings.Brightness = 10;
    f.page.Slider(0)->setFocus();
    for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape }) QTest::keyClick(&f.page, key);
    EXPECT_TRUE(f.page.isVisible());
    EXPECT_EQ(f.settings.Brightness, 10);
    EXPECT_EQ(closes.count(), 0);
    QTest::keyClick(f.page.Slider(0), Qt::Key_Q, Qt::AltModifier);
    EXPECT_EQ(closes.count(), 1);
}

// Only checks that the two pictures were written; how they look is not compared with anything.
TEST(ColorPanel, Screenshot)
{
    ColorPage f;
    f.settings.Brightness = 12;
    f.settings.Saturation = -30;
    f.settings.Magenta = 45;
    f.page.UpdateControls();
    QCoreApplication::processEvents();
    EXPECT_TRUE(std::filesystem::exists(f.host.WriteScreenshot("colour-page")));
    QTest::mouseClick(f.page.TextModeButton(), Qt::LeftButton, {}, QPoint(10, 10));
    QCoreApplication::processEvents();
    EXPECT_TRUE(std::filesystem::exists(f.host.WriteScreenshot("colour-page-text-mode")));
}

}

namespace {

// Settings changed behind the panel show once it is refreshed, and only then.
TEST(ColorPanel, RefreshControlsShowsSettingsChangedBehindThePanel)
{
    // The settings are written directly, so the read-out is still 0 until the refresh. The mix of
    // read-outs and sliders checked afterwards covers both kinds of control in several rows.
    ColorPage f;
    f.settings.Brightness = -40;
    f.settings.Saturation = 17;
    f.settings.Yellow = 99;
    EXPECT_EQ(f.page.Display(0)->Value(), 0);
    f.page.RefreshControls();
    EXPECT_EQ(f.page.Display(0)->Value(), -40);
    EXPECT_EQ(f.page.Slider(0)->GetPos(), -40);
    EXPECT_EQ(f.page.Display(2)->Value(), 17);
    EXPECT_EQ(f.page.Slider(5)->GetPos(), 99);
    EXPECT_EQ(f.recolours.count(), 0) << "showing is not changing";
}

}
