/*
 * Builds the copier's form and passes changes between its tab pages, the preview pane, the scan
 * area, the printer and the copy job. The constructor makes the fixed controls and the job;
 * OnInitialUpdate must follow, because it makes the background and the pages that the later
 * handlers use. A crop dragged in the pane goes through the layout into the model and then to the
 * scaling page, while page signals come back here to refresh the pane. Copy and preview share one
 * progress bar and one busy test, and both must have ended before the controls are deleted.
 */
#include "CTovrinView.h"

#include "CAboutDlg.h"
#include "CColorPanel.h"
#include "CDeviceSetupPanel.h"
#include "CPreviewWnd.h"
#include "CScalingPanel.h"
#include "CMaskButton.h"
#include "CRepeatButton.h"
#include "CResourceDib.h"
#include "CSevenSegmentCounter.h"
#include "CTabStrip.h"
#include "ProgressBar.h"
#include "SkinBitmapIds.h"
#include "imaging/CopySettings.h"
#include "platform/Folders.h"
#include "platform/WinHelp.h"

#include <QCoreApplication>
#include <QDialog>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace {

constexpr unsigned kBackground = 223;

// Picture ids of one tab. The rows of kTabPictures must keep the order of the page array in
// AddPages, which pairs them by index.
struct TabPictures {
    unsigned front, mask, back;
};
// Scaling, colour, device set-up.
constexpr TabPictures kTabPictures[] = { { 216, 229, 257 }, { 217, 230, 258 }, { 219, 231, 259 } };

std::string HelpFile() { return (platform::ProgramDirectory() / "duplix.hlp").string(); }

// A mask button at its place, sized to its up picture.
template <class Button>
Button* MakeButton(QWidget* form, const char* name, int id, std::array<unsigned, 3> pictures,
                   std::array<unsigned, 3> hitMasks, QPoint at)
{
    auto* button = new Button(form);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(QString::fromLatin1(name));
    button->setControlId(id);
    button->LoadBitmapsById(pictures[0], pictures[1], pictures[2]);
    // A first id of 0 means the button has no hit masks, as with Up and Down.
    if (hitMasks[0] != 0) button->LoadHitMasksById(hitMasks[0], hitMasks[1], hitMasks[2]);
    button->SizeToContent();
    button->move(at);
    return button;
}

// A tab page made and created; null (and deleted) when its window could not
// be made.
template <class Page, class... Args> Page* CreatePage(Args&&... args)
{
    // The unique_ptr deletes the page when Create fails; on success the bare pointer is released
    // and the view, as Qt parent, owns the page.
    auto page = std::make_unique<Page>(std::forward<Args>(args)...);
    if (!page->Create()) return nullptr;
    return page.release();
}

// Gives the smallest tracker for a crop: one of 8 by 10 inches yields 4 by 5.
DoubleRect HalfOf(DoubleRect rect) { return rect.SetWidth(rect.Width() / 2).SetHeight(rect.Height() / 2); }

// The six adjustments that RESET zeroes; the colour page does it (and shows
// it) when it exists.
void ResetColourAdjustments(CopySettings& settings)
{
    settings.Brightness = settings.Contrast = settings.Saturation = 0;
    settings.Cyan = settings.Magenta = settings.Yellow = 0;
}

} // namespace

// The layout takes the address of the scan area and the bare printer pointer, so the class must
// declare both members ahead of layout_.
CTovrinView::CTovrinView(CopySettings& settings, std::function<void(CAboutDlg*)> takeAboutDlg, QWidget* parent)
    : QWidget(parent), settings_(settings), printer_(std::make_unique<PrinterDevice>()),
      layout_(&scanArea_, printer_.get()), aboutDlg_(std::make_unique<CAboutDlg>())
{
    setObjectName(QStringLiteral("CTovrinView"));
    aboutDlg_->SetPrinter(printer_.get());
    aboutDlg_->SetScanArea(&scanArea_);
    // The receiver gets a pointer it does not own: the dialog dies with the view, so the receiver
    // has to drop the pointer by then.
    if (takeAboutDlg) takeAboutDlg(aboutDlg_.get());
    setCursor(Qt::ArrowCursor);
    CreateControls();
    helpFilePresent_ = platform::HelpFileExists(HelpFile());
    // Comes after CreateControls because the job is given the progress bar made there.
    copyJob_ = std::make_unique<CopyJob>(this, &scanArea_, printer_.get(), progress_);
}

