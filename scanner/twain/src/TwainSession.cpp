/*
 * Drives a TWAIN source through its states, from loading the manager to the enabled source, and
 * back down again in Close. Each step moves state_ up only after the manager answered success, so
 * Close can tell which steps need undoing. Calls to the manager pass through Call, which refuses
 * them when the session is closed or the thread is not its own. What the source announces lands in
 * sourceMessage_, through the event filter or by asking directly, and the waiting code takes it
 * from there. Apart from sessions, a process-wide pair of functions lets other threads cancel
 * scans and count hung ones.
 */
#include "scanner/TwainSession.h"

#include "scanner/ScannerExceptions.h"

#include "platform/Folders.h"
#include "platform/Library.h"
#include "platform/WindowsPath.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

inline namespace COPIVA_PIXEL_NS {

namespace {

// Built at the first use and shared by all sessions; while it is empty, LoadSourceManager takes
// the library of the Windows folder.
SourceManagerLoader& Loader()
{
    static SourceManagerLoader loader;
    return loader;
}

// The calls of the Windows folder's manager that any thread may make; the
// library stays loaded for good once they were found, since a thread given
// up on may still be inside it.
struct ScanControl {
    std::mutex mutex;
    std::shared_ptr<platform::Library> library;
    void (*cancel)() = nullptr;
    int (*hung)() = nullptr;
};

ScanControl& TheScanControl()
{
    // Allocated and never deleted, so that the mutex and the library outlast the static objects: a
    // thread may still be inside the library when the program ends.
    static ScanControl& control = *new ScanControl;
    return control;
}

void RememberScanControl(const std::shared_ptr<platform::Library>& library)
{
    ScanControl& control = TheScanControl();
    const std::lock_guard lock(control.mutex);
    // The first library that offers both functions is kept; later sessions leave it as it is.
    if (control.library) return;
    auto* cancel = library->Entry<void()>("DSM_CancelScans");
    auto* hung = library->Entry<int()>("DSM_HungScans");
    if (!cancel || !hung) return;
    control.library = library;
    control.cancel = cancel;
    control.hung = hung;
}

SourceManagerModule LoadFromWindowsFolder()
{
    SourceManagerModule module;
    const std::filesystem::path path = platform::ResolvePath(platform::WindowsDirectory(), "TWAIN_32.DLL");
    // With the error code a path that cannot be read counts as no file instead of throwing.
    std::error_code error;
    module.fileFound = std::filesystem::is_regular_file(path, error);
    if (!module.fileFound) return module;
    std::shared_ptr<platform::Library> library = platform::Library::Load(platform::WindowsDirectory(), "TWAIN_32.DLL");
    // fileFound without loaded tells the caller that the file is there but could not be loaded.
    if (!library) return module;
    module.loaded = true;
    // The library is handed over only together with its entry point; otherwise the last reference
    // ends with this function.
    if (auto* entry = library->Entry<std::remove_pointer_t<DSMENTRYPROC>>("DSM_Entry")) {
        module.entry = entry;
        module.library = library;
        RememberScanControl(library);
    }
    return module;
}

// Keeps at most 33 characters and leaves the last byte zero: of a text of 40 characters the first
// 33 remain.
void CopyText(char (&target)[34], const char* text)
{
    std::memset(target, 0, sizeof target);
    std::strncpy(target, text, sizeof target - 1);
}

}

// Hands the parent object's events to the source while it is enabled.
class TwainSession::EventFilter : public QObject {
public:
    explicit EventFilter(TwainSession& session) : session_(session) { }

    // Returning true keeps the event from the parent object, so only events the source claims as
    // its own are held back.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (!session_.ForwardsEvents()) return false;
        TW_EVENT twainEvent {};
        twainEvent.pEvent = event;
        twainEvent.TWMessage = MSG_NULL;
        const TW_UINT16 rc = session_.CallSource(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &twainEvent);
        if (rc == TWRC_DSEVENT) {
            // An event of the source that carries no message must not erase one that still waits
            // to be taken.
            if (twainEvent.TWMessage != MSG_NULL) session_.sourceMessage_ = twainEvent.TWMessage;
            return true;
        }
        // The failure is only noted here, since an event filter has no caller to tell;
        // WaitForSourceMessage ends on it.
        if (rc == TWRC_FAILURE) session_.eventFailed_ = true;
        return false;
    }

private:
    TwainSession& session_;
};

// May be called from any thread; does nothing until a library with both functions was loaded. The
// lock is held during the call.
void CancelTwainScans()
{
    ScanControl& control = TheScanControl();
    const std::lock_guard lock(control.mutex);
    if (control.cancel) control.cancel();
}

