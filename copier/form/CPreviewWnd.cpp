/*
 * Scans the whole bed in draft quality and shows it in a pane with a crop tracker, either as the
 * bed or as the printed page. StartPreview disables the form and starts PreviewWorker, which
 * scans, derives the images and hands them over on the UI thread, where the form is enabled again
 * and previewDone is emitted. The colour image is the root: grey, corrected, cropped and scaled
 * images follow from it in that order. The flags running_, cancelled_ and givenUp_ link the two
 * threads. AttachToForm must set scale_, the pixels per inch, before a scan can yield an image.
 */
#include "CPreviewWnd.h"

#include "CResourceDib.h"
#include "CRuler.h"
#include "CopyErrorBox.h"
#include "CopyLayout.h"
#include "DibSink.h"
#include "DocumentPrompt.h"
#include "ProgressBar.h"

#include "imaging/AutoCrop.h"
#include "imaging/ColorChain.h"
#include "imaging/CopySettings.h"
#include "imaging/PrinterDevice.h"
#include "imaging/ScanArea.h"
#include "platform/OsVersion.h"
#include "platform/RunOnUi.h"
#include "platform/TarnDib.h"
#include "scanner/TwainSession.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>

namespace {

constexpr const char* kPreviewErrorText
    = "No se pueden recibir datos del escáner.\nReinicie el escáner e inténtelo de nuevo.";

std::mutex hookMutex;
CPreviewWnd::ErrorBoxHook& ErrorHook()
{
    static CPreviewWnd::ErrorBoxHook hook;
    return hook;
}

// The draft scan has no print document: it runs until the program ends.
class DraftScanJob : public DibSink::Job {
public:
    explicit DraftScanJob(const std::atomic<bool>& cancelled) : cancelled_(cancelled) { }
    bool IsStarted() const override { return true; }
    // The job holds a reference to the window's atomic flag, so a cancel set on the UI thread is
    // seen here while the scan runs on the worker.
    bool PumpMessages() override { return cancelled_.load(); }
    void Abort() override { }

private:
    const std::atomic<bool>& cancelled_;
};

// The draft scan fills the first 80 per cent of the bar.
class DraftScanProgress : public DibSink::Progress {
public:
    explicit DraftScanProgress(CProgressBar* bar) : bar_(bar) { }
    void SetStep(double step) override
    {
        // A step of 0.1 of the scan becomes 0.08 of the bar; BuildImages goes on from 0.85.
        if (bar_) bar_->SetStep(step * 0.8);
    }
    void Step() override
    {
        if (bar_) bar_->Step();
    }

private:
    CProgressBar* bar_;
};

// A 24-bit, bottom-up image as a top-down QImage of blue, green, red bytes.
QImage ToImage(const CTarnDib& dib)
{
    QImage image(dib.getWidth(), dib.getHeight(), QImage::Format_BGR888);
    if (image.isNull()) throw std::bad_alloc();
    const std::size_t rowBytes = std::size_t(dib.getWidth()) * 3;
    // Row 0 of the image takes the last line of the DIB. Only the pixel bytes are copied, since
    // rows may be padded: a width of 5 has 15 pixel bytes in a QImage row of 16.
    for (int y = 0; y < dib.getHeight(); ++y)
        std::memcpy(image.scanLine(y), dib.getLineStart(dib.getHeight() - 1 - y), rowBytes);
    return image;
}

QImage Scaled(const QImage& source, int width, int height)
{
    // Smooth scaling may answer in another pixel format, so the result is converted back: the code
    // after it counts on three bytes per pixel.
    QImage scaled = source.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_BGR888);
    if (scaled.isNull()) throw std::bad_alloc();
    return scaled;
}

QImage GreyCopy(const QImage& colour)
{
    QImage grey(colour.size(), QImage::Format_BGR888);
    if (grey.isNull()) throw std::bad_alloc();
    for (int y = 0; y < colour.height(); ++y) {
        const uchar* in = colour.constScanLine(y);
        uchar* out = grey.scanLine(y);
        for (int x = 0; x < colour.width(); ++x) {
            const int b = in[3 * x], g = in[3 * x + 1], r = in[3 * x + 2];
            // Green counts double: red 200, green 100 and blue 40 give (200 + 200 + 40) / 4 = 110.
            // White gives 255, so the result fits a byte.
            const auto level = static_cast<uchar>((r + 2 * g + b) / 4);
            out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = level;
        }
    }
    return grey;
}