CTovrinView::~CTovrinView()
{
    // The jobs use the pane and the progress bar, so they have to be over before any child is
    // deleted.
    EndJobs();
    // The pane, pages and controls use the printer, scan area and layout:
    // they go before those members do.
    preview_ = nullptr;
    // With these pointers null, a handler reached by a signal during the deletions skips the pages
    // and the pane instead of using a half-destroyed one.
    scalingPanel_ = nullptr;
    colorPanel_ = nullptr;
    deviceSetupPanel_ = nullptr;
    // Deleting one child may take another with it. A QPointer then turns null, and deleting null
    // does nothing, so no child is deleted twice.
    QList<QPointer<QObject>> children;
    for (QObject* child : this->children()) children.append(child);
    for (const QPointer<QObject>& child : children) delete child.data();
}

namespace {

// While the program ends, every dialog that a job opens is answered as its
// Cancel (or close) button would answer it: nobody is there to click.
class DialogsAnsweredWithCancel : public QObject {
public:
    // A filter on the application object sees the events of every widget in the main thread, so it
    // catches dialogs whoever opens them.
    DialogsAnsweredWithCancel() { QCoreApplication::instance()->installEventFilter(this); }
    ~DialogsAnsweredWithCancel() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The reject is queued so that it runs inside the dialog's own event loop. Called directly
        // from the Show event it would come before that loop starts and could not end it.
        if (event->type() == QEvent::Show)
            if (auto* dialog = qobject_cast<QDialog*>(watched))
                QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
        return false;
    }
};

}

// Only asks for the end; EndJobs adds the waiting. CTovrinApp::RequestEnd uses this alone, then
// leaves the event loop.
void CTovrinView::CancelJobs()
{
    if (copyJob_) copyJob_->Cancel();
    if (preview_) preview_->CancelPreview();
}

void CTovrinView::EndJobs()
{
    // Tested before the cancelling, so that the dialog filter is already in place if a job opens a
    // dialog while it is being cancelled.
    const bool running = (copyJob_ && copyJob_->IsBusy()) || (preview_ && preview_->IsPreviewRunning());
    // Lives until the function returns, which covers both waits below. With no job running it
    // stays empty and dialogs behave as usual.
    std::optional<DialogsAnsweredWithCancel> answer;
    if (running && QCoreApplication::instance()) answer.emplace();
    CancelJobs();
    if (copyJob_) copyJob_->Wait();
    if (preview_) preview_->WaitForPreview();
}

