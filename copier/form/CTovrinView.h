#pragma once
// The copier's form: the background picture with every control of the copier
// at its place, the three tab pages, the preview pane that can be hidden
// (narrowing the window) and the handlers of the form's buttons. It owns the
// printer, the scan geometry and the layout that ties them.
#include "CopyJob.h"
#include "CopyLayout.h"
#include "imaging/PrinterDevice.h"
#include "imaging/ScanArea.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

class CAboutDlg;
class CColorPanel;
class CDeviceSetupPanel;
class CMaskButton;
class CPreviewWnd;
class CProgressBar;
class CRepeatButton;
class CScalingPanel;
class CSevenSegmentCounter;
class CTabStrip;
class CToggleMaskButton;
class CopySettings;

class CTovrinView : public QWidget, public CopyJobHost {
    Q_OBJECT
public:
    // The form's geometry.
    static constexpr QPoint kPageOrigin { 15, 178 };
    static constexpr QSize kPageSize { 273, 228 };
    static constexpr QRect kPreviewPlace { 334, 84, 208, 324 };
    static constexpr int kNarrowExtra = 27;

    // `settings` is the application's; the information dialog is handed to
    // `takeAboutDlg` (the application shows it from its menu).
    CTovrinView(CopySettings& settings, std::function<void(CAboutDlg*)> takeAboutDlg, QWidget* parent = nullptr);
    ~CTovrinView() override;

    // Background, pages, counter, show-preview button, progress bar; then the
    // pane is hidden and RESET done.
    void OnInitialUpdate();

    PrinterDevice& Printer() { return *printer_; }
    CScanArea& ScanArea() { return scanArea_; }
    CopyLayout& Layout() { return layout_; }
    CProgressBar* ProgressBar() const { return progress_; }
    CSevenSegmentCounter* Counter() const { return counter_; }
    CTabStrip* TabStrip() const { return tabStrip_; }
    CPreviewWnd* Preview() const { return preview_; }
    CScalingPanel* ScalingPanel() const { return scalingPanel_; }
    CColorPanel* ColorPanel() const { return colorPanel_; }
    CDeviceSetupPanel* DeviceSetupPanel() const { return deviceSetupPanel_; }
    CopyJob* Job() const { return copyJob_.get(); }

    bool PreviewShown() const { return previewShown_; }
    bool PreviewTaken() const { return previewTaken_; }
    bool CopyInProgress() const { return copyJob_ && copyJob_->IsCopyInProgress(); }
    // A copy or a preview runs while the form is disabled; nothing may then
    // close the window or change the view under the job.
    bool IsBusy() const;
    bool HelpFilePresent() const { return helpFilePresent_; }
    QSize BackgroundSize() const { return background_.size(); }

    // The program ends: a running copy or preview is cancelled (CancelJobs)
    // and waited for, its last steps served here and any box it opens
    // meanwhile answered with Cancel; then nothing of the form is in use.
    // Harmless when nothing runs.
    void EndJobs();
    void CancelJobs();

    void ResetCopyCount();
    // Puts the pages that exist (null for one that could not be made) at
    // their place behind their tabs: scaling in front, colour and device
    // set-up hidden.
    void AddPages(QWidget* scaling, QWidget* colour, QWidget* deviceSetup);

public slots:
    void OnStart();
    void OnReset();
    void OnCopiesUp();
    void OnCopiesDown();
    void OnShowPreview();
    void OnScannerView();
    void OnPreview();
    void OnHelpIndex();
    void OnExit();
    // From the preview pane.
    void OnCropChange();
    void OnScanCropChange();
    void OnPreviewDone();
    // From the tab pages.
    void SetAutoCrop(bool on);
    void UpdatePreviewCrop();
    void RefreshPreviewColors();
    void ShowGreyPreview(bool grey);
    void InvalidatePreview();

signals:
    // The form changed its size; the frame follows.
    void formResized(QSize size);
    void busyChanged(bool busy);

protected:
    // The copy job's side of the form.
    QWidget* JobWindow() override { return this; }
    void SetJobBusy(bool busy) override;
    void ShowCopyCount(int count) override;
    bool IsAutoCrop() override;
    int GetPreviewResolution() override;
    void PrescanCropFound(const DoubleRect& crop) override;
    void SetCropAtZoom(const DoubleRect& crop, unsigned zoom) override;

    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent*) override;

private:
    void CreateControls();
    void CreatePanels();
    void ConnectPages();
    void ShowCopyCount();
    // The pane's crop area: the scan area's crop in the scanner view, the
    // printer's image rectangle in the page view.
    void ShowCropInPreview();

    CopySettings& settings_;
    std::unique_ptr<PrinterDevice> printer_;
    CScanArea scanArea_;
    CopyLayout layout_;
    std::unique_ptr<CAboutDlg> aboutDlg_;

    CMaskButton* start_ = nullptr;
    CMaskButton* reset_ = nullptr;
    CRepeatButton* up_ = nullptr;
    CRepeatButton* down_ = nullptr;
    CSevenSegmentCounter* counter_ = nullptr;
    CProgressBar* progress_ = nullptr;
    CToggleMaskButton* scannerToggle_ = nullptr;
    CMaskButton* previewButton_ = nullptr;
    CTabStrip* tabStrip_ = nullptr;
    CMaskButton* showPreview_ = nullptr;
    // The pane and the pages are null when they could not be made; every
    // use checks them. Children of the view, which deletes them.
    CPreviewWnd* preview_ = nullptr;
    CScalingPanel* scalingPanel_ = nullptr;
    CColorPanel* colorPanel_ = nullptr;
    CDeviceSetupPanel* deviceSetupPanel_ = nullptr;

    QImage background_;
    bool previewShown_ = true;
    bool previewTaken_ = false;
    bool helpFilePresent_ = false;
    // Declared last: it ends (waiting for a running job) before the rest.
    std::unique_ptr<CopyJob> copyJob_;
};
