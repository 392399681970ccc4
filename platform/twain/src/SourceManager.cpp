// The source manager: DSM_Entry over the SANE devices and the built-in
// sample page source. Every DSM_Entry call comes from the application's own
// thread; DSM_CancelScans and DSM_HungScans may come from any.

#include "ProductName.h"
#include "SamplePageDevice.h"
#include "SaneDevice.h"
#include "ScanWatch.h"
#include "Source.h"
#include "twain/BuiltInSource.h"
#include "twain/Twain.h"

#include "platform/Folders.h"

#include <sane/sane.h>

#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace twain_dsm {

namespace {

struct DeviceEntry {
    std::string productName;
    std::string manufacturer;
    std::string family;
    std::string saneName; // empty for the built-in source
};

// What SANE says of one device, kept past its next listing.
struct SaneListing {
    std::string name, vendor, model, type;
};

struct Application {
    QObject* parent = nullptr;
    std::size_t cursor = 0;
    TW_UINT16 conditionCode = TWCC_SUCCESS;
    std::map<TW_UINT32, std::unique_ptr<Source>> sources;
};

class Manager {
public:
    TW_UINT16 Entry(TW_IDENTITY* origin, TW_IDENTITY* destination, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                    TW_MEMREF data);

private:
    TW_UINT16 OpenManager(TW_IDENTITY& origin, TW_MEMREF data);
    TW_UINT16 CloseManager(TW_IDENTITY& origin);
    using Lock = std::unique_lock<std::mutex>;
    TW_UINT16 Identity(Lock& lock, Application& app, TW_IDENTITY& origin, TW_UINT16 msg, TW_IDENTITY& identity);
    TW_UINT16 OpenSource(Lock& lock, Application& app, TW_IDENTITY& origin, TW_IDENTITY& identity);
    void ListBuiltInSource();
    void ListSaneDevices(Lock& lock);
    std::vector<SaneListing> AskSane();
    void FillIdentity(std::size_t index, TW_IDENTITY& identity) const;
    std::unique_ptr<ImageDevice> MakeDevice(const DeviceEntry& device);

