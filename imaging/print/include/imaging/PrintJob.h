#pragma once

#include <memory>
#include <string>

class CPrintAbortDlg;
class PrinterContextHold;
class PrinterDevice;
class QWidget;

// One print document "Copiva Print" on the printer's device context, with an
// optional cancel dialog. Cancelling is cooperative: the caller asks
// PumpMessages between strips and aborts the document itself.
//
// The dialog lives on the GUI thread; a job running on a worker reaches it
// through the GUI thread, and the abort flag is shared atomically.
class PrintJob {
public:
    PrintJob(PrinterDevice* printer, QWidget* parent, bool showDialog);
    ~PrintJob();
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

    bool NextPage(bool showDialog, QWidget* parent);
    // Closes the page (unless aborted) and the document, once; the
    // destructor does it when nobody did; later calls answer the same. False when the document was not
    // delivered: the printer refused it (a stopped queue, a folder that
    // cannot take the file) or never started it. An aborted one answers true.
    bool End();
    // Why the document did not start or, after End, was not delivered, as
    // the printer told it; empty while nothing failed.
    const std::string& FailureReason() const { return failureReason_; }
    bool IsStarted() const { return started_; }
    // Lets the dialog work; true once the user cancelled.
    bool PumpMessages();
    void Abort();
    void EmptyHook() { }

    bool IsAborted() const { return aborted_; }

    // Given to the spooler: true while the document may go on.
    static bool AbortProc();

    static bool AbortFlag();
    static void RaiseAbortFlag();
    static void ClearAbortFlag();
    // The cancel dialog of the running job, or null (GUI thread only).
    static CPrintAbortDlg* CurrentDialog();

private:
    static void CreateDialog(QWidget* parent);
    static void DeleteDialog();

    bool aborted_ = false;
    PrinterDevice* printer_;
    // The printer keeps its context while the document is open.
    std::unique_ptr<PrinterContextHold> hold_;
    bool started_ = false;
    bool ended_ = false;
    bool delivered_ = false;
    std::string failureReason_;
};