int HungTwainScans()
{
    ScanControl& control = TheScanControl();
    const std::lock_guard lock(control.mutex);
    return control.hung ? control.hung() : 0;
}

// Takes effect at the next LoadSourceManager; an empty loader brings back the Windows folder's
// library.
void TwainSession::SetSourceManagerLoader(SourceManagerLoader loader) { Loader() = std::move(loader); }

TwainSession::TwainSession()
{
    // The manager assigns the identity's number when it is opened, which is why application_ is
    // passed as a changeable origin in every call.
    application_.Id = 0;
    application_.Version.MajorNum = 1;
    application_.Version.MinorNum = 0;
    application_.Version.Language = TWLG_USA;
    application_.Version.Country = TWCY_USA;
    CopyText(application_.Version.Info, "KALDO Copiva 1.0");
    application_.ProtocolMajor = 1;
    application_.ProtocolMinor = 5;
    application_.SupportedGroups = DG_CONTROL | DG_IMAGE;
    CopyText(application_.Manufacturer, "KALDO");
    CopyText(application_.ProductFamily, "Copiva");
    CopyText(application_.ProductName, "KALDO Copiva");
    userInterface_.ShowUI = 0;
    userInterface_.ModalUI = 1;
    userInterface_.hParent = nullptr;
}

TwainSession::~TwainSession() { TwainSession::Close(); }

// A null destination addresses the manager itself, any other the source. A refused call looks to
// the caller like a failure of the source.
TW_UINT16 TwainSession::Call(TW_IDENTITY* origin, TW_IDENTITY* destination, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                             TW_MEMREF data)
{
    if (closed_ || !entry_ || std::this_thread::get_id() != thread_) return TWRC_FAILURE;
    return entry_(origin, destination, dg, dat, msg, data);
}