void CTovrinView::CreateControls()
{
    start_ = MakeButton<CMaskButton>(this, "START", 1001, { 181, 182, 0 }, { 183, 184, 0 }, { 122, 71 });
    reset_ = MakeButton<CMaskButton>(this, "RESET", 1240, { 211, 212, 0 }, { 213, 214, 0 }, { 184, 99 });
    up_ = MakeButton<CRepeatButton>(this, "Up", 1211, { 127, 128, 180 }, { 0, 0, 0 }, { 101, 78 });
    down_ = MakeButton<CRepeatButton>(this, "Down", 1212, { 129, 130, 179 }, { 0, 0, 0 }, { 101, 105 });
    counter_ = new CSevenSegmentCounter(2, 0, this);
    counter_->setObjectName(QStringLiteral("Copy Display"));
    progress_ = new CProgressBar(this);
    progress_->setObjectName(QStringLiteral("Button1"));
    scannerToggle_
        = MakeButton<CToggleMaskButton>(this, "Scanner", 1205, { 191, 195, 0 }, { 193, 197, 0 }, { 411, 11 });
    // Replaces the size that MakeButton took from the picture; the Preview button below gets a
    // fixed size in the same way.
    scannerToggle_->resize(144, 42);
    previewButton_ = MakeButton<CMaskButton>(this, "Preview", 1005, { 199, 200, 0 }, { 201, 202, 0 }, { 319, 6 });
    previewButton_->resize(89, 51);
    tabStrip_ = new CTabStrip(this);
    tabStrip_->setObjectName(QStringLiteral("TAB1"));
    showPreview_
        = MakeButton<CMaskButton>(this, "SHOW_PREVIEW", 1198, { 205, 206, 207 }, { 240, 241, 242 }, { 251, 99 });
    preview_ = new CPreviewWnd(&scanArea_, printer_.get(), this);
    preview_->setObjectName(QStringLiteral("Preview"));
    preview_->setGeometry(kPreviewPlace);
    preview_->AttachToForm();
    // The same bar is given to the copy job. OnStart and OnPreview both test IsBusy, so a copy and
    // a preview do not write to it together.
    preview_->SetProgressBar(progress_);
    connect(preview_, &CPreviewWnd::cropChange, this, &CTovrinView::OnCropChange);
    connect(preview_, &CPreviewWnd::scanCropChange, this, &CTovrinView::OnScanCropChange);
    connect(preview_, &CPreviewWnd::previewDone, this, &CTovrinView::OnPreviewDone);

    connect(start_, &CMaskButton::clicked, this, &CTovrinView::OnStart);
    connect(reset_, &CMaskButton::clicked, this, &CTovrinView::OnReset);
    connect(up_, &CRepeatButton::command, this, &CTovrinView::OnCopiesUp);
    connect(down_, &CRepeatButton::command, this, &CTovrinView::OnCopiesDown);
    connect(showPreview_, &CMaskButton::clicked, this, &CTovrinView::OnShowPreview);
    connect(scannerToggle_, &CMaskButton::clicked, this, &CTovrinView::OnScannerView);
    connect(previewButton_, &CMaskButton::clicked, this, &CTovrinView::OnPreview);
}

void CTovrinView::OnInitialUpdate()
{
    try {
        // OnShowPreview takes the form's size from this picture, so a failed load is replaced by a
        // black image of 564 by 422 rather than left null.
        background_ = CResourceDib(kBackground).Image().convertToFormat(QImage::Format_RGB32);
    } catch (const std::exception&) {
        background_ = QImage(564, 422, QImage::Format_RGB32);
        background_.fill(Qt::black);
    }
    CreatePanels();
    counter_->move(35, 90);
    counter_->resize(60, 33);
    ShowCopyCount();
    // This call toggles: with previewShown_ still false it opens the pane and gives the form its
    // full width.
    OnShowPreview();
    progress_->move(188, 91);
    progress_->resize(84, 3);
    // Comes last because it works through the pages and the pane, which must exist by now.
    OnReset();
}

void CTovrinView::CreatePanels()
{
    // The device set-up page first: it selects the printer's paper, which the
    // scaling page's size list then shows.
    deviceSetupPanel_ = CreatePage<CDeviceSetupPanel>(&scanArea_, printer_.get(), this);
    scalingPanel_ = CreatePage<CScalingPanel>(&scanArea_, printer_.get(), this);
    // The set-up page is made first and so learns of the scaling page only here; the pointer is
    // null if that page could not be made.
    if (deviceSetupPanel_) deviceSetupPanel_->SetScalingPanel(scalingPanel_);
    colorPanel_ = CreatePage<CColorPanel>(this);
    AddPages(scalingPanel_, colorPanel_, deviceSetupPanel_);
    ConnectPages();
    // AddPages hides every page, so the one belonging to the selected first tab is shown again
    // here.
    if (scalingPanel_) scalingPanel_->show();
}

