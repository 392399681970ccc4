#include "CopyJob.h"

#include "CopyCacheFile.h"
#include "CopyErrorBox.h"
#include "CopyOrigin.h"
#include "DocumentPrompt.h"
#include "PrintSink.h"
#include "ProgressBar.h"
#include "TeeSink.h"

#include "imaging/CopySettings.h"
#include "imaging/PrintAbortDialog.h"
#include "imaging/PrintJob.h"
#include "imaging/PrinterDevice.h"
#include "imaging/ScanArea.h"
#include "platform/Folders.h"
#include "platform/OsVersion.h"
#include "platform/RunOnUi.h"
#include "platform/TempFile.h"
#include "scanner/ScannerExceptions.h"
#include "scanner/TwainSession.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <exception>
#include <system_error>

inline namespace COPIVA_PIXEL_NS {

namespace {

// The scan is never coarser than this, whatever the printer.
constexpr int kMinimumCopyResolution = 240;

int StoredCopyCount()
{
    const CopySettings* settings = GetCopySettings();
    return settings ? settings->CopyNumber : 1;
}

void ResetProgress(CProgressBar* progress)
{
    if (!progress) return;
    progress->SetRange(0.0, 1.0);
    progress->SetPos(0.0);
}

}

CopyJob::CopyJob(CopyJobHost* host, CScanArea* scanArea, PrinterDevice* printer, CProgressBar* progress,
                 ScannerOpener openScanner)
    : host_(host), scanArea_(scanArea), printer_(printer), progress_(progress), openScanner_(std::move(openScanner)),
      watch_([this] { return cancelled_.load() || PrintJob::AbortFlag(); }, [this] { GiveUp(); })
{
}

CopyJob::~CopyJob()
{
    if (givenUp_) {
        std::filesystem::path leftover;
        {
            const std::lock_guard lock(cacheMutex_);
            leftover = cachePath_;
        }
        EndAfterGivenUpScan(leftover);
    }
    Wait();
}

void CopyJob::Wait()
{
    // The worker's last step runs on the GUI thread, so the GUI thread keeps
    // serving it while it waits.
    while (busy_.load() && platform::onUiThread() && QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // busy_ falls inside Finish, a little before the thread function returns, so the join is still
    // needed.
    if (worker_.joinable()) worker_.join();
}

void CopyJob::Cancel()
{
    if (!busy_.load()) return;
    cancelled_ = true;
    PrintJob::RaiseAbortFlag();
    // A scan that waits on its scanner stops now.
    CancelTwainScans();
}

void CopyJob::GiveUp()
{
    // The worker stays where it hangs; the window is free again.
    givenUp_ = true;
    if (worker_.joinable()) worker_.detach();
    delete PrintJob::CurrentDialog();
    ResetProgress(progress_);
    copyInProgress_ = false;
    busy_ = false;
    host_->SetJobBusy(false);
    host_->ShowCopyCount(StoredCopyCount());
    if (!cancelled_) ShowCopyErrorBox(window_, kScannerHangsReason);
}

bool CopyJob::MarkBusy()
{
    bool idle = false;
    // Test and set in one step, so of two starts at the same moment only one goes on. After a true
    // answer Finish must run, or the job stays busy.
    if (!busy_.compare_exchange_strong(idle, true)) return false;
    cancelled_ = false;
    // Disabled before any worker exists, so a click already queued finds the
    // window disabled and the job busy.
    platform::runOnUi([this] {
        window_ = host_->JobWindow();
        host_->SetJobBusy(true);
    });
    return true;
}

void CopyJob::Start()
{
    if (givenUp_) {
        // The scanner of the job given up on still holds the printer.
        ShowCopyErrorBox(window_ ? window_ : host_->JobWindow(), kScannerHangsReason);
        return;
    }
    if (!MarkBusy()) return;
    // A worker that has ended is still to be joined.
    if (worker_.joinable()) worker_.join();
    const bool onWorker = platform::GetVersionPlatformId() != platform::PlatformWin32s;
    if (onWorker) {
        try {
            worker_ = std::thread([this] {
                // A TWAIN session waits for its source's events in the
                // worker's own event loop.
                const QEventLoop events;
                DoCopy();
            });
            watch_.Start();
            return;
        } catch (const std::system_error&) {
            // No thread: the job runs here.
        }
    }
    DoCopy();
}

void CopyJob::PreviewDone()
{
    if (copyInProgress_.load() && !busy_.load()) Start();
}

// Makes up to ten copies one after the other on the calling thread, each with the crop as it then
// stands made 0.1 wider and higher. The zoom is read once and given along each time, so that it
// stays the same throughout.
void CopyJob::CopyTenTimes()
{
    const unsigned zoom = scanArea_->GetZoom();
    for (int copy = 0; copy < 10; ++copy) {
        if (busy_.load()) return;
        DoubleRect crop;
        scanArea_->GetCropRect(crop);
        crop.SetWidth(crop.Width() + 0.1);
        crop.SetHeight(crop.Height() + 0.1);
        platform::runOnUi([&] { host_->SetCropAtZoom(crop, zoom); });
        // Another job may have started since the check above; the series then ends.
        if (!MarkBusy()) return;
        DoCopy();
    }
}

// The outermost function of the worker: an exception that left the thread would end the program.
// Finish follows the caught cases too, so that the window is enabled again after a failure.
void CopyJob::DoCopy()
{
    try {
        RunSteps();
    } catch (const ScannerCancelException&) {
        // The user cancelled: nothing to say.
    } catch (const std::exception& error) {
        ShowCopyErrorBox(window_, error.what());
    } catch (...) {
        ShowCopyErrorBox(window_, "la copia falló sin decir por qué");
    }
    Finish();
}

void CopyJob::RunSteps()
{
    const CopySettings* settings = GetCopySettings();
    int count = settings ? settings->CopyNumber : 1;
    DoubleRect crop;
    scanArea_->GetCropRect(crop);

    // A TWAIN source on a worker is its own: its events come to that
    // thread, and the progress box's Cancel stops it there.
    const bool onUi = platform::onUiThread();
    const bool cancelDialog = !scanArea_->UsesTwain() || !onUi;
    CopyScannerHandle handle(openScanner_(*scanArea_, onUi ? window_ : nullptr));
    handle.Reset();
    if (settings && settings->TextMode == 1) handle.SetGray(true);

    std::vector<IntPair> resolutions;
    handle.GetResolutions(resolutions);
    IntPair resolution = NearestResolution(resolutions, IntPair(printer_->GetLogPixelsX() / 2));
    resolution = IntPair(std::max(resolution.First(), kMinimumCopyResolution),
                         std::max(resolution.Second(), kMinimumCopyResolution));
    scanArea_->SetResolution(resolution.First());
    handle.SetResolution(resolution);

    // A feeder that runs empty at the start of the scan is told to the user,
    // who loads a document and tries again, or cancels.
    for (;;) {
        if (!WaitForDocument(handle, window_) || cancelled_) return;
        try {
            CopyTheDocument(handle, count, crop, cancelDialog);
            return;
        } catch (const ScannerNoDocumentException& empty) {
            LogCopyFailure("the scanner has no document", empty.what());
        }
        if (cancelled_ || !AskForDocument(window_, kEmptyFeederPromptText)) return;
    }
}

void CopyJob::CopyTheDocument(CopyScannerHandle& handle, int count, const DoubleRect& crop, bool cancelDialog)
{
    copyInProgress_ = true;
    handle.SetMagnification(100.0);
    handle.SetScanArea(ScanRect(crop.left, crop.top, crop.right, crop.bottom));

    if (count < 2) {
        ResetProgress(progress_);
        PrintSink sink(window_, scanArea_, printer_, progress_, 1.0, handle.IsGray(), cancelDialog);
        KeepCancel();
        ScanForCopy(handle, sink);
        return;
    }

    ShowCount(count);
    std::filesystem::path folder = platform::TempDirectory();
    if (folder.empty()) folder = ".";
    const auto name = platform::CreateTempFile("lm", folder);
    if (!name) throw ScannerException("no se puede crear el archivo temporal de las copias");
    CopyCacheFile cache(*name);
    {
        const std::lock_guard lock(cacheMutex_);
        cachePath_ = *name;
    }
    ResetProgress(progress_);
    TeeSink tee(window_, &cache.GetStream(), scanArea_, printer_, progress_, 1.0, handle.IsGray(), cancelDialog);
    KeepCancel();
    ScanForCopy(handle, tee);
    PrintFurtherCopies(tee, cache, count);
}

void CopyJob::PrintFurtherCopies(TeeSink& tee, CopyCacheFile& cache, int count)
{
    const CopyOrigin origin = ComputeCopyOrigin(*printer_);
    // The first copy came from the scan itself: a count of 3 gives two rounds, shown as 2 and 1.
    while (--count > 0) {
        KeepCancel();
        ResetProgress(progress_);
        ShowCount(count);
        // The pass before may have left end-of-file or failure bits, which would make the seek
        // fail.
        cache.GetStream().clear();
        cache.GetStream().seekg(0);
        tee.PrintCopy(cache.GetStream(), origin.x, origin.y, true, window_);
    }
}

// Scans into the given sink, if wanted after a quick prescan that finds the crop. Either way the
// crop, the scale and the scanner's settings are worked out from the scan area just before the
// real scan.
void CopyJob::ScanForCopy(ScannerHandle& handle, PrintSink& sink)
{
    double offset = 0.0;
    bool prescan = false;
    int previewDpi = 0;
    // The host is asked on the GUI thread, since this may be the worker.
    platform::runOnUi([&] {
        prescan = host_->IsAutoCrop() && !previewTaken_;
        previewDpi = host_->GetPreviewResolution();
    });
    if (prescan && previewDpi > 0) {
        // The prescan fills the first tenth of the bar, and the real scan continues from 0.1.
        if (progress_) progress_->SetRange(0.0, 0.1);
        offset = 0.1;
        IntRect found;
        sink.PrescanForAutoCrop(handle, &found, previewDpi);
        // Pixels over dots per inch give inches: 850 at 100 dpi is 8.5.
        DoubleRect inches { found.Left() / double(previewDpi), found.Top() / double(previewDpi),
                            found.Right() / double(previewDpi), found.Bottom() / double(previewDpi) };
        // Rounding or a wide find must not reach past the scan area's right and bottom edges.
        inches.right = std::min(inches.right, scanArea_->GetWidth());
        inches.bottom = std::min(inches.bottom, scanArea_->GetHeight());
        platform::runOnUi([&] { host_->PrescanCropFound(inches); });
    }
    DoubleRect rect;
    // Read only now, so that a crop the host has taken over from the prescan is used.
    scanArea_->GetCropRect(rect);

    const int resolution = scanArea_->GetResolution();
    // Printer dots per scanned pixel, times the zoom: 600 dpi over 300 dpi at 50 percent gives
    // 1.0. The cast comes first, so that no integer division cuts the ratio.
    sink.SetScale(double(printer_->GetLogPixelsX()) / resolution * scanArea_->GetZoom() / 100.0);
    if (progress_) progress_->SetRange(offset, 1.0);

    // The prescan used the same handle, so its settings are made anew for the real scan.
    handle.Reset();
    handle.SetMagnification(100.0);
    handle.SetResolution(IntPair(resolution));
    handle.SetScanArea(ScanRect(rect.left, rect.top, rect.right, rect.bottom));
    handle.SetDraftMode(false);
    handle.Scan(sink);
}

void CopyJob::ShowCount(int count)
{
    platform::runOnUi([this, count] { host_->ShowCopyCount(count); });
}

void CopyJob::KeepCancel()
{
    // A cancel dialog made after the cancel cleared the flag.
    if (cancelled_) PrintJob::RaiseAbortFlag();
}

void CopyJob::Finish()
{
    // A job given up on that comes back after all: the window is no longer its.
    if (givenUp_) return;
    {
        const std::lock_guard lock(cacheMutex_);
        cachePath_.clear();
    }
    if (cancelled_.exchange(false)) PrintJob::ClearAbortFlag();
    ResetProgress(progress_);
    copyInProgress_ = false;
    const int stored = StoredCopyCount();
    // Not busy before the window is enabled, so that the window's own busy
    // state (its close and its menu) is free again too.
    platform::runOnUi([this, stored] {
        watch_.Stop();
        busy_ = false;
        host_->SetJobBusy(false);
        host_->ShowCopyCount(stored);
    });
}

}
