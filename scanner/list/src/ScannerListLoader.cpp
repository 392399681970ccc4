#include "scanner/ScannerListLoader.h"

#include "twain/BuiltInSource.h"

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <condition_variable>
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

// The workers this loader started that have not ended yet.
struct ScannerListLoader::Workers {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
};

// One listing: the worker hands its result to `receiver` while the loader
// still wants it; `delivered` makes the callback run once.
struct ScannerListLoader::Pending {
    std::mutex mutex;
    QObject* receiver = nullptr;
    bool delivered = false;
    ScannerListLoader::Listed listed;

    void Deliver(const std::vector<DetectedScanner>& list)
    {
        if (std::exchange(delivered, true)) return;
        if (listed) listed(list);
    }
};

ScannerListLoader::ScannerListLoader(ScannerListServices services, std::chrono::milliseconds bound, Listing listing)
    : services_(std::move(services)), bound_(bound), listing_(std::move(listing)),
      receiver_(std::make_unique<QObject>()), known_(std::make_shared<KnownList>()),
      workers_(std::make_shared<Workers>())
{
    if (!listing_) {
        listing_ = [services = services_] {
            ScannerDetector detector(services);
            return detector.BuildScannerList();
        };
    }
}

ScannerListLoader::~ScannerListLoader()
{
    Abandon();
    // A worker still listing would go on into the program's exit and meet
    // destroyed statics: it gets a while to end; one hanging in a backend is
    // left behind.
    std::unique_lock lock(workers_->mutex);
    workers_->ended.wait_for(lock, kWorkerEndWait, [this] { return workers_->running == 0; });
}

void ScannerListLoader::Abandon()
{
    if (!pending_) return;
    std::lock_guard lock(pending_->mutex);
    pending_->receiver = nullptr;
    pending_.reset();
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
        std::lock_guard lock(workers_->mutex);
        ++workers_->running;
    }
    std::thread([pending, known = known_, workers = workers_, listing = listing_, first] {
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
        std::lock_guard lock(workers->mutex);
        --workers->running;
        workers->ended.notify_all();
    }).detach();
    return first;
}

}
