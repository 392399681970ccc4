/*
 * Tests the copier form by clicking its controls or calling its view, then comparing the settings,
 * the geometry and the grabbed pixels with what is expected. Most tests take the ready frame and
 * view of FormTest. The help, page and spooler priority tests need another start, so they set up
 * their own folder, view or failing file. The look of a button is checked only inside its hit
 * mask, and clicks are aimed with the same masks.
 */
#include "FormFixture.h"

#include "CAboutDlg.h"
#include "CDropButton.h"
#include "CLmSlider.h"
#include "CMaskButton.h"
#include "CRepeatButton.h"
#include "CSevenSegmentCounter.h"
#include "CTabStrip.h"
#include "CValueDisplay.h"
#include "SkinImage.h"

#include "platform/WinHelp.h"
#include "testsupport/TestPictures.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QDir>
#include <QMenuBar>
#include <QSignalSpy>

#include <fstream>

namespace {

// Pixels inside the button's shape that differ from the picture.
int PixelsUnlike(CMaskButton& button, unsigned picture, unsigned hitMask)
{
    // The mask sets the range of the loop, so the grabbed button and the expected picture are read
    // at the mask's coordinates, starting from the top left corner.
    const QImage shown = Grab(button);
    const QImage expected = LoadSkinPicture(picture);
    const QImage mask = LoadSkinBitmap(hitMask);
    int inside = 0, unlike = 0;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            if (MaskPixelIsBlack(mask, x, y)) {
                ++inside;
                if (shown.pixel(x, y) != expected.pixel(x, y)) ++unlike;
            }
    // A mask without a black pixel gives -1, so a comparison that looked at nothing cannot pass as
    // 0 differences.
    return inside == 0 ? -1 : unlike;
}

// Finds a point where a click lands on the button's shape. It searches the centre row only, in
// widening steps from the middle, and tries the left side first at each step. If that row has no
// black pixel it returns the centre.
QPoint InsideOf(unsigned hitMask)
{
    const QImage mask = LoadSkinBitmap(hitMask);
    const QPoint centre = mask.rect().center();
    for (int r = 0; r < mask.width(); ++r)
        for (int dx = -r; dx <= r; ++dx)
            if (MaskPixelIsBlack(mask, centre.x() + dx, centre.y())) return { centre.x() + dx, centre.y() };
    return centre;
}

TEST_F(FormTest, StartsNarrowWithTheScalingTabInFront)
{
    EXPECT_EQ(view_->size(), QSize(309, 422));
    EXPECT_EQ(frame_->windowTitle(), QStringLiteral("Copiva"));
    EXPECT_EQ(frame_->minimumSize(), frame_->maximumSize()) << "the user cannot resize it";
    EXPECT_EQ(frame_->width(), 309);
    EXPECT_FALSE(frame_->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(PixelsUnlike(*Control<CMaskButton>("SHOW_PREVIEW"), 204, 240), 0);
    EXPECT_EQ(settings_.CopyNumber, 1);
    EXPECT_EQ(view_->Counter()->Value(), 1);

    ASSERT_EQ(view_->TabStrip()->Tabs().size(), 3u);
    // Tabs are told apart by their mask here: a second item loaded with the same three bitmaps
    // must have the same mask as the front tab.
    CTabItem scaling;
    scaling.SetBitmaps(216, 229, 257);
    EXPECT_EQ(view_->TabStrip()->Tabs().front()->Mask(), scaling.Mask()) << "scaling tab in front";
    EXPECT_EQ(view_->TabStrip()->geometry(), QRect(15, 143, 273, 35));

    struct Place {
        const char* name;
        QRect geometry;
    };
    // Scanner and Preview start at x 411 and 319, beyond the narrow width of 309. Their places are
    // fixed even while the window does not reach them.
    const Place places[] = {
        { "START", { 122, 71, 60, 64 } },        { "RESET", { 184, 99, 60, 36 } },
        { "Up", { 101, 78, 21, 21 } },           { "Down", { 101, 105, 21, 21 } },
        { "Copy Display", { 35, 90, 60, 33 } },  { "Button1", { 188, 91, 84, 3 } },
        { "SHOW_PREVIEW", { 251, 99, 32, 36 } }, { "Scanner", { 411, 11, 144, 42 } },
        { "Preview", { 319, 6, 89, 51 } },
    };
    for (const Place& place : places) {
        QWidget* control = Control<QWidget>(place.name);
        // Control records a failure for a missing name and returns null, so this test lets the
        // loop go on to the other places.
        if (control) {
            EXPECT_EQ(control->geometry(), place.geometry) << place.name;
        }
    }
}

TEST_F(FormTest, ShowPreviewWidensTheWindowAndSwapsItsPictures)
{
    CMaskButton* button = Control<CMaskButton>("SHOW_PREVIEW");
    QTest::mouseClick(button, Qt::LeftButton, {}, InsideOf(240));
    EXPECT_TRUE(view_->PreviewShown());
    EXPECT_EQ(view_->size(), QSize(564, 422));
    EXPECT_EQ(frame_->width(), 564);
    EXPECT_EQ(frame_->minimumSize(), frame_->maximumSize());
    // The click leaves the focus on the button, and with the focus it shows another picture under
    // another mask. The focus picture therefore has to be compared before clearFocus, and the
    // plain one after it.
    ASSERT_TRUE(button->hasFocus());
    EXPECT_EQ(PixelsUnlike(*button, 207, 242), 0) << "focus picture";
    button->clearFocus();
    EXPECT_EQ(PixelsUnlike(*button, 205, 240), 0);

    // The second click undoes the first. The button then shows picture 209 with the focus and 204
    // without it, where the wide form had 207 and 205.
    QTest::mouseClick(button, Qt::LeftButton, {}, InsideOf(240));
    EXPECT_FALSE(view_->PreviewShown());
    EXPECT_EQ(frame_->width(), 309);
    EXPECT_EQ(PixelsUnlike(*button, 209, 242), 0) << "focus picture";
    button->clearFocus();
    EXPECT_EQ(PixelsUnlike(*button, 204, 240), 0);
}

TEST_F(FormTest, HoldingUpOrDownStopsAtTheCountersEnds)
{
    // Both rows start three steps from their end: 96 to 99 and 4 to 1.
    const struct {
        const char* button;
        int start, end;
    } cases[] = { { "Up", 96, 99 }, { "Down", 4, 1 } };
    for (const auto& c : cases) {
        settings_.CopyNumber = static_cast<std::int16_t>(c.start);
        CRepeatButton* button = Control<CRepeatButton>(c.button);
        // Made before the press so that the first command is counted, and anew for each button so
        // that the count starts at 0.
        QSignalSpy commands(button, &CRepeatButton::command);
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
        // Six commands are at least three more than the way to the end needs, so the button is
        // still repeating when the counter has to stand still.
        EXPECT_TRUE(WaitFor([&] { return commands.count() >= 6; }, 5000)) << c.button;
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(10, 10));
        EXPECT_EQ(settings_.CopyNumber, c.end) << c.button;
        EXPECT_EQ(view_->Counter()->Value(), c.end) << c.button;
    }
}

TEST_F(FormTest, ResetSetsOneCopyAndClearsTheAdjustments)
{
    // Each field starts away from the value expected after the reset, so one that was left out
    // would show.
    settings_.CopyNumber = 12;
    settings_.Brightness = 30;
    settings_.Contrast = -5;
    settings_.Cyan = 7;
    settings_.Zoom = 150;
    QTest::mouseClick(Control<CMaskButton>("RESET"), Qt::LeftButton, {}, InsideOf(213));
    EXPECT_EQ(settings_.CopyNumber, 1);
    EXPECT_EQ(view_->Counter()->Value(), 1);
    EXPECT_EQ(settings_.Brightness, 0);
    EXPECT_EQ(settings_.Contrast, 0);
    EXPECT_EQ(settings_.Cyan, 0);
    EXPECT_EQ(settings_.Zoom, 150) << "the zoom belongs to the scaling page";
}

TEST_F(FormTest, WhileBusyTheWindowStaysAndItsMenuIsOff)
{
    // Disabling the view is all it takes to make the form busy; no job runs in this test.
    view_->setEnabled(false);
    EXPECT_TRUE(view_->IsBusy());
    EXPECT_FALSE(frame_->menuBar()->isEnabled());
    EXPECT_EQ(frame_->cursor().shape(), Qt::WaitCursor);
    // QWidget::close returns false when the widget refuses to close.
    EXPECT_FALSE(frame_->close());
    view_->OnExit(); // what Alt+Q on a page does
    // Lets queued events run, so that a close which OnExit only posted would also be seen.
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame_->isVisible());

