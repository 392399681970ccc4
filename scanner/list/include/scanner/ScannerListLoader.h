#pragma once

#include "scanner/ScannerDetector.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QObject;

inline namespace COPIVA_PIXEL_NS {

// The scanner list without keeping a window waiting: listing SANE devices can
// take seconds (network backends time out), so the list is built on a worker
// thread and handed back on the thread that asked for it.
//
//   loader.Start(list => fill the scanner box) returns at once with the
//   built-in source (or the last full list this loader gathered); the
//   callback runs once, through the calling thread's event loop, with the full
//   list, or with that first answer when the bound passes first.
class ScannerListLoader {
public:
    using Listing = std::function<std::vector<DetectedScanner>()>;
    using Listed = std::function<void(const std::vector<DetectedScanner>&)>;

    static constexpr std::chrono::milliseconds kDefaultBound { 20000 };

    // A listing left empty is ScannerDetector::BuildScannerList over the
    // services; the services also describe the built-in source's entries.
    explicit ScannerListLoader(ScannerListServices services = ScannerListServices::Installed(),
                               std::chrono::milliseconds bound = kDefaultBound, Listing listing = {});
    // A list still being gathered is then never handed back. Never waits:
    // a listing that hangs in a backend runs on alone (see EndWithListings).
    ~ScannerListLoader();
    ScannerListLoader(const ScannerListLoader&) = delete;
    ScannerListLoader& operator=(const ScannerListLoader&) = delete;

    // Starts a listing; a listing started before it is no longer handed back.
    std::vector<DetectedScanner> Start(Listed listed);

    // The built-in source's own entry and those twainmap.dat gives it.
    static std::vector<DetectedScanner> BuiltInSourceEntries(const ScannerListServices& services);

    // True once no listing of any loader in the process runs, waiting up to
    // `wait` for that.
    static bool WaitForListings(std::chrono::milliseconds wait);

private:
    struct Pending;
    struct KnownList;
    void Abandon();

    ScannerListServices services_;
    std::chrono::milliseconds bound_;
    Listing listing_;
    std::unique_ptr<QObject> receiver_;
    std::shared_ptr<KnownList> known_;
    std::shared_ptr<Pending> pending_;
};

// The end of a program that listed scanners, after its window and settings
// are gone: answers `exitCode` when every listing has ended within `grace`.
// A listing still hanging in a backend would meet the program's destroyed
// statics if main returned, so the process then ends at once, with
// `exitCode`, its output flushed.
int EndWithListings(int exitCode, std::chrono::milliseconds grace = std::chrono::milliseconds(500));

}