void CTovrinView::ConnectPages()
{
    // A page that could not be made is null and is left out; the rest of the form works without
    // it.
    if (scalingPanel_) {
        connect(scalingPanel_, &CScalingPanel::autoCropChanged, this, &CTovrinView::SetAutoCrop);
        connect(scalingPanel_, &CScalingPanel::previewCropChanged, this, &CTovrinView::UpdatePreviewCrop);
        connect(scalingPanel_, &CScalingPanel::previewInvalidated, this, &CTovrinView::InvalidatePreview);
        connect(scalingPanel_, &TabPageBase::closeRequested, this, &CTovrinView::OnExit);
    }
    if (colorPanel_) {
        connect(colorPanel_, &CColorPanel::previewColorsChanged, this, &CTovrinView::RefreshPreviewColors);
        connect(colorPanel_, &CColorPanel::greyPreviewChanged, this, &CTovrinView::ShowGreyPreview);
        connect(colorPanel_, &CColorPanel::previewInvalidated, this, &CTovrinView::InvalidatePreview);
        connect(colorPanel_, &TabPageBase::closeRequested, this, &CTovrinView::OnExit);
    }
    if (deviceSetupPanel_) {
        connect(deviceSetupPanel_, &CDeviceSetupPanel::previewInvalidated, this, &CTovrinView::InvalidatePreview);
        connect(deviceSetupPanel_, &TabPageBase::closeRequested, this, &CTovrinView::OnExit);
    }
}

void CTovrinView::AddPages(QWidget* scaling, QWidget* colour, QWidget* deviceSetup)
{
    QWidget* const pages[] = { scaling, colour, deviceSetup };
    for (QWidget* page : pages)
        if (page) {
            page->setParent(this);
            page->setGeometry(QRect(kPageOrigin, kPageSize));
            page->hide();
        }
    // A tab is added even for a null page, so the strip keeps its three tabs and their order.
    for (size_t i = 0; i < std::size(kTabPictures); ++i) {
        auto tab = std::make_unique<CTabItem>();
        tab->SetBitmaps(kTabPictures[i].front, kTabPictures[i].mask, kTabPictures[i].back);
        tab->SetPage(pages[i]);
        if (i == 0) tab->Select();
        tabStrip_->AddTab(std::move(tab));
    }
    tabStrip_->move(15, 143);
    tabStrip_->resize(kSkinTabWidth, kSkinTabHeight);
}

void CTovrinView::ShowCopyCount()
{
    counter_->SetValue(settings_.CopyNumber);
    counter_->update();
}

void CTovrinView::ResetCopyCount()
{
    settings_.CopyNumber = kCopyNumberMin;
    ShowCopyCount();
}

// A disabled view counts as busy as well, which covers the time between SetJobBusy(true) and
// SetJobBusy(false) and also a disabled parent.
bool CTovrinView::IsBusy() const
{
    return !isEnabled() || (copyJob_ && copyJob_->IsBusy()) || (preview_ && preview_->IsPreviewRunning());
}

void CTovrinView::OnStart()
{
    // Like Preview: nothing starts while a copy or a preview runs.
    if (IsBusy()) return;
    // The driver scanner's copy starts from the standard arrow, whatever
    // cursor a preview or the crop left on the view.
    if (!scanArea_.UsesTwain()) setCursor(Qt::ArrowCursor);
    copyJob_->Start();
}

void CTovrinView::OnReset()
{
    ResetCopyCount();
    // The set-up page goes before the scaling page, as in CreatePanels, because the scaling page
    // takes its crop from the printer's paper.
    if (deviceSetupPanel_) deviceSetupPanel_->Refresh();
    if (scalingPanel_) scalingPanel_->ResetToPrinterPaper();
    if (colorPanel_)
        colorPanel_->ResetAdjustments();
    else
        ResetColourAdjustments(settings_);
    // ResetColourAdjustments changes only the settings, so the pane's images are rebuilt here for
    // the case without a colour page.
    RefreshPreviewColors();
    InvalidatePreview();
}