bool IsTextMode()
{
    const CopySettings* settings = GetCopySettings();
    return settings && settings->TextMode == 1;
}

}

CPreviewWnd::CPreviewWnd(CScanArea* scanArea, PrinterDevice* printer, QWidget* parent)
    : CCropControl(true, parent), scanArea_(scanArea), printer_(printer)
{
    // The tracker's own minimum is kept before the next line replaces it; SetCropMode(false) puts
    // it back.
    scannerViewMinimum_ = Tracker().minimumSize;
    SetMinTrackerSize({ 0.0, 0.0, 0.5, 0.5 });
    // The page must hold both the bed and the largest paper with a margin. A bed and a paper both
    // 8.5 inches wide give max(9.0, 8.75) = 9.0.
    pageWidth_ = std::max(scanArea_->GetWidth() + 0.5, printer_->GetMaxPaperWidth() + 0.25);
    pageHeight_ = std::max(scanArea_->GetHeight() + 1.0, printer_->GetMaxPaperHeight() + 0.25);
    LoadBackground(kScannerBackground);
    const int dpi = printer_->GetLogPixelsX();
    detectedCrop_ = IntRect(0, 0, static_cast<int>(dpi * printer_->GetPrintableWidth()),
                            static_cast<int>(dpi * printer_->GetPrintableHeight()));
    connect(this, &CCropControl::cropChanged, this, &CPreviewWnd::cropChange);
}

CPreviewWnd::~CPreviewWnd()
{
    // GiveUp has detached the worker and cleared running_, so WaitForPreview would neither wait
    // nor join. That case has to be dealt with first.
    if (givenUp_) EndAfterGivenUpScan();
    WaitForPreview();
}

