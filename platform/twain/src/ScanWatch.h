#pragma once

#include <sane/sane.h>

#include <chrono>
#include <cstddef>

namespace twain_dsm {

// Watches the SANE calls that wait on a scanner (sane_start, sane_read).
// A scanner that answers nothing for the answer limit is cancelled through
// sane_cancel, from the watch's own thread, as SANE allows; so is every
// scan when another thread asks (CancelAll). A backend that ignores the
// cancel and still does not come back within a grace after it is counted
// as hung: the program gives up on the thread that waits in it.
class ScanWatch {
public:
    // How long a scanner may send nothing before it is taken for one that
    // stopped answering: long enough for a slow network scanner to warm up.
    static constexpr std::chrono::milliseconds kAnswerLimit { 60000 };
    // The limit in force: kAnswerLimit, or COPIVA_SCANNER_ANSWER_LIMIT_MS
    // (tests shorten it).
    static std::chrono::milliseconds AnswerLimit();

    // One scan on one SANE handle, from its start to its end; on the thread
    // that scans.
    class Scan {
    public:
        struct State;
        explicit Scan(SANE_Handle handle);
        ~Scan();
        Scan(const Scan&) = delete;
        Scan& operator=(const Scan&) = delete;

        // Around each call that may wait on the scanner.
        void BeginWait();
        void EndWait();
        // The watch cancelled the scan because the scanner sent nothing.
        bool TimedOut() const;
        // Another thread asked for every scan to stop.
        bool CancelRequested() const;

    private:
        State* state_;
    };

    // Cancels every scan of the process; from any thread.
    static void CancelAll();
    // Scans cancelled more than the grace ago whose backend still has not
    // come back.
    static std::size_t HungScans();
    // True when a scan on `handle` hangs so: the handle cannot be used again.
    static bool IsHung(SANE_Handle handle);
};

// The reason a scan that timed out carries.
inline constexpr const char* kScannerStoppedAnswering = "el escáner dejó de responder";

}
