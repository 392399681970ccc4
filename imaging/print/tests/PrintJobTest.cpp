/*
 * Runs print jobs against a fake spooler that logs its calls, and compares those logs, the job's
 * results and its cancel dialog with what is expected. Every test uses one fixture, which makes a
 * default printer in a temporary profile and hands the device to the jobs. The current dialog and
 * the abort flag are reached through static PrintJob calls, so they are shared by jobs, tests and
 * threads. A cancel travels from the dialog through that flag to PumpMessages, after which the
 * job's owner calls Abort.
 */
#include "imaging/PrintJob.h"

#include "FakeSpooler.h"
#include "imaging/PrintAbortDialog.h"
#include "imaging/PrinterDevice.h"
#include "platform/Profile.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempFolder.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <thread>

namespace {

using Log = std::vector<std::string>;

class PrintJobTest : public ::testing::Test {
protected:
    PrintJobTest() : windows_("COPIVA_WINDOWS_DIR", folder_.Path().c_str())
    {
        // The profile entry must be written after windows_ has set the directory and before the
        // device is built, as the device picks its printer from it.
        platform::WriteProfileString("windows", "device", "Desk,winspool,usb:");
        spooler_.Add("Desk", "Maker Desk 200", "usb:");
        printer_ = std::make_unique<PrinterDevice>(PrinterDataReaders {}, &spooler_);
        // Drops calls logged while the device was built, since the tests compare whole logs.
        spooler_.log.clear();
        parent_.setGeometry(100, 100, 400, 300);
        parent_.show();
    }
    // The flag is static and outlives the fixture, so a cancel raised in one test would otherwise
    // reach the next.
    ~PrintJobTest() override { PrintJob::ClearAbortFlag(); }

    static int OpenDialogs()
    {
        int count = 0;
        // topLevelWidgets also lists hidden windows, so a count of 0 means that the dialogs are
        // destroyed, not merely hidden.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (dynamic_cast<CPrintAbortDlg*>(widget)) ++count;
        return count;
    }

    // Declaration order matters: windows_ needs the path of folder_, and printer_ points to
    // spooler_. Destruction runs backwards, so the device goes before its spooler and the folder
    // goes last.
    TempFolder folder_;
    ScopedEnvironment windows_;
    FakeSpooler spooler_;
    std::unique_ptr<PrinterDevice> printer_;
    QWidget parent_;
};

}

TEST_F(PrintJobTest, CallSequences)
{
    struct Case {
        const char* what;
        int startDoc, startPage;
        bool started;
        bool cancel;
        Log log;
    };
    // In the normal case the constructor logs StartDoc and StartPage, NextPage adds EndPage and
    // StartPage, and the destructor adds EndPage and EndDoc. A refused document skips StartPage
    // but still gets both closing calls, while an aborted one gets EndDoc without EndPage.
    const Case cases[] = {
        { "normal",
          1,
          1,
          true,
          false,
          { "StartDoc Copiva Print", "StartPage", "EndPage", "StartPage", "EndPage", "EndDoc" } },
        { "refused document", -1, 1, false, false, { "StartDoc Copiva Print", "EndPage", "EndDoc" } },
        { "refused page", 1, -1, false, false, { "StartDoc Copiva Print", "StartPage", "EndPage", "EndDoc" } },
        { "cancel then abort", 1, 1, true, true, { "StartDoc Copiva Print", "StartPage", "AbortDoc", "EndDoc" } },
    };
    for (const Case& c : cases) {
        spooler_.log.clear();
        spooler_.startDocAnswer = c.startDoc;
        spooler_.startPageAnswer = c.startPage;
        {
            // The inner scope destroys the job before the log is compared, because the closing
            // calls come from its destructor.
            PrintJob job(printer_.get(), &parent_, true);
            EXPECT_EQ(job.IsStarted(), c.started) << c.what;
            EXPECT_FALSE(job.PumpMessages()) << c.what;
            if (c.cancel) {
                ASSERT_NE(PrintJob::CurrentDialog(), nullptr);
                PrintJob::CurrentDialog()->CancelButton()->click();
                EXPECT_TRUE(job.PumpMessages()) << c.what;
                // AbortProc answers the opposite of PumpMessages: false means stop printing, true
                // means go on.
                EXPECT_FALSE(PrintJob::AbortProc()) << c.what;
                job.Abort();
            } else if (c.started) {
                EXPECT_TRUE(job.NextPage(false, &parent_)) << c.what;
            }
        }
        EXPECT_EQ(spooler_.log, c.log) << c.what;
        EXPECT_EQ(OpenDialogs(), 0) << c.what;
        EXPECT_EQ(PrintJob::CurrentDialog(), nullptr) << c.what;
    }
}

