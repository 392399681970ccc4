/*
 * Polls a running scan from a timer, passing a cancel on to the TWAIN scans and giving up once one
 * of them hangs; a separate function ends the process after that.
 */
#include "ScanWorkerWatch.h"

#include "scanner/TwainSession.h"

#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace {

constexpr int kCheckMilliseconds = 100;

}

ScanWorkerWatch::ScanWorkerWatch(CancelAsked cancelAsked, GiveUp giveUp)
    : cancelAsked_(std::move(cancelAsked)), giveUp_(std::move(giveUp))
{
}

// Defined here because the unique_ptr needs the complete QTimer, which the header only declares.
ScanWorkerWatch::~ScanWorkerWatch() = default;

void ScanWorkerWatch::Start()
{
    if (!timer_) {
        timer_ = std::make_unique<QTimer>();
        timer_->setInterval(kCheckMilliseconds);
        QObject::connect(timer_.get(), &QTimer::timeout, [this] { Check(); });
    }
    timer_->start();
}

void ScanWorkerWatch::Stop()
{
    if (timer_) timer_->stop();
}

void ScanWorkerWatch::Check()
{
    // Asked again at every check: a scan that starts after the cancel was
    // asked is cancelled too.
    if (cancelAsked_ && cancelAsked_()) CancelTwainScans();
    if (HungTwainScans() > 0) {
        // Stopped before the callback, so no later tick can report the same hang again.
        Stop();
        if (giveUp_) giveUp_();
    }
}

void EndAfterGivenUpScan(const std::filesystem::path& leftover)
{
    if (!leftover.empty()) {
        std::error_code ignored;
        std::filesystem::remove(leftover, ignored);
    }
    // _Exit runs no destructors and need not flush, hence the explicit flush.
    std::fflush(nullptr);
    std::_Exit(0);
}
