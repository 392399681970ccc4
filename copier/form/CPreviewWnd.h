#pragma once

#include "CCropControl.h"
#include "CRuler.h"
#include "CopyScannerHandle.h"
#include "ScanWorkerWatch.h"

#include "imaging/Geometry.h"

#include <QImage>
#include <QPointer>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

class CProgressBar;
class CScanArea;
class PrinterDevice;

// The preview pane: the scanner bed at screen size with the crop rectangle
// (scanner view), or the printed page with the cropped image as a tracker
// of locked aspect that sets the printed size (page view, crop mode on),
// with two rulers along its top and left edge. A preview is a draft scan of
// the whole bed, on a worker (on Win32s, on the GUI thread; a TWAIN source
// is then opened on the worker and used there only); the images are built
// aside and swapped in on the GUI thread in one step. A scanner that stops
// answering and ignores its cancel is given up on, as the copy job does.
class CPreviewWnd : public CCropControl {
    Q_OBJECT
public:
    static constexpr unsigned kScannerBackground = 255;
    static constexpr unsigned kPageBackground = 256;
    // The tracker is never made smaller than this (pixels).
    static constexpr int kMinimumTrackerPixels = 8;

    CPreviewWnd(CScanArea* scanArea, PrinterDevice* printer, QWidget* parent = nullptr);
    // Waits for a preview in flight; after one given up on, ends the
    // process (EndAfterGivenUpScan).
    ~CPreviewWnd() override;

    // With the pane at its place on the form: the display scale, the
    // tracker's minimum and the two rulers beside it.
    void AttachToForm();
    void SetProgressBar(CProgressBar* progress) { progress_ = progress; }
    void LoadBackground(unsigned resourceId);
    // Tests and the profile-free set-ups open their own scanner.
    void SetScannerOpener(ScannerOpener opener) { openScanner_ = std::move(opener); }

    void SetCropMode(bool on);
    bool GetCropMode() const { return cropMode_; }
    // Inches; places the tracker.
    void SetCropArea(double left, double top, double right, double bottom);
    void GetTrackerInches(DoubleRect* out) const;
    // From the rectangle's width and height in inches, never below the floor.
    void SetMinTrackerSize(DoubleRect rect);
    QSize GetMinTrackerSize() const { return minimumTracker_; }
    void SetAutoCrop(bool on);
    bool IsAutoCrop() const { return autoCrop_; }
    int GetPreviewResolution() const { return previewResolution_; }
    double GetScale() const { return scale_; }

    // A draft scan of the whole bed, shown when it is done. Does nothing
    // while one runs.
    void StartPreview();
    bool IsPreviewRunning() const { return running_.load(); }
    // Waits until the preview in flight, if any, has ended.
    void WaitForPreview();
    // The program ends: the preview in flight stops at its next strip
    // without a word (WaitForPreview for its end).
    void CancelPreview();

    void ShowGrey(bool grey);
    void RebuildImages();
    void RebuildScaledImages();

    bool IsShowingGrey() const { return showGrey_; }
    const QImage& ColourImage() const { return images_.colour; }
    const QImage& GreyImage() const { return images_.grey; }
    const QImage& CorrectedImage() const { return images_.corrected; }
    const QImage& ScaledBitmap() const { return images_.scaled; }
    const IntRect& DetectedCrop() const { return detectedCrop_; }

    // Tests answer the failure box themselves; answers the previous hook.
    using ErrorBoxHook = std::function<void(QWidget* owner, const std::string& reason)>;
    static ErrorBoxHook SetErrorBoxHookForTesting(ErrorBoxHook hook);

signals:
    // The user clicked into the pane.
    void cropChange();
    // The scan area's crop rectangle was set from the detected document.
    void scanCropChange();
    // A preview ended, with or without success; the form is enabled again.
    void previewDone();

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    struct Images {
        QImage colour;    // the draft scan at the display scale
        QImage grey;      // its grey copy
        QImage source;    // what the scanner view shows: colour or grey
        QImage corrected; // the source through the preview's colour chain
        QImage cropped;   // the crop rectangle cut out of the corrected image
        QImage scaled;    // the cropped image at the printed size on screen
    };
    struct DraftScan {
        QImage colour;
        IntRect detected;
        int resolution = 0;
    };

    void PreviewWorker();
    void GiveUp();
    std::optional<DraftScan> ScanPreview();
    // Each step moves the bar, when one is given, to where it ends: 0.85
    // with the source, 0.9 with the colour chain, 0.95 with the crop and
    // 1.0 with the page view's image.
    void BuildImages(Images& images, bool grey, CProgressBar* progress = nullptr) const;
    void BuildCropAndScaled(Images& images, CProgressBar* progress = nullptr) const;
    void ApplyDetectedCrop(bool lowerLimits);
    QRect ToPixels(const DoubleRect& inches) const;
    // The box with why the preview failed; the reason goes to the log too.
    void ShowFailure(const std::string& reason);
    void DropImagesAndShowFailure(const std::string& reason);
    // A failure inside an event handler ends there: the images it was
    // building are dropped and the reason goes to the log.
    template <typename Handler> void Guarded(Handler&& handler);

    CScanArea* scanArea_;
    PrinterDevice* printer_;
    CProgressBar* progress_ = nullptr;
    ScannerOpener openScanner_ = OpenScanAreaScanner;
    double pageWidth_ = 0.0;
    double pageHeight_ = 0.0;
    double scale_ = 0.0;
    QSize scannerViewMinimum_;
    QSize minimumTracker_;
    QPointer<CHorzRuler> horizontalRuler_;
    QPointer<CVertRuler> verticalRuler_;
    bool cropMode_ = false;
    bool autoCrop_ = true;
    bool showGrey_ = false;
    bool metric_ = false;
    int previewResolution_ = 50;
    IntRect detectedCrop_;
    Images images_;
    QImage background_;
    std::atomic<bool> running_ { false };
    std::atomic<bool> cancelled_ { false };
    std::atomic<bool> givenUp_ { false };
    ScanWorkerWatch watch_ { [this] { return cancelled_.load(); }, [this] { GiveUp(); } };
    std::thread worker_;
};