void CTovrinView::OnCopiesUp()
{
    // The sum is an int, so it cannot overflow 16 bits before it is limited; at the maximum
    // another step leaves the count unchanged.
    settings_.CopyNumber = static_cast<std::int16_t>(std::min(settings_.CopyNumber + 1, kCopyNumberMax));
    ShowCopyCount();
}

void CTovrinView::OnCopiesDown()
{
    settings_.CopyNumber = static_cast<std::int16_t>(std::max(settings_.CopyNumber - 1, kCopyNumberMin));
    ShowCopyCount();
}

void CTovrinView::OnShowPreview()
{
    const bool hiding = previewShown_;
    // Painting is held back until the pane, the button pictures and the form's size agree, so no
    // half-changed form is drawn.
    setUpdatesEnabled(false);
    if (preview_) preview_->setVisible(!hiding);
    if (hiding)
        showPreview_->LoadBitmapsById(204, 208, 209);
    else
        showPreview_->LoadBitmapsById(205, 206, 207);
    // Without the pane the form keeps half the background plus kNarrowExtra: a picture 564 wide
    // gives 282 plus that extra.
    const int width = hiding ? background_.width() / 2 + kNarrowExtra : background_.width();
    setFixedSize(width, background_.height());
    previewShown_ = !hiding;
    setUpdatesEnabled(true);
    // Sent last, so a receiver finds the new size and visibility already in force.
    emit formResized(size());
}

void CTovrinView::OnScannerView()
{
    if (!preview_) return;
    const bool pageView = (scannerToggle_->GetState() & CMaskButton::kPushed) != 0;
    preview_->LoadBackground(pageView ? CPreviewWnd::kPageBackground : CPreviewWnd::kScannerBackground);
    // The mode must be set before ShowCropInPreview, which reads it to choose the rectangle.
    preview_->SetCropMode(pageView);
    ShowCropInPreview();
    preview_->update();
}

// Page mode shows the printer's image rectangle, the other mode the crop on the bed. Callers must
// have checked that the pane exists.
void CTovrinView::ShowCropInPreview()
{
    DoubleRect area;
    if (preview_->GetCropMode())
        printer_->GetImageRect(area);
    else
        scanArea_.GetCropRect(area);
    preview_->SetCropArea(area.left, area.top, area.right, area.bottom);
}

void CTovrinView::OnPreview()
{
    // Without a pane no preview is taken, and the copy job must still find
    // the document itself.
    if (!preview_ || IsBusy()) return;
    // Set only after the test above, so a refused click leaves both records of a preview as they
    // were.
    previewTaken_ = true;
    copyJob_->SetPreviewTaken(true);
    setCursor(Qt::ArrowCursor);
    preview_->StartPreview();
}

void CTovrinView::OnHelpIndex() { platform::WinHelp(this, HelpFile(), platform::HELP_INDEX, 0); }

void CTovrinView::OnExit()
{
    // The main window's own close, which is refused while a job runs.
    window()->close();
}

// Takes a tracker moved in the pane into the model. Automatic crop is switched off first, since
// the user has now chosen the area by hand.
void CTovrinView::OnCropChange()
{
    if (!preview_) return;
    DoubleRect tracker;
    preview_->GetTrackerInches(&tracker);
    preview_->SetAutoCrop(false);
    if (!preview_->GetCropMode()) {
        layout_.SetImageRect(tracker);
        // The limit follows the new crop: after a drag to 6 by 4 inches the tracker's minimum is 3
        // by 2.
        preview_->SetMinTrackerSize(HalfOf(tracker));
        preview_->RebuildScaledImages();
        // Cleared before UpdateControls below, so the page refreshes with its automatic flag
        // already off.
        if (scalingPanel_) scalingPanel_->SetAutoSize(false);
    } else {
        layout_.SetPageRect(tracker);
    }
    if (scalingPanel_) scalingPanel_->UpdateControls();
}

