#pragma once

#include "CopyScannerHandle.h"
#include "ScanWorkerWatch.h"

#include "imaging/Geometry.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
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
// and the temporary cache file. The job runs on a worker thread (on Win32s,
// on the GUI thread), so that a scanner that waits keeps neither the window
// nor the progress box's Cancel nor the program's end waiting; a TWAIN
// source is then opened on the worker and used there only. Every touch of
// the window goes to the GUI thread. Not more than one job runs at a time.
// A scanner that stops answering and ignores its cancel is given up on:
// the user is told, the window is free again, no copy starts any more, and
// the program's end leaves the process at once (EndAfterGivenUpScan).
class CopyJob {
public:
    CopyJob(CopyJobHost* host, CScanArea* scanArea, PrinterDevice* printer, CProgressBar* progress,
            ScannerOpener openScanner = OpenScanAreaScanner);
    // Waits for a running job (serving the GUI thread's events meanwhile);
    // after a job given up on, ends the process (EndAfterGivenUpScan).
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
    // A job was given up on: its scanner never came back.
    bool IsGivenUp() const { return givenUp_.load(); }

private:
    void GiveUp();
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
    std::atomic<bool> givenUp_ { false };
    // The cache file of the running job, removed at the end after a give-up.
    std::mutex cacheMutex_;
    std::filesystem::path cachePath_;
    ScanWorkerWatch watch_;
    std::thread worker_;
};

}