    view_->setEnabled(true);
    EXPECT_TRUE(frame_->menuBar()->isEnabled());
    EXPECT_EQ(frame_->cursor().shape(), Qt::ArrowCursor);
    view_->OnExit();
    EXPECT_FALSE(frame_->isVisible());
}

TEST_F(FormTest, ControlsKeepTheirLookWhenOnlyTheFormIsDisabled)
{
    // Stand-ins for a page's controls, and a button with a disabled picture.
    auto* button = new CMaskButton(view_);
    button->LoadBitmapsById(181, 182, 0, 211);
    button->SizeToContent();
    button->move(20, 200);
    auto* slider = new CLmSlider(view_);
    slider->setGeometry(20, 280, 200, 24);
    slider->Attach(1300);
    slider->SetRange(-99, 99);
    slider->SetPos(10);
    auto* display = new CValueDisplay(view_);
    display->setGeometry(230, 280, 40, 18);
    display->SetValue(-12);
    auto* drop = new CBitmapDropButton(view_);
    drop->LoadBitmaps(236, 0, 237, 0);
    drop->SetCaption(QStringLiteral("Carta"));
    drop->setGeometry(20, 320, 204, 17);
    QWidget* controls[] = { button, slider, display, drop };
    // A child added to a parent that is already visible stays hidden until it is shown itself.
    for (QWidget* control : controls) control->show();

    // Qt disables the children together with their parent, so isEnabled alone cannot tell the two
    // cases apart. Each control must look the same when only the form is off, and different when
    // it is switched off itself. The form is enabled again in between, so that the second picture
    // depends on the control's own state.
    for (QWidget* control : controls) {
        const QImage normal = Grab(*control);
        view_->setEnabled(false);
        EXPECT_EQ(Grab(*control), normal) << control->metaObject()->className() << " under a disabled form";
        view_->setEnabled(true);
        control->setEnabled(false);
        EXPECT_NE(Grab(*control), normal) << control->metaObject()->className() << " disabled itself";
        control->setEnabled(true);
    }
}