void CPreviewWnd::WaitForPreview()
{
    // The worker's last step clears running_ through runOnUi. Joining at once on the UI thread
    // would block the very thread that step needs, so events are processed until the flag falls.
    while (running_.load() && platform::onUiThread() && QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (worker_.joinable()) worker_.join();
}

void CPreviewWnd::CancelPreview()
{
    if (!running_.load()) return;
    // The flag is set before the scans are stopped: a scan that throws because of the stop then
    // finds it set, and PreviewWorker shows no error.
    cancelled_ = true;
    // A scan that waits on its scanner stops now.
    CancelTwainScans();
}

void CPreviewWnd::GiveUp()
{
    // The worker stays where it hangs; the form is free again.
    givenUp_ = true;
    // A std::thread must be joined or detached before it is destroyed, and a join here would block
    // the UI thread as long as the scanner hangs.
    if (worker_.joinable()) worker_.detach();
    if (progress_) progress_->SetPos(0.0);
    images_.source = QImage();
    images_.scaled = QImage();
    update();
    running_ = false;
    if (QWidget* form = parentWidget()) form->setEnabled(true);
    if (!cancelled_) ShowFailure(kScannerHangsReason);
    emit previewDone();
}

void CPreviewWnd::AttachToForm()
{
    const int w = width(), h = height();
    minimumTracker_ = QSize(w / 2, h / 2);
    // The smaller ratio lets the whole page fit. A pane of 270 by 440 pixels and a page of 9 by 11
    // inches give 30 and 40, so 30 is used. The pane must have its final size by now.
    scale_ = std::min(h / pageHeight_, w / pageWidth_);

    QWidget* form = parentWidget();
    const int s = static_cast<int>(scale_);
    horizontalRuler_ = new CHorzRuler(form);
    horizontalRuler_->Create(QRect(336, 56, 203, 18), form, 0, {});
    verticalRuler_ = new CVertRuler(form);
    verticalRuler_->Create(QRect(306, 86, 18, 319), form, 0, {});
    for (CRuler* ruler : { static_cast<CRuler*>(horizontalRuler_), static_cast<CRuler*>(verticalRuler_) }) {
        ruler->SetUnits(metric_ ? 1 : 0);
        ruler->SetScale(QSize(s, s), QSize(s, s));
        ruler->SetOrigin(0);
        // The rulers are children of the form, not of this pane, so they don't follow its
        // visibility by themselves; showEvent and hideEvent keep them in step later.
        ruler->setVisible(isVisible());
    }
    SetRulers(horizontalRuler_, verticalRuler_);
}

void CPreviewWnd::LoadBackground(unsigned resourceId)
{
    try {
        background_ = CResourceDib(resourceId).Image().convertToFormat(QImage::Format_RGB32);
    } catch (const std::exception& failure) {
        // Without its picture the pane shows white around the bed.
        qWarning("preview background %u: %s", resourceId, failure.what());
        background_ = QImage();
    }
}

QRect CPreviewWnd::ToPixels(const DoubleRect& inches) const
{
    const int left = static_cast<int>(inches.left * scale_), top = static_cast<int>(inches.top * scale_);
    const int right = static_cast<int>(inches.right * scale_), bottom = static_cast<int>(inches.bottom * scale_);
    // A QRect made from two corners includes the second one, hence the minus one: edges 20 and 100
    // give a width of 80, and equal edges give 0.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

void CPreviewWnd::SetCropMode(bool on)
{
    cropMode_ = on;
    Tracker().SetAspectLock(on);
    Tracker().minimumSize = on ? minimumTracker_ : scannerViewMinimum_;
    update();
}

void CPreviewWnd::SetCropArea(double left, double top, double right, double bottom)
{
    const QRect r = ToPixels({ left, top, right, bottom });
    // Adding the width to the left edge undoes the minus one of ToPixels, so the tracker gets
    // edges one past the last pixel.
    SetCropRect({ r.left(), r.top(), r.left() + r.width(), r.top() + r.height() });
    if (cropMode_) {
        Tracker().SetAspectLock(true);
        DoubleRect crop;
        scanArea_->GetCropRect(crop);
        // In crop mode the tracker may shrink to half the current crop: a crop of 4 by 6 inches
        // allows no less than 2 by 3, subject to the floor in SetMinTrackerSize.
        crop.SetWidth(crop.Width() / 2).SetHeight(crop.Height() / 2);
        SetMinTrackerSize(crop);
    } else {
        SetMinTrackerSize({ 0.0, 0.0, 0.5, 0.5 });
        Tracker().SetAspectLock(false);
    }
}

void CPreviewWnd::SetMinTrackerSize(DoubleRect rect)
{
    // Halving the minimum after every drag would otherwise reach 0 pixels.
    const int floor = std::max(kMinimumTrackerPixels, static_cast<int>(0.5 * scale_));
    // At 30 pixels per inch the floor is at least 15, so a wanted width of 0.2 inches, 6 pixels,
    // is raised to it.
    minimumTracker_ = QSize(std::max(static_cast<int>(rect.Width() * scale_), floor),
                            std::max(static_cast<int>(rect.Height() * scale_), floor));
    Tracker().minimumSize = minimumTracker_;
}

void CPreviewWnd::GetTrackerInches(DoubleRect* out) const
{
    // With no scale yet, a default rectangle is given instead of dividing by zero.
    if (scale_ <= 0.0) {
        *out = {};
        return;
    }
    const CropRect r = GetCropRect();
    *out = { r.left / scale_, r.top / scale_, r.right / scale_, r.bottom / scale_ };
}

void CPreviewWnd::ApplyDetectedCrop(bool lowerLimits)
{
    // The detected crop is in pixels of the draft scan: at 50 dpi a right edge of 400 is 8 inches.
    // Without a stored resolution, 50 is assumed.
    const double dpi = previewResolution_ > 0 ? previewResolution_ : 50;
    DoubleRect crop { detectedCrop_.Left() / dpi, detectedCrop_.Top() / dpi, detectedCrop_.Right() / dpi,
                      detectedCrop_.Bottom() / dpi };
    if (lowerLimits) {
        if (crop.left <= 0) crop.left = 0.0;
        if (crop.top <= 0) crop.top = 0.0;
        // An edge at or below zero still leaves a tenth of an inch, so the right and bottom edges
        // never reach the layout as zero.
        if (crop.right <= 0) crop.right = 0.1;
        if (crop.bottom <= 0) crop.bottom = 0.1;
    }
    crop.right = std::min(crop.right, scanArea_->GetWidth());
    crop.bottom = std::min(crop.bottom, scanArea_->GetHeight());
    CopyLayout layout(scanArea_, printer_);
    const unsigned zoom = scanArea_->GetZoom();
    layout.SetImageRect(crop);
    // The zoom was read before SetImageRect. It is put back when the limits were asked for, or
    // when that call left a zoom above 100.
    if (lowerLimits || scanArea_->GetZoom() > 100) layout.SetZoom(zoom);
    emit scanCropChange();
}

void CPreviewWnd::SetAutoCrop(bool on)
{
    autoCrop_ = on;
    if (on) ApplyDetectedCrop(true);
}

void CPreviewWnd::StartPreview()
{
    if (givenUp_) {
        // The scanner of the preview given up on never came back.
        ShowFailure(kScannerHangsReason);
        emit previewDone();
        return;
    }
    bool idle = false;
    // The exchange lets one preview run at a time; a call made while one is running returns
    // without emitting previewDone.
    if (!running_.compare_exchange_strong(idle, true)) return;
    cancelled_ = false;
    // The previous worker clears running_ before its thread ends, so it may still be joinable.
    // Assigning a new thread over a joinable one would terminate the program.
    if (worker_.joinable()) worker_.join();
    // The form is disabled before any worker exists.
    if (QWidget* form = parentWidget()) form->setEnabled(false);
    // On Win32s, or when the thread can't be started, PreviewWorker runs to its end inside this
    // call.
    const bool onWorker = platform::GetVersionPlatformId() != platform::PlatformWin32s;
    if (onWorker) {
        try {
            worker_ = std::thread([this] {
                // A TWAIN session waits for its source's events in the
                // worker's own event loop.
                const QEventLoop events;
                PreviewWorker();
            });
            watch_.Start();
            return;
        } catch (const std::system_error&) {
            // No thread: the preview runs here.
        }
    }
    PreviewWorker();
}

void CPreviewWnd::PreviewWorker()
{
    try {
        if (progress_) {
            progress_->SetRange(0.0, 1.0);
            progress_->SetPos(0.0);
        }
        std::optional<DraftScan> scan = ScanPreview();
        if (!scan) {
            // The prompt was cancelled: the earlier preview, when there is
            // one, is built again from its image, with its detected crop.
            platform::runOnUi([&] {
                if (!images_.colour.isNull()) scan = DraftScan { images_.colour, detectedCrop_, previewResolution_ };
            });
        }
        if (scan) {
            // The set is built in a local and moved in on the UI thread, so paintEvent sees either
            // the old images or the finished new ones.
            Images images;
            images.colour = std::move(scan->colour);
            const bool grey = IsTextMode();
            BuildImages(images, grey, progress_);
            platform::runOnUi([&] {
                images_ = std::move(images);
                showGrey_ = grey;
                detectedCrop_ = scan->detected;
                previewResolution_ = scan->resolution;
                // The detected crop and its resolution are stored first because ApplyDetectedCrop
                // divides the one by the other.
                if (autoCrop_) ApplyDetectedCrop(false);
            });
        }
    } catch (const std::exception& failure) {
        if (!cancelled_ && !givenUp_) DropImagesAndShowFailure(failure.what());
    } catch (...) {
        if (!cancelled_ && !givenUp_) DropImagesAndShowFailure("la vista previa falló sin decir por qué");
    }
    // A preview given up on that comes back after all: the pane is no longer its.
    if (givenUp_) return;
    if (progress_) progress_->SetPos(0.0);
    // This step is reached after a success, a failure and a cancel alike, so the form is enabled
    // and previewDone emitted in each case. For a preview given up on, GiveUp has done both.
    platform::runOnUi([this] {
        watch_.Stop();
        update();
        running_ = false;
        if (QWidget* form = parentWidget()) form->setEnabled(true);
        emit previewDone();
    });
}

std::optional<CPreviewWnd::DraftScan> CPreviewWnd::ScanPreview()
{
    // This window is passed on only when the scan runs on the UI thread, as widgets must not be
    // used from the worker.
    CopyScannerHandle handle(openScanner_(*scanArea_, platform::onUiThread() ? this : nullptr));
    handle.Reset();
    if (!WaitForDocument(handle, this)) return std::nullopt;

    DraftScan scan;
    // The resolution travels with the scan because the detected crop is measured in its pixels.
    scan.resolution = scanArea_->GetModelName().find("VX-500") != std::string::npos ? 72 : 50;
    handle.SetResolution(IntPair(scan.resolution));
    handle.SetMagnification(100.0);
    handle.SetDraftMode(true);
    // The whole bed is scanned whatever the current crop, so the crop can be moved later and the
    // images rebuilt without another scan.
    handle.SetScanArea(ScanRect(0.0, 0.0, scanArea_->GetWidth(), scanArea_->GetHeight()));

    DraftScanJob job(cancelled_);
    DraftScanProgress progress(progress_);
    DibSink sink(&job, &progress);
    handle.Scan(sink);
    const std::unique_ptr<CTarnDib> dib = sink.DetachDib();
    if (!dib) throw std::runtime_error("el escaneo de la vista previa no dio ninguna imagen");
    // Detection works on the unscaled scan. After the scaling below, its pixels would no longer
    // match scan.resolution.
    AutoCrop(*dib, scan.detected);
    // The size is computed as in ToPixels, so paintEvent can draw the image on the bed pixel for
    // pixel: 8.5 inches at a scale of 30 give 255.
    const int w = static_cast<int>(scanArea_->GetWidth() * scale_);
    const int h = static_cast<int>(scanArea_->GetHeight() * scale_);
    if (w <= 0 || h <= 0) throw std::runtime_error("el panel de la vista previa no tiene tamaño");
    scan.colour = Scaled(ToImage(*dib), w, h);
    return scan;
}

void CPreviewWnd::BuildImages(Images& images, bool grey, CProgressBar* progress) const
{
    const auto reach = [progress](double fraction) {
        if (progress) progress->SetPos(fraction);
    };
    images.grey = images.colour.isNull() ? QImage() : GreyCopy(images.colour);
    images.source = grey ? images.grey : images.colour;
    reach(0.85);
    images.corrected = QImage();
    if (!images.source.isNull()) {
        const CopySettings defaults;
        const CopySettings* settings = GetCopySettings();
        std::unique_ptr<ColorTransform> chain = BuildPreviewColorChain(settings ? *settings : defaults);
        // Without a usable chain the corrected image stays null, and the cropped and scaled ones
        // with it; the bed view still has its source.
        if (chain && chain->GetStatus() == 0) {
            // The chain works in place, so it gets a deep copy: the source must stay uncorrected
            // for the bed view and for later rebuilds.
            QImage corrected = images.source.copy();
            if (corrected.isNull()) throw std::bad_alloc();
            chain->Apply(corrected.bits(), int(corrected.bytesPerLine()), corrected.height());
            images.corrected = std::move(corrected);
        }
    }
    reach(0.9);
    BuildCropAndScaled(images, progress);
    reach(1.0);
}

void CPreviewWnd::BuildCropAndScaled(Images& images, CProgressBar* progress) const
{
    images.cropped = QImage();
    images.scaled = QImage();
    DoubleRect crop;
    scanArea_->GetCropRect(crop);
    const QRect cut = ToPixels(crop);
    // An empty cut has to be kept out, because QImage::copy takes a null rectangle to mean the
    // whole image.
    if (!images.corrected.isNull() && cut.width() > 0 && cut.height() > 0) {
        images.cropped = images.corrected.copy(cut);
        if (images.cropped.isNull()) throw std::bad_alloc();
    }
    if (progress) progress->SetPos(0.95);
    if (images.cropped.isNull()) return;
    DoubleRect image;
    printer_->GetImageRect(image);
    // The cut is resized to what the printer will print: at a scale of 30 a crop of 4 by 5 inches
    // is 120 by 150 pixels, and printed at half size it becomes 60 by 75.
    const QRect printed = ToPixels(image);
    if (printed.width() > 0 && printed.height() > 0)
        images.scaled = Scaled(images.cropped, printed.width(), printed.height());
}

void CPreviewWnd::ShowGrey(bool grey)
{
    showGrey_ = grey;
    // The work is done on a copy, which shares its pixels until written to. If building throws,
    // images_ keeps its earlier set.
    Images images = images_;
    BuildImages(images, grey);
    images_ = std::move(images);
}

void CPreviewWnd::RebuildImages()
{
    Images images = images_;
    BuildImages(images, showGrey_);
    images_ = std::move(images);
}

void CPreviewWnd::RebuildScaledImages()
{
    // Crop and print size are applied again to the existing corrected image; colours are not
    // redone. Without a source and a scaled image, as after a failed preview, there is nothing to
    // renew.
    if (images_.source.isNull() || images_.scaled.isNull()) return;
    Images images = images_;
    BuildCropAndScaled(images);
    images_ = std::move(images);
}

void CPreviewWnd::DropImagesAndShowFailure(const std::string& reason)
{
    platform::runOnUi([this, &reason] {
        // These are the two images paintEvent draws, so the pane goes empty. The colour image
        // stays and can be built on again if the next document prompt is cancelled.
        images_.source = QImage();
        images_.scaled = QImage();
        ShowFailure(reason);
    });
}

void CPreviewWnd::ShowFailure(const std::string& reason)
{
    LogCopyFailure("preview failed", reason);
    ErrorBoxHook hook;
    {
        const std::lock_guard lock(hookMutex);
        // The hook is copied under the lock and called after its release, so a hook that itself
        // calls SetErrorBoxHookForTesting does not deadlock.
        hook = ErrorHook();
    }
    if (hook) {
        hook(this, reason);
        return;
    }
    ExecFailureBox(this, kPreviewErrorText, reason);
}

CPreviewWnd::ErrorBoxHook CPreviewWnd::SetErrorBoxHookForTesting(ErrorBoxHook hook)
{
    const std::lock_guard lock(hookMutex);
    // The earlier hook is handed back so that the caller can restore it.
    return std::exchange(ErrorHook(), std::move(hook));
}

void CPreviewWnd::paintEvent(QPaintEvent*)
{
    QImage canvas(size(), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QRect image;
    {
        // This painter lives in its own block so that it has ended before the tracker draws on the
        // same canvas.
        QPainter p(&canvas);
        if (!cropMode_) {
            image = ToPixels({ 0.0, 0.0, scanArea_->GetWidth(), scanArea_->GetHeight() });
            if (!images_.source.isNull())
                p.drawImage(image.topLeft(), images_.source, QRect(QPoint(0, 0), image.size()));
            p.setPen(Qt::black);
            // A one-pixel pen draws one pixel beyond the rectangle's width and height, so the
            // frame is shrunk by one to stay on the image.
            p.drawRect(image.adjusted(0, 0, -1, -1));
        } else {
            image = ToPixels({ 0.0, 0.0, printer_->GetMaxImageWidth(), printer_->GetMaxImageHeight() });
            p.setPen(Qt::black);
            p.setBrush(Qt::white);
            p.drawRect(image.adjusted(0, 0, -1, -1));
            if (!images_.scaled.isNull()) {
                const CropRect t = GetCropRect();
                // The image is drawn from the tracker's corner and cut off at its size, not
                // stretched, while a drag changes the tracker.
                p.drawImage(t.ToQRect().topLeft(), images_.scaled, QRect(0, 0, t.Width(), t.Height()));
            }
        }
        if (!background_.isNull()) {
            const int right = image.left() + image.width(), bottom = image.top() + image.height();
            // The two bands cover the pane beside and below the image without overlapping. For a
            // pane of 300 by 400 and an image of 255 by 330 at the origin, they are 45 by 400 and
            // 255 by 70. Each is also the source rectangle, so the picture stays fixed to the
            // pane.
            const QRect rightBand(right, image.top(), width() - right, height() - image.top());
            const QRect lowerBand(image.left(), bottom, right - image.left(), height() - bottom);
            for (const QRect& band : { rightBand, lowerBand })
                if (band.isValid()) p.drawImage(band.topLeft(), background_, band);
        }
    }
    Tracker().Draw(canvas);
    QPainter(this).drawImage(0, 0, canvas);
}

void CPreviewWnd::showEvent(QShowEvent* event)
{
    CCropControl::showEvent(event);
    // The rulers are null until AttachToForm, and the pane may be shown before that.
    if (horizontalRuler_) horizontalRuler_->show();
    if (verticalRuler_) verticalRuler_->show();
}

void CPreviewWnd::hideEvent(QHideEvent* event)
{
    CCropControl::hideEvent(event);
    if (horizontalRuler_) horizontalRuler_->hide();
    if (verticalRuler_) verticalRuler_->hide();
}

template <typename Handler> void CPreviewWnd::Guarded(Handler&& handler)
{
    // An exception must not leave a Qt event handler.
    try {
        handler();
    } catch (const std::exception& failure) {
        // The images derived from the crop are dropped as they may no longer match it; the source
        // stays, so the bed view still shows the scan.
        images_.cropped = QImage();
        images_.scaled = QImage();
        qWarning("preview: %s", failure.what());
        update();
    }
}

void CPreviewWnd::mousePressEvent(QMouseEvent* event)
{
    // The connection to cropChange is direct on this thread, so whatever it throws during the base
    // handler comes back through this call and is caught by Guarded.
    Guarded([&] { CCropControl::mousePressEvent(event); });
}

void CPreviewWnd::mouseMoveEvent(QMouseEvent* event)
{
    Guarded([&] { CCropControl::mouseMoveEvent(event); });
}

void CPreviewWnd::mouseReleaseEvent(QMouseEvent* event)
{
    Guarded([&] { CCropControl::mouseReleaseEvent(event); });
}