    std::mutex mutex_;
    std::vector<DeviceEntry> devices_;
    std::map<TW_UINT32, Application> applications_;
    std::map<std::string, std::weak_ptr<SaneHandle>> handles_;
    TW_UINT32 nextApplication_ = 0;
    bool saneReady_ = false;
    // Whether this manager session has asked SANE for its devices yet, and
    // whether that listing is still under way (without the lock).
    bool saneListed_ = false;
    bool saneListing_ = false;
    std::condition_variable saneListingDone_;
    // Counts manager sessions, so that a listing never fills a later one.
    std::uint64_t session_ = 0;
};

Manager& TheManager()
{
    // Never destroyed: a listing on a worker may still run inside SANE while
    // the program exits.
    static Manager& manager = *new Manager;
    return manager;
}

void CopyText(char (&target)[34], const std::string& text)
{
    std::memset(target, 0, sizeof target);
    std::strncpy(target, text.c_str(), sizeof target - 1);
}

std::filesystem::path SamplePagePath()
{
    if (const char* page = std::getenv("COPIVA_SAMPLE_PAGE"); page && *page) return page;
    return platform::ProgramDirectory() / "samplepage.ppm";
}

void Manager::ListBuiltInSource()
{
    devices_.clear();
    devices_.push_back({ twain_builtin::kSourceName, twain_builtin::kManufacturer, twain_builtin::kFamily, {} });
    saneListed_ = false;
    ++session_;
}

// SANE is asked only when a caller looks past the built-in source, so that a
// session with the sample page never waits for SANE's backends (network
// ones can take seconds to start and to list). The lock is let go meanwhile:
// callers of the built-in source go on, and no SANE device can be open
// before its session's list exists.
void Manager::ListSaneDevices(Lock& lock)
{
    saneListingDone_.wait(lock, [this] { return !saneListing_; });
    if (saneListed_) return;
    saneListed_ = saneListing_ = true;
    const std::uint64_t session = session_;
    lock.unlock();
    std::vector<SaneListing> found;
    try {
        found = AskSane();
    } catch (...) {
        found.clear();
    }
    lock.lock();
    saneListing_ = false;
    saneListingDone_.notify_all();
    if (session != session_) return;
    std::vector<std::string> taken;
    for (const DeviceEntry& known : devices_) taken.push_back(known.productName);
    for (const SaneListing& d : found) {
        if (devices_.size() >= 64) break;
        DeviceEntry entry;
        entry.productName = MakeProductName(d.vendor.empty() ? d.model : d.vendor + " " + d.model, taken);
        entry.manufacturer = MakeProductName(d.vendor, {});
        entry.family = MakeProductName(d.type, {});
        entry.saneName = d.name;
        taken.push_back(entry.productName);
        devices_.push_back(std::move(entry));
    }
}

// Runs with one caller at a time (saneListing_), without the lock.
std::vector<SaneListing> Manager::AskSane()
{
    if (!saneReady_) {
        // SANE's own configuration: the system's, where the user's USB and
        // network scanners are set up, unless SANE_CONFIG_DIR names another.
        // It is started once per process and kept: it reads its
        // configuration only once anyway, and its backends keep state that
        // unloading them would lose.
        SANE_Int version = 0;
        saneReady_ = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
    }
    std::vector<SaneListing> found;
    const SANE_Device** list = nullptr;
    if (!saneReady_ || sane_get_devices(&list, SANE_TRUE) != SANE_STATUS_GOOD || !list) return found;
    for (std::size_t i = 0; list[i] && found.size() < 64; ++i) {
        const SANE_Device* d = list[i];
        if (!d->name || !*d->name) continue;
        found.push_back(
            { d->name, d->vendor ? d->vendor : "", d->model ? d->model : d->name, d->type ? d->type : "scanner" });
    }
    return found;
}

void Manager::FillIdentity(std::size_t index, TW_IDENTITY& identity) const
{
    const DeviceEntry& device = devices_[index];
    identity = {};
    identity.Id = static_cast<TW_UINT32>(index + 1);
    identity.Version.MajorNum = 1;
    identity.Version.MinorNum = 0;
    identity.Version.Language = TWLG_USA;
    identity.Version.Country = TWCY_USA;
    CopyText(identity.Version.Info,
             device.saneName.empty() ? std::string("sample page") : MakeProductName(device.saneName, {}));
    identity.ProtocolMajor = 1;
    identity.ProtocolMinor = 5;
    identity.SupportedGroups = DG_CONTROL | DG_IMAGE;
    CopyText(identity.Manufacturer, device.manufacturer);
    CopyText(identity.ProductFamily, device.family);
    CopyText(identity.ProductName, device.productName);
}

std::unique_ptr<ImageDevice> Manager::MakeDevice(const DeviceEntry& device)
{
    if (device.saneName.empty()) return std::make_unique<SamplePageDevice>(SamplePagePath());
    // One SANE handle serves every source opened on the device.
    std::shared_ptr<SaneHandle> handle = handles_[device.saneName].lock();
    // A device whose backend never came back from a cancelled scan is not
    // used again.
    if (handle && ScanWatch::IsHung(handle->Get())) return nullptr;
    if (!handle) {
        handle = SaneHandle::Open(device.saneName);
        if (!handle) return nullptr;
        handles_[device.saneName] = handle;
    }
    return std::make_unique<SaneDevice>(handle);
}

TW_UINT16 Manager::OpenManager(TW_IDENTITY& origin, TW_MEMREF data)
{
    if (origin.Id != 0 && applications_.count(origin.Id)) return TWRC_FAILURE;
    if (applications_.empty()) ListBuiltInSource();
    origin.Id = ++nextApplication_;
    Application& app = applications_[origin.Id];
    app.parent = data ? static_cast<QObject*>(*static_cast<TW_HANDLE*>(data)) : nullptr;
    return TWRC_SUCCESS;
}

TW_UINT16 Manager::CloseManager(TW_IDENTITY& origin)
{
    const auto found = applications_.find(origin.Id);
    if (found == applications_.end()) return TWRC_FAILURE;
    if (!found->second.sources.empty()) {
        found->second.conditionCode = TWCC_SEQERROR;
        return TWRC_FAILURE;
    }
    applications_.erase(found);
    origin.Id = 0;
    if (applications_.empty()) {
        devices_.clear();
        handles_.clear();
        saneListed_ = false;
    }
    return TWRC_SUCCESS;
}

TW_UINT16 Manager::OpenSource(Lock& lock, Application& app, TW_IDENTITY& origin, TW_IDENTITY& identity)
{
    const std::string wanted(identity.ProductName, strnlen(identity.ProductName, sizeof identity.ProductName));
    const bool builtIn = identity.Id == twain_builtin::kSourceId
        || (identity.Id == 0 && (wanted.empty() || wanted == twain_builtin::kSourceName));
    if (!builtIn) ListSaneDevices(lock);
    std::size_t index = devices_.size();
    if (identity.Id != 0) {
        if (identity.Id <= devices_.size()) index = identity.Id - 1;
    } else if (identity.ProductName[0] == '\0') {
        index = 0;
    } else {
        for (std::size_t i = 0; i < devices_.size(); ++i)
            if (devices_[i].productName == wanted) index = i;
    }
    if (index >= devices_.size()) {
        app.conditionCode = TWCC_NODS;
        return TWRC_FAILURE;
    }
    const auto id = static_cast<TW_UINT32>(index + 1);
    if (app.sources.count(id)) {
        app.conditionCode = TWCC_SEQERROR;
        return TWRC_FAILURE;
    }
    auto device = MakeDevice(devices_[index]);
    if (!device) {
        app.conditionCode = TWCC_OPERATIONERROR;
        return TWRC_FAILURE;
    }
    app.sources[id] = std::make_unique<Source>(origin.Id, id, std::move(device), app.parent);
    FillIdentity(index, identity);
    return TWRC_SUCCESS;
}

TW_UINT16 Manager::Identity(Lock& lock, Application& app, TW_IDENTITY& origin, TW_UINT16 msg, TW_IDENTITY& identity)
{
    switch (msg) {
    case MSG_GETDEFAULT:
        FillIdentity(0, identity);
        return TWRC_SUCCESS;
    case MSG_GETFIRST:
        app.cursor = 0;
        FillIdentity(0, identity);
        return TWRC_SUCCESS;
    case MSG_GETNEXT:
        ListSaneDevices(lock);
        if (app.cursor + 1 >= devices_.size()) return TWRC_ENDOFLIST;
        FillIdentity(++app.cursor, identity);
        return TWRC_SUCCESS;
    case MSG_OPENDS:
        return OpenSource(lock, app, origin, identity);
    case MSG_CLOSEDS:
        if (app.sources.erase(identity.Id) == 0) {
            app.conditionCode = TWCC_NODS;
            return TWRC_FAILURE;
        }
        return TWRC_SUCCESS;
    default:
        app.conditionCode = TWCC_BADCAP;
        return TWRC_FAILURE;
    }
}

TW_UINT16 Manager::Entry(TW_IDENTITY* origin, TW_IDENTITY* destination, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                         TW_MEMREF data)
{
    Lock lock(mutex_);
    if (!origin) return TWRC_FAILURE;
    if (dg == DG_CONTROL && dat == DAT_PARENT && !destination) {
        if (msg == MSG_OPENDSM) return OpenManager(*origin, data);
        if (msg == MSG_CLOSEDSM) return CloseManager(*origin);
    }
    const auto found = applications_.find(origin->Id);
    if (found == applications_.end()) return TWRC_FAILURE;
    Application& app = found->second;
    if (!destination) {
        if (dg == DG_CONTROL && dat == DAT_IDENTITY && data)
            return Identity(lock, app, *origin, msg, *static_cast<TW_IDENTITY*>(data));
        if (dg == DG_CONTROL && dat == DAT_STATUS && msg == MSG_GET && data) {
            auto& status = *static_cast<TW_STATUS*>(data);
            status = {};
            status.ConditionCode = std::exchange(app.conditionCode, TWCC_SUCCESS);
            return TWRC_SUCCESS;
        }
        app.conditionCode = TWCC_BADCAP;
        return TWRC_FAILURE;
    }
    const auto source = app.sources.find(destination->Id);
    if (source == app.sources.end()) {
        app.conditionCode = TWCC_BADDEST;
        return TWRC_FAILURE;
    }
    if (dg == DG_CONTROL && dat == DAT_STATUS && msg == MSG_GET && data) {
        auto& status = *static_cast<TW_STATUS*>(data);
        status = {};
        status.ConditionCode = source->second->TakeConditionCode();
        return TWRC_SUCCESS;
    }
    // A source waits on its scanner without the lock, so that other
    // applications and threads go on meanwhile; only its own application,
    // on its own thread, uses or closes it.
    Source& target = *source->second;
    lock.unlock();
    return target.Entry(dg, dat, msg, data);
}

}

}

// Cancels every scan of the process, from any thread: sane_cancel for a
// scanner that is waited on, a cancel at the next read otherwise.
extern "C" __attribute__((visibility("default"))) void DSM_CancelScans(void) { twain_dsm::ScanWatch::CancelAll(); }

// Scans whose backend has not come back from their cancel: the threads
// that wait in them are to be given up.
extern "C" __attribute__((visibility("default"))) int DSM_HungScans(void)
{
    return static_cast<int>(twain_dsm::ScanWatch::HungScans());
}

extern "C" __attribute__((visibility("default"))) TW_UINT16
DSM_Entry(TW_IDENTITY* origin, TW_IDENTITY* destination, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
{
    try {
        return twain_dsm::TheManager().Entry(origin, destination, dg, dat, msg, data);
    } catch (...) {
        return TWRC_FAILURE;
    }
}