TEST_F(FormTest, WritesPicturesOfTheNarrowAndTheFullForm)
{
    const QString folder = QString::fromStdString(TestPictureFolder().string());
    const QImage narrow = frame_->grab().toImage();
    EXPECT_EQ(narrow.width(), 309);
    EXPECT_TRUE(narrow.save(folder + QStringLiteral("/copier-narrow.png")));
    // Called directly instead of through a click; the form goes from 309 to 564 wide.
    view_->OnShowPreview();
    const QImage full = frame_->grab().toImage();
    EXPECT_EQ(full.width(), 564);
    EXPECT_TRUE(full.save(folder + QStringLiteral("/copier-full.png")));

    CAboutDlg about;
    // The dialog gets the view's own printer and scan area before OnInitDialog, which is called by
    // hand here.
    about.SetPrinter(&view_->Printer());
    about.SetScanArea(&view_->ScanArea());
    about.OnInitDialog();
    about.show();
    EXPECT_TRUE(about.grab().toImage().save(folder + QStringLiteral("/copier-about.png")));
}

TEST(HelpIndex, IsGreyWithoutTheHelpFile)
{
    // The folders and the environment are set up before the frame is made in each round, once
    // without the help page and once with it.
    for (const bool present : { false, true }) {
        TempFolder program;
        ScopedEnvironment programDir("COPIVA_PROGRAM_DIR", program.Path().c_str());
        if (present) {
            std::filesystem::create_directories(program / "duplix");
            std::ofstream(program / "duplix" / "index.html") << "<html></html>";
        }
        TempFolder windows;
        ScopedEnvironment windowsDir("COPIVA_WINDOWS_DIR", windows.Path().c_str());
        CopySettings settings;
        CMainFrame frame;
        auto* view = new CTovrinView(settings, {});
        frame.SetView(view);
        EXPECT_EQ(frame.HelpIndexAction()->isEnabled(), present);
        EXPECT_EQ(frame.HelpIndexAction()->text(), QString::fromUtf8("Índice"));
        if (!present) continue;
        std::vector<platform::HelpRequest> requests;
        // The hook keeps a reference to requests, which ends with this round of the loop.
        platform::SetHelpHook([&](const platform::HelpRequest& request) {
            requests.push_back(request);
            return true;
        });
        frame.HelpIndexAction()->trigger();
        // Taken out before the ASSERT below, which leaves the test at once when it fails and would
        // otherwise leave the hook pointing at a dead vector.
        platform::SetHelpHook({});
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].command, platform::HELP_INDEX);
        EXPECT_EQ(requests[0].page.filename(), "index.html");
    }
}

} // namespace

