#pragma once

#include "CopyScannerHandle.h"

#include "imaging/Geometry.h"

#include <atomic>
#include <memory>
#include <thread>

class CopyCacheFile;
class CProgressBar;
class CScanArea;
class PrinterDevice;
class QWidget;

inline namespace COPIVA_PIXEL_NS {

class PrintSink;
class TeeSink;

// What a copy job asks of the window that runs it. Every call comes on the
// GUI thread.
class CopyJobHost {
public:
    virtual ~CopyJobHost() = default;
    // Owner of the job's message boxes and of the print cancel dialog; may be null.
    virtual QWidget* JobWindow() = 0;
    // Disables the window for the job (true) and enables it again (false).
    virtual void SetJobBusy(bool busy) = 0;
    // The copy counter shows `count` and is repainted at once.
    virtual void ShowCopyCount(int count) = 0;
    // The preview's automatic crop, and the resolution of its draft scans.
    virtual bool IsAutoCrop() = 0;
    virtual int GetPreviewResolution() = 0;
    // A prescan found the document at `crop` (inches, inside the bed): make it
    // the crop rectangle, keeping a zoom of up to 100 per cent that the new
    // crop would raise, and bring the preview and the scaling panel up to date.
    virtual void PrescanCropFound(const DoubleRect& crop) = 0;
    // The crop becomes `crop` at the zoom `zoom`; the preview's scaled images
    // and the scaling panel follow.
    virtual void SetCropAtZoom(const DoubleRect& crop, unsigned zoom) = 0;
};

// What START does: scans the page once and prints it on the selected
// printer, once through a PrintSink, or two or more times through a TeeSink
// and the temporary cache file. The maker's driver scanner runs the job on a
// worker thread; a TWAIN source, or Win32s, on the GUI thread. Every touch
// of the window goes to the GUI thread. Not more than one job runs at a time.
class CopyJob {
public:
    CopyJob(CopyJobHost* host, CScanArea* scanArea, PrinterDevice* printer, CProgressBar* progress,
            ScannerOpener openScanner = OpenScanAreaScanner);
    // Waits for a running job (serving the GUI thread's events meanwhile).
    ~CopyJob();
    CopyJob(const CopyJob&) = delete;
    CopyJob& operator=(const CopyJob&) = delete;

    // START. Does nothing while a job runs. On the GUI thread.
    void Start();
    // A preview ended: when a copy was asked meanwhile, it starts now.
    void PreviewDone();
    // Ten copies in a row, the crop growing by 0.1 inch each time.
    void CopyTenTimes();

    // The Preview button was used since the program started: no prescan then.
    void SetPreviewTaken(bool taken) { previewTaken_ = taken; }
    bool IsBusy() const { return busy_.load(); }
    bool IsCopyInProgress() const { return copyInProgress_.load(); }
    // Waits until the job in flight, if any, has ended.
    void Wait();
    // The program ends: the running job stops as its cancel dialog would
    // stop it, without a word, and still ends through its own last steps
    // (Wait for them). On the GUI thread.
    void Cancel();

private:
    bool MarkBusy();
    void DoCopy();
    void RunSteps();
    // From the document's arrival: the scan, printed once or `count` times.
    void CopyTheDocument(CopyScannerHandle& handle, int count, const DoubleRect& crop, bool cancelDialog);
    void ScanForCopy(ScannerHandle& handle, PrintSink& sink);
    void PrintFurtherCopies(TeeSink& tee, CopyCacheFile& cache, int count);
    void KeepCancel();
    void Finish();
    void ShowCount(int count);

    CopyJobHost* host_;
    CScanArea* scanArea_;
    PrinterDevice* printer_;
    CProgressBar* progress_;
    ScannerOpener openScanner_;
    bool previewTaken_ = false;
    QWidget* window_ = nullptr;
    std::atomic<bool> busy_ { false };
    std::atomic<bool> copyInProgress_ { false };
    std::atomic<bool> cancelled_ { false };
    std::thread worker_;
};

}