TEST_F(PrintJobTest, EndTellsWhetherTheDocumentWasDelivered)
{
    struct Case {
        const char* what;
        int startDoc, startPage, endDoc;
        bool abort;
        bool delivered;
        // What the job tells of it, from the printer's own reason.
        std::string reason;
    };
    // An aborted job counts as delivered with no reason, even though EndDoc answers SP_ERROR. For
    // the failures, the reason is the job's own text, a colon, then the printer's text.
    const Case cases[] = {
        { "delivered", 1, 1, 1, false, true, "" },
        { "refused at the end", 1, 1, platform::SP_ERROR, false, false,
          "la impresora rechazó el documento: the test's queue is stopped" },
        { "aborted", 1, 1, platform::SP_ERROR, true, true, "" },
        { "never started", -1, 1, 1, false, false,
          "la impresora no empezó el documento: the test refused the document" },
        { "no first page", 1, -1, 1, false, false, "la impresora no empezó la página: the test refused the page" },
    };
    for (const Case& c : cases) {
        spooler_.log.clear();
        spooler_.startDocAnswer = c.startDoc;
        spooler_.startPageAnswer = c.startPage;
        spooler_.endDocAnswer = c.endDoc;
        PrintJob job(printer_.get(), &parent_, false);
        if (c.abort) job.Abort();
        EXPECT_EQ(job.End(), c.delivered) << c.what;
        // Once only: the destructor ends nothing again.
        EXPECT_EQ(job.End(), c.delivered) << c.what;
        // The second End must repeat the first answer without calling the spooler again. One
        // EndDoc is expected even where the document or page was refused.
        EXPECT_EQ(std::count(spooler_.log.begin(), spooler_.log.end(), "EndDoc"), 1) << c.what;
        EXPECT_EQ(job.FailureReason(), c.reason) << c.what;
    }
}

TEST_F(PrintJobTest, EscapeInTheDialogCancels)
{
    PrintJob job(printer_.get(), &parent_, true);
    ASSERT_NE(PrintJob::CurrentDialog(), nullptr);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack
    // and the cancel is already set when PumpMessages runs.
    QCoreApplication::sendEvent(PrintJob::CurrentDialog(), &escape);
    EXPECT_TRUE(job.PumpMessages());
}

TEST_F(PrintJobTest, JobWithoutDialogNeverReportsACancel)
{
    PrintJob job(printer_.get(), &parent_, false);
    EXPECT_EQ(PrintJob::CurrentDialog(), nullptr);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(job.PumpMessages());
    EXPECT_TRUE(PrintJob::AbortProc());
}

TEST_F(PrintJobTest, NextPageShowsTheDialogOnceOnly)
{
    PrintJob job(printer_.get(), &parent_, false);
    EXPECT_EQ(OpenDialogs(), 0);
    // The job starts without a dialog, so this call creates it. The second call must keep the same
    // object, which both the pointer and the count check.
    ASSERT_TRUE(job.NextPage(true, &parent_));
    CPrintAbortDlg* first = PrintJob::CurrentDialog();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(job.NextPage(true, &parent_));
    EXPECT_EQ(PrintJob::CurrentDialog(), first);
    EXPECT_EQ(OpenDialogs(), 1);
}

TEST_F(PrintJobTest, NewDialogClearsAnAbortLeftFromBefore)
{
    // Raised before the job exists, as if left by an earlier one. Without the reset, the new job
    // would be cancelled at its first PumpMessages.
    PrintJob::RaiseAbortFlag();
    PrintJob job(printer_.get(), &parent_, true);
    EXPECT_FALSE(job.PumpMessages());
}

TEST_F(PrintJobTest, DialogLooksAndSitsAsDesigned)
{
    PrintJob job(printer_.get(), &parent_, true);
    CPrintAbortDlg* dialog = PrintJob::CurrentDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->windowTitle(), "KALDO Copiva");
    EXPECT_EQ(dialog->CancelButton()->text(), "Cancelar");
    const auto labels = dialog->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text(), QString::fromUtf8("Cancelar ímpresión"));
    // The dialog is centred on the parent's frame, title bar included. With a frame at 100,100 of
    // 400 by 300 and a dialog of 200 by 100, the position is 200,200. Each half is rounded down
    // separately, so keep the same form when changing this.
    const QRect outer = parent_.frameGeometry();
    EXPECT_EQ(dialog->pos(),
              QPoint(outer.left() + outer.width() / 2 - dialog->width() / 2,
                     outer.top() + outer.height() / 2 - dialog->height() / 2));
}

TEST_F(PrintJobTest, CancelOnTheGuiThreadReachesAJobOnAWorker)
{
    std::atomic<bool> dialogUp { false };
    std::atomic<bool> cancelled { false };
    std::atomic<bool> finished { false };
    std::thread worker([&] {
        {
            PrintJob job(printer_.get(), &parent_, true);
            dialogUp = true;
            // Shorter than the GUI thread's 60 seconds, so a lost click ends the worker's loop
            // first and the test fails normally.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!job.PumpMessages() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            cancelled = PrintJob::AbortFlag();
            if (cancelled) job.Abort();
            // The job's end removes its dialog through the GUI thread.
        }
        // Set only after the job's scope has closed, so the GUI thread keeps processing events
        // while the destructor needs it.
        finished = true;
    });
    // This thread serves the worker's calls until it is done.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool clicked = false;
    while (!finished && std::chrono::steady_clock::now() < deadline) {
        // Waits at most 5 milliseconds for events, so the loop soon looks at finished and dialogUp
        // again.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (dialogUp && !clicked && PrintJob::CurrentDialog()) {
            PrintJob::CurrentDialog()->CancelButton()->click();
            clicked = true;
        }
    }
    if (!finished) {
        // A worker stuck for a minute would hang the run: stop it here.
        ADD_FAILURE() << "the worker's job did not end";
        // Joining would block forever, and leaving the test with a joinable std::thread would
        // terminate the program anyway.
        std::abort();
    }
    // After the join the worker no longer touches the spooler, so its log can be read here without
    // a lock.
    worker.join();
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(PrintJob::CurrentDialog(), nullptr);
    EXPECT_EQ(spooler_.log, (Log { "StartDoc Copiva Print", "StartPage", "AbortDoc", "EndDoc" }));
}