namespace {

TEST_F(WindowsFolderTest, PagesSitBehindTheirTabsAndAMissingPageKeepsItsTab)
{
    // This view stands alone, without a frame, so the test brings the spooler and the settings
    // that FormTest would have supplied.
    FakeSpooler spooler;
    platform::ScopedSpoolerForTesting useSpooler(spooler);
    CopySettings settings;
    CTovrinView view(settings, {});
    // Made without a parent; AddPages has to put both pages under the view.
    auto* scaling = new QWidget;
    auto* deviceSetup = new QWidget;
    view.AddPages(scaling, nullptr, deviceSetup);
    view.show();
    (void)QTest::qWaitForWindowExposed(&view);

    ASSERT_EQ(view.TabStrip()->Tabs().size(), 3u);
    for (QWidget* page : { scaling, deviceSetup }) {
        EXPECT_EQ(page->parentWidget(), &view);
        // The pages begin where the tab strip ends: the strip's top of 143 plus its height of 35
        // is 178, with the same left edge and width.
        EXPECT_EQ(page->geometry(), QRect(15, 178, 273, 228));
    }
    EXPECT_TRUE(scaling->isVisible());
    EXPECT_FALSE(deviceSetup->isVisible());

    QTest::mouseClick(view.TabStrip(), Qt::LeftButton, {}, QPoint(220, 17)); // "Equipo"
    EXPECT_TRUE(deviceSetup->isVisible());
    EXPECT_FALSE(scaling->isVisible());
    // Choosing a tab without a page still hides the page shown before, so the area stays empty.
    QTest::mouseClick(view.TabStrip(), Qt::LeftButton, {}, QPoint(140, 17)); // "Color", no page
    EXPECT_FALSE(deviceSetup->isVisible());
    EXPECT_FALSE(scaling->isVisible());
}

} // namespace

namespace {

TEST_F(WindowsFolderTest, ASpoolerPriorityThatCannotBeWrittenIsAWarning)
{
    std::filesystem::create_directories(folder_ / "WIN.INI"); // no file can be written there
    QString warning;
    QTimer closer;
    // The warning is a modal box that holds up the call below until it is closed. The timer fires
    // inside the box's own event loop, notes the title and text, and accepts it. It must be
    // running before the call.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            warning = box->windowTitle() + QLatin1Char('|') + box->text();
            box->accept();
        }
    });
    closer.start(20);
    EXPECT_FALSE(CMainFrame::SetSpoolerPriority(CMainFrame::Low));
    EXPECT_EQ(warning, QStringLiteral("Warning|Warning: Can not set the print manager priority"));

    // The folder is empty, so remove can delete it, and the name is free for a real file.
    std::filesystem::remove(folder_ / "WIN.INI");
    EXPECT_TRUE(CMainFrame::SetSpoolerPriority(CMainFrame::Medium));
    EXPECT_EQ(platform::GetProfileString("spooler", "priority", ""), "medium");
}

} // namespace