TW_UINT16 TwainSession::CallManager(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
{
    return Call(&application_, nullptr, dg, dat, msg, data);
}

TW_UINT16 TwainSession::CallSource(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
{
    return Call(&application_, &source_, dg, dat, msg, data);
}

void TwainSession::SetParentWindow(QObject* parent) { givenParent_ = parent; }

void TwainSession::SetWantedSource(std::string_view productName)
{
    // An empty name makes SelectSource ask for the default source.
    wantedSource_ = std::string(productName.substr(0, 255));
}

void TwainSession::LoadSourceManager()
{
    // Reopens a session that was closed, and must come before any failure below: Close returns at
    // once while closed_ is set.
    closed_ = false;
    state_ = SourceState::None;
    SourceManagerModule module = Loader() ? Loader()() : LoadFromWindowsFolder();
    if (!module.fileFound || (module.loaded && !module.entry)) {
        Close();
        throw ScannerException("Cannot open twain.dll");
    }
    // A library that exists but does not load leaves the entry empty: every
    // call then answers failure and opening the manager fails.
    library_ = std::move(module.library);
    entry_ = std::move(module.entry);
}

void TwainSession::OpenSourceManager()
{
    if (givenParent_) {
        parent_ = givenParent_;
    } else {
        // Made once and kept, so that a session opened again uses the same object.
        if (!hiddenWindow_) {
            hiddenWindow_ = std::make_unique<QObject>();
            hiddenWindow_->setObjectName(QStringLiteral("TwainWindow"));
        }
        parent_ = hiddenWindow_.get();
    }
    if (!filter_) filter_ = std::make_unique<EventFilter>(*this);
    parent_->installEventFilter(filter_.get());
    parentHandle_ = parent_.data();
    // On failure state_ is still None, so Close takes the filter off but does not close a manager
    // that never opened.
    if (CallManager(DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parentHandle_) != TWRC_SUCCESS) {
        Close();
        throw ScannerException("can not open the twain source manager");
    }
    state_ = SourceState::ManagerOpen;
}

void TwainSession::SelectSource()
{
    source_ = {};
    TW_UINT16 rc;
    if (wantedSource_.empty()) {
        rc = CallManager(DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &source_);
    } else {
        rc = CallManager(DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &source_);
        // The name must match exactly. strnlen stops at the end of the field when no terminator is
        // in it. A name that is not listed ends the loop with the manager's end-of-list code,
        // which is reported below as a failure.
        while (rc == TWRC_SUCCESS
               && std::string(source_.ProductName, strnlen(source_.ProductName, sizeof source_.ProductName))
                   != wantedSource_) {
            source_ = {};
            rc = CallManager(DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &source_);
        }
    }
    if (rc != TWRC_SUCCESS) {
        Close();
        throw ScannerException("can not select the scanner");
    }
}

void TwainSession::OpenSource()
{
    if (CallManager(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source_) != TWRC_SUCCESS) {
        TW_STATUS status {};
        CallManager(DG_CONTROL, DAT_STATUS, MSG_GET, &status);
        Close();
        throw ScannerException("can not open the twain data source");
    }
    state_ = SourceState::SourceOpen;
}

bool TwainSession::EnableSource(bool showUI)
{
    userInterface_.ShowUI = showUI ? 1 : 0;
    userInterface_.ModalUI = showUI ? 1 : 0;
    userInterface_.hParent = parentHandle_;
    // Cleared before the call, not after: the source may announce something while it is being
    // enabled, and that must not be lost.
    sourceMessage_ = MSG_NULL;
    eventFailed_ = false;
    if (CallSource(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &userInterface_) != TWRC_SUCCESS) return false;
    state_ = SourceState::Enabled;
    return true;
}

// Ask right after the failed call, before another one replaces the status. The condition code
// comes first, because the request for the words hands it back to the source. Without words the
// code alone is answered.
TwainSession::SourceStatus TwainSession::TakeSourceStatus()
{
    SourceStatus taken;
    TW_STATUS status {};
    if (CallSource(DG_CONTROL, DAT_STATUS, MSG_GET, &status) != TWRC_SUCCESS) return taken;
    taken.conditionCode = status.ConditionCode;
    TW_STATUSUTF8 text {};
    text.Status = status;
    if (CallSource(DG_CONTROL, DAT_STATUSUTF8, MSG_GET, &text) == TWRC_SUCCESS && text.UTF8string) {
        // The text belongs to the caller and is released with free, also when the copy throws.
        const std::unique_ptr<char, decltype(&std::free)> owned(static_cast<char*>(text.UTF8string), &std::free);
        // No more than the source said it wrote, and no further than its terminator.
        const std::size_t size = std::min<std::size_t>(text.Size, 4096);
        taken.words.assign(owned.get(), strnlen(owned.get(), size));
    }
    return taken;
}

// Each message is handed out once; a second call answers MSG_NULL until the source sends another.
TW_UINT16 TwainSession::TakeSourceMessage() { return std::exchange(sourceMessage_, MSG_NULL); }

void TwainSession::PumpEvents()
{
    if (closed_) return;
    if (QCoreApplication::instance()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    // Without an event loop the source is asked directly.
    TW_EVENT event {};
    if (CallSource(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event) == TWRC_DSEVENT && event.TWMessage != MSG_NULL)
        sourceMessage_ = event.TWMessage;
}

// Answers MSG_NULL when the time runs out, an event fails or the session is closed while waiting.
TW_UINT16 TwainSession::WaitForSourceMessage()
{
    const QDeadlineTimer deadline(eventTimeout_);
    const bool loop = QCoreApplication::instance() != nullptr;
    QTimer wake;
    wake.setSingleShot(true);
    while (sourceMessage_ == MSG_NULL && !eventFailed_ && !closed_) {
        if (loop) {
            PumpEvents();
            // Checked again before the blocking wait, as the events just handled may have brought
            // the message.
            if (sourceMessage_ != MSG_NULL || eventFailed_ || deadline.hasExpired()) break;
            // The timer wakes the wait at the deadline at the latest.
            wake.start(std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 1)));
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        } else {
            PumpEvents();
            if (sourceMessage_ != MSG_NULL || deadline.hasExpired()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // A failure outweighs a message that came along with it.
    if (eventFailed_) return MSG_NULL;
    return TakeSourceMessage();
}

void TwainSession::EndTransfer()
{
    if (state_ != SourceState::TransferReady) return;
    TW_PENDINGXFERS pending {};
    CallSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
    // Count tells how many images the source still holds. With 2 left the reset discards both;
    // with 0 the source has already gone back to enabled.
    if (pending.Count != 0) {
        TW_PENDINGXFERS reset {};
        CallSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &reset);
    }
    state_ = SourceState::Enabled;
}

void TwainSession::EndTransferAndDisable()
{
    EndTransfer();
    if (state_ == SourceState::Enabled) {
        CallSource(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &userInterface_);
        // The answer is not looked at: the state steps down in any case, so that Close can go on.
        state_ = SourceState::SourceOpen;
    }
}

// From a running transfer the order is end of transfer, disable, close source, close manager. The
// entry is dropped before the library it points into, and closed_ is set last because Call refuses
// everything once it is. A second call does nothing.
void TwainSession::Close()
{
    if (closed_) return;
    EndTransferAndDisable();
    if (state_ == SourceState::SourceOpen) CallManager(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source_);
    if (state_ != SourceState::None) CallManager(DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parentHandle_);
    state_ = SourceState::None;
    if (parent_ && filter_) parent_->removeEventFilter(filter_.get());
    entry_ = nullptr;
    library_.reset();
    closed_ = true;
}

}