// The reverse of OnCropChange: the scan area holds the new crop, and the pane and the scaling page
// follow it. Automatic crop stays as it is.
void CTovrinView::OnScanCropChange()
{
    if (preview_) {
        DoubleRect crop;
        scanArea_.GetCropRect(crop);
        preview_->SetCropArea(crop.left, crop.top, crop.right, crop.bottom);
        preview_->SetMinTrackerSize(HalfOf(crop));
        preview_->RebuildScaledImages();
    }
    if (scalingPanel_) scalingPanel_->UpdateControls();
}

void CTovrinView::OnPreviewDone() { copyJob_->PreviewDone(); }

void CTovrinView::SetAutoCrop(bool on)
{
    if (preview_) preview_->SetAutoCrop(on);
}

// Answers a change made on the scaling page, so it does not call that page back.
void CTovrinView::UpdatePreviewCrop()
{
    if (!preview_) return;
    ShowCropInPreview();
    preview_->RebuildScaledImages();
    preview_->update();
}

// Colour changes need RebuildImages, whereas crop changes get by with RebuildScaledImages.
void CTovrinView::RefreshPreviewColors()
{
    if (!preview_) return;
    preview_->RebuildImages();
    preview_->update();
}

void CTovrinView::ShowGreyPreview(bool grey)
{
    if (!preview_) return;
    preview_->ShowGrey(grey);
    preview_->update();
}

// Only schedules a repaint; callers whose change alters the images themselves must have them
// rebuilt first.
void CTovrinView::InvalidatePreview()
{
    if (preview_) preview_->update();
}

// Disabling the view disables its child controls too. A real change of state also reaches
// changeEvent, which sends busyChanged itself, so receivers must accept the same value twice.
void CTovrinView::SetJobBusy(bool busy)
{
    setEnabled(!busy);
    // Sends IsBusy() rather than the argument, because a job or a preview may still be running
    // after the view is enabled again.
    emit busyChanged(IsBusy());
}

// Shows a count without touching the CopyNumber setting. It uses repaint, which draws at once, so
// the figure appears even if the event loop does not turn soon.
void CTovrinView::ShowCopyCount(int count)
{
    counter_->SetValue(count);
    counter_->repaint();
}

// Without a pane there is no automatic crop, and the resolution below is 0.
bool CTovrinView::IsAutoCrop() { return preview_ && preview_->IsAutoCrop(); }

int CTovrinView::GetPreviewResolution() { return preview_ ? preview_->GetPreviewResolution() : 0; }

void CTovrinView::PrescanCropFound(const DoubleRect& crop)
{
    CopyLayout layout(&scanArea_, printer_.get());
    // Read before SetImageRect, which can change the zoom. From a zoom of 80, a crop that brings
    // it to 150 gets 80 back, while a result of 90 is kept because it is not above 100.
    const unsigned zoom = scanArea_.GetZoom();
    layout.SetImageRect(crop);
    if (scanArea_.GetZoom() > 100) layout.SetZoom(zoom);
    OnScanCropChange();
}

void CTovrinView::SetCropAtZoom(const DoubleRect& crop, unsigned zoom)
{
    // The crop goes first because setting it can change the zoom; the zoom asked for then has the
    // last word.
    layout_.SetImageRect(crop);
    layout_.SetZoom(zoom);
    if (preview_) preview_->RebuildScaledImages();
    if (scalingPanel_) scalingPanel_->UpdateControls();
}

void CTovrinView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // The background is null until OnInitialUpdate has run, so an earlier paint fills the form
    // with black.
    if (background_.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawImage(event->rect().topLeft(), background_, event->rect());
}

// Reacts to every change of the enabled state, also one that comes from a parent. The cursor is
// set on the whole window, so it covers the frame around the view too.
void CTovrinView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::EnabledChange) return;
    window()->setCursor(isEnabled() ? Qt::ArrowCursor : Qt::WaitCursor);
    emit busyChanged(IsBusy());
}
