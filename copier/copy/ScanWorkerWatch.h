#pragma once

#include <filesystem>
#include <functional>
#include <memory>

class QTimer;

// A copy or a preview whose scan runs on a worker, watched from the GUI
// thread while it runs: a cancel that was asked (the progress box's Cancel,
// the program's end) reaches a scan that waits on its scanner, and a scanner
// that ignores that cancel and never answers is given up on, so that the
// window stays usable and the program can still end.
class ScanWorkerWatch {
public:
    using CancelAsked = std::function<bool()>;
    using GiveUp = std::function<void()>;

    // `giveUp` runs on the GUI thread, once, when the scan hangs for good.
    ScanWorkerWatch(CancelAsked cancelAsked, GiveUp giveUp);
    ~ScanWorkerWatch();
    ScanWorkerWatch(const ScanWorkerWatch&) = delete;
    ScanWorkerWatch& operator=(const ScanWorkerWatch&) = delete;

    // On the GUI thread, around the worker's run.
    void Start();
    void Stop();

private:
    void Check();

    CancelAsked cancelAsked_;
    GiveUp giveUp_;
    std::unique_ptr<QTimer> timer_;
};

// The message of a scan given up on, and the reason its box gives.
inline constexpr const char* kScannerHangsReason
    = "el escáner dejó de responder y no atiende la cancelación: cierre Copiva y reinicie el escáner";

// The program's end after a scan was given up on: the thread left in the
// scanner's backend still uses the window's objects, so the process ends
// here (the settings are saved by then), `leftover` (that scan's temporary
// file, when it has one) removed and the output flushed.
[[noreturn]] void EndAfterGivenUpScan(const std::filesystem::path& leftover = {});
