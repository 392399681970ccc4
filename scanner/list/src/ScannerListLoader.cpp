#include "scanner/ScannerListLoader.h"

#include "twain/BuiltInSource.h"

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

inline namespace COPIVA_PIXEL_NS {

// The last full list that a listing of this loader gathered.
struct ScannerListLoader::KnownList {
    std::mutex mutex;
    std::optional<std::vector<DetectedScanner>> list;
};

namespace {

// The listing workers of the whole process that have not ended yet.
struct RunningListings {
    std::mutex mutex;
    std::condition_variable ended;
    int count = 0;
};

RunningListings& Running()
{
    // Never destroyed: a worker hanging in a backend may still end after
    // the program's statics went.
    static auto* running = new RunningListings;
    return *running;
}

}

// One listing: the worker hands its result to `receiver` while the loader
// still wants it; `delivered` makes the callback run once, and never after
// the loader abandoned the listing.
struct ScannerListLoader::Pending {
    std::mutex mutex;
    QObject* receiver = nullptr;
    bool delivered = false;
    ScannerListLoader::Listed listed;

    // On the loader's thread.
    void Deliver(const std::vector<DetectedScanner>& list)
    {
        ScannerListLoader::Listed callback;
        {
            std::lock_guard lock(mutex);
            if (!receiver || std::exchange(delivered, true)) return;
            callback = listed;
        }
        if (callback) callback(list);
    }
};

ScannerListLoader::ScannerListLoader(ScannerListServices services, std::chrono::milliseconds bound, Listing listing)
    : services_(std::move(services)), bound_(bound), listing_(std::move(listing)),
      receiver_(std::make_unique<QObject>()), known_(std::make_shared<KnownList>())
{
    if (!listing_) {
        listing_ = [services = services_] {
            ScannerDetector detector(services);
            return detector.BuildScannerList();
        };
    }
}

ScannerListLoader::~ScannerListLoader() { Abandon(); }

void ScannerListLoader::Abandon()
{
    // Taken out first: the reference dropped here may be the last one, and
    // the listing's mutex must outlive its lock.
    const std::shared_ptr<Pending> pending = std::move(pending_);
    if (!pending) return;
    Listed callback;
    {
        std::lock_guard lock(pending->mutex);
        pending->receiver = nullptr;
        callback = std::move(pending->listed);
    }
}

bool ScannerListLoader::WaitForListings(std::chrono::milliseconds wait)
{
    RunningListings& running = Running();
    std::unique_lock lock(running.mutex);
    return running.ended.wait_for(lock, wait, [&] { return running.count == 0; });
}

int EndWithListings(int exitCode, std::chrono::milliseconds grace)
{
    if (ScannerListLoader::WaitForListings(grace)) return exitCode;
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

std::vector<DetectedScanner> ScannerListLoader::BuiltInSourceEntries(const ScannerListServices& services)
{
    DetectedScanner source;
#if COPIVA_PIXELS_ARE_RGB
    source.kind = DetectedScanner::TwainKind;
#endif
    source.displayName = twain_builtin::kSourceName;
    source.scannerFile = ProductNameAsFileName(source.displayName);
    source.twainProductName = source.displayName;
    source.id = -static_cast<std::int32_t>(twain_builtin::kSourceId);
    std::vector<DetectedScanner> entries { source };
    std::vector<TwainMapEntry> map;
    LoadTwainMap(map);
    try {
        AddTwainSource(services, entries, source, map);
    } catch (...) {
        // An unreadable description only means fewer entries.
    }
    return entries;
}

std::vector<DetectedScanner> ScannerListLoader::Start(Listed listed)
{
    Abandon();
    std::vector<DetectedScanner> first;
    {
        std::lock_guard lock(known_->mutex);
        if (known_->list) first = *known_->list;
    }
    if (first.empty()) first = BuiltInSourceEntries(services_);

    auto pending = std::make_shared<Pending>();
    pending->receiver = receiver_.get();
    pending->listed = std::move(listed);
    pending_ = pending;

    // Past the bound the first answer stands; a late full list is still kept
    // as the one known for the next start.
    QTimer::singleShot(bound_, receiver_.get(), [pending, first] { pending->Deliver(first); });

    // The worker may outlive the loader and even hang in a backend: it holds
    // only the shared state and never waits for the window.
    {
        std::lock_guard lock(Running().mutex);
        ++Running().count;
    }
    std::thread([pending, known = known_, listing = listing_, first]() mutable {
        std::vector<DetectedScanner> list = first;
        try {
            list = listing();
            std::lock_guard lock(known->mutex);
            known->list = list;
        } catch (...) {
            // Nothing more is known than the first answer.
        }
        {
            std::lock_guard lock(pending->mutex);
            if (pending->receiver)
                QMetaObject::invokeMethod(
                    pending->receiver, [pending, list] { pending->Deliver(list); }, Qt::QueuedConnection);
        }
        // What the worker holds goes before it counts as ended.
        pending.reset();
        known.reset();
        listing = nullptr;
        RunningListings& running = Running();
        std::lock_guard lock(running.mutex);
        --running.count;
        running.ended.notify_all();
    }).detach();
    return first;
}

}
