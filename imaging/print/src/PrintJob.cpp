#include "imaging/PrintJob.h"

#include "imaging/PrintAbortDialog.h"
#include "imaging/PrinterDevice.h"
#include "platform/RunOnUi.h"

#include <QCoreApplication>
#include <QPointer>

#include <atomic>
#include <utility>

namespace {

constexpr const char* kDocumentName = "Copiva Print";

std::atomic<bool> abortFlag { false };
// Touched on the GUI thread only.
QPointer<CPrintAbortDlg> currentDialog;

void PumpOnce()
{
    // Only the GUI thread has the dialog's events to deliver; a worker's
    // dialog is served by the GUI thread's own loop.
    if (platform::onUiThread() && QCoreApplication::instance()) QCoreApplication::processEvents();
}

}

bool PrintJob::AbortFlag() { return abortFlag.load(); }
void PrintJob::RaiseAbortFlag() { abortFlag.store(true); }
void PrintJob::ClearAbortFlag() { abortFlag.store(false); }
CPrintAbortDlg* PrintJob::CurrentDialog() { return currentDialog.data(); }

void PrintJob::CreateDialog(QWidget* parent)
{
    platform::runOnUi([parent] {
        auto* dialog = new CPrintAbortDlg(parent);
        dialog->CentreOn(parent);
        dialog->show();
        dialog->raise();
        currentDialog = dialog;
    });
}

void PrintJob::DeleteDialog()
{
    platform::runOnUi([] {
        delete currentDialog.data();
        currentDialog = nullptr;
    });
}

PrintJob::PrintJob(PrinterDevice* printer, QWidget* parent, bool showDialog)
    : printer_(printer), hold_(printer ? std::make_unique<PrinterContextHold>(*printer) : nullptr)
{
    if (showDialog)
        CreateDialog(parent);
    else
        platform::runOnUi([] { currentDialog = nullptr; });
    platform::DeviceContext* dc = printer_ ? printer_->GetDC() : nullptr;
    if (dc) {
        dc->SetAbortProc(&PrintJob::AbortProc);
        started_ = dc->StartDoc({ kDocumentName }) > 0;
        if (!started_) {
            failureReason_ = platform::Refusal("la impresora no empezó el documento", *dc);
        } else if (dc->StartPage() <= 0) {
            started_ = false;
            failureReason_ = platform::Refusal("la impresora no empezó la página", *dc);
        }
    } else {
        failureReason_ = "la impresora no está disponible";
    }
    aborted_ = false;
}

PrintJob::~PrintJob()
{
    EmptyHook();
    End();
    DeleteDialog();
}

bool PrintJob::End()
{
    if (std::exchange(ended_, true)) return delivered_;
    // The context refuses page and document ends that do not match what it
    // started, so a refused or aborted document is left alone.
    platform::DeviceContext* dc = printer_ ? printer_->GetDC() : nullptr;
    if (!dc) {
        hold_.reset();
        if (!aborted_ && failureReason_.empty()) failureReason_ = "la impresora no está disponible";
        return delivered_ = aborted_;
    }
    if (!aborted_) dc->EndPage();
    // The document is really sent here: a queue that is stopped or a folder
    // that cannot take the file answers now.
    const bool ended = dc->EndDoc() > 0;
    delivered_ = aborted_ || (started_ && ended);
    if (started_ && !delivered_) failureReason_ = platform::Refusal("la impresora rechazó el documento", *dc);
    hold_.reset();
    return delivered_;
}

bool PrintJob::NextPage(bool showDialog, QWidget* parent)
{
    if (showDialog) {
        bool hasDialog = false;
        platform::runOnUi([&hasDialog] { hasDialog = !currentDialog.isNull(); });
        if (!hasDialog) CreateDialog(parent);
    }
    platform::DeviceContext* dc = printer_ ? printer_->GetDC() : nullptr;
    if (!dc || dc->EndPage() < 0) return false;
    return dc->StartPage() >= 0;
}

bool PrintJob::PumpMessages()
{
    if (!abortFlag.load()) PumpOnce();
    return abortFlag.load();
}

bool PrintJob::AbortProc()
{
    if (!abortFlag.load()) PumpOnce();
    return !abortFlag.load();
}

void PrintJob::Abort()
{
    aborted_ = true;
    if (platform::DeviceContext* dc = printer_ ? printer_->GetDC() : nullptr) dc->AbortDoc();
}
