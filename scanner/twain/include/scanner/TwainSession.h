#pragma once

#include "imaging/PixelOrder.h"
#include "twain/Twain.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

inline namespace COPIVA_PIXEL_NS {

// The call through which a session reaches the source manager.
using DsmEntry = std::function<TW_UINT16(TW_IDENTITY* origin, TW_IDENTITY* destination, TW_UINT32 dg, TW_UINT16 dat,
                                         TW_UINT16 msg, TW_MEMREF data)>;

// A loaded source manager: whether its file was found, what keeps it loaded
// and its entry (empty when the library did not load or lacks DSM_Entry).
struct SourceManagerModule {
    bool fileFound = false;
    bool loaded = false;
    std::shared_ptr<void> library;
    DsmEntry entry;
};
using SourceManagerLoader = std::function<SourceManagerModule()>;

// Every scan of the process through the source manager of the Windows
// folder, from any thread (the copy's Cancel, the program's end): each is
// cancelled and its read answers at once. Nothing when no session has loaded
// that manager, or when it offers no such call.
void CancelTwainScans();
// How many of those scans wait in a scanner that ignored its cancel: the
// threads that run them are to be given up.
int HungTwainScans();

// One session with the TWAIN source manager and, once selected and opened,
// one source. Used only on the thread that made it: source events come
// through that thread's Qt event loop (a worker that opens one has made its
// event dispatcher first, with a QEventLoop object), and a parent object
// given to it lives on that thread. Close undoes exactly the steps that
// were done, in reverse order.
class TwainSession {
public:
    TwainSession();
    TwainSession(const TwainSession&) = delete;
    TwainSession& operator=(const TwainSession&) = delete;
    virtual ~TwainSession();

    // DSM_Entry with the same arguments; TWRC_FAILURE once the session is
    // closed, and on any thread but the one that made the session.
    TW_UINT16 Call(TW_IDENTITY* origin, TW_IDENTITY* destination, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                   TW_MEMREF data);
    TW_UINT16 CallManager(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
    TW_UINT16 CallSource(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);

    void SetParentWindow(QObject* parent);
    void SetWantedSource(std::string_view productName);
    void LoadSourceManager();
    void OpenSourceManager();
    void SelectSource();
    void OpenSource();
    virtual void Close();

    bool IsClosed() const { return closed_; }
    TW_IDENTITY& ApplicationIdentity() { return application_; }
    TW_IDENTITY& SourceIdentity() { return source_; }

    // The longest wait for a source event.
    void SetEventTimeout(std::chrono::milliseconds timeout) { eventTimeout_ = timeout; }

    // Replaces how the source manager is found and loaded; empty = the
    // library "TWAIN_32.DLL" in the Windows folder.
    static void SetSourceManagerLoader(SourceManagerLoader loader);

protected:
    // What has been done with the source, so that Close undoes exactly that.
    enum class SourceState { None, ManagerOpen, SourceOpen, Enabled, TransferReady };
    SourceState State() const { return state_; }

    // MSG_ENABLEDS; true when the source took it.
    bool EnableSource(bool showUI);
    // After a request the source failed: its condition code (TWCC_BUMMER
    // when it cannot be had) and its own words for it (DAT_STATUSUTF8;
    // empty when it has none).
    struct SourceStatus {
        TW_UINT16 conditionCode = TWCC_BUMMER;
        std::string words;
    };
    SourceStatus TakeSourceStatus();
    // Waits, within the timeout, for the source's next event: MSG_XFERREADY,
    // MSG_CLOSEDSREQ, or MSG_NULL when none came or the source failed.
    TW_UINT16 WaitForSourceMessage();
    // Lets the thread's other objects have their events, without waiting.
    void PumpEvents();
    // The event that arrived while pumping, MSG_NULL when none.
    TW_UINT16 TakeSourceMessage();
    bool EventFailed() const { return eventFailed_; }
    void MarkTransferReady() { state_ = SourceState::TransferReady; }
    // MSG_ENDXFER (and MSG_RESET while transfers remain) when a transfer is
    // pending, then MSG_DISABLEDS when the source is enabled.
    void EndTransferAndDisable();
    void EndTransfer();

private:
    class EventFilter;
    friend class EventFilter;
    bool ForwardsEvents() const { return state_ >= SourceState::Enabled && !closed_; }

    std::shared_ptr<void> library_;
    DsmEntry entry_;
    TW_IDENTITY application_ {};
    TW_IDENTITY source_ {};
    TW_USERINTERFACE userInterface_ {};
    std::string wantedSource_;
    QPointer<QObject> givenParent_;
    std::unique_ptr<QObject> hiddenWindow_;
    QPointer<QObject> parent_;
    TW_HANDLE parentHandle_ = nullptr;
    std::unique_ptr<EventFilter> filter_;

    std::thread::id thread_ = std::this_thread::get_id();
    bool closed_ = false;
    SourceState state_ = SourceState::None;
    TW_UINT16 sourceMessage_ = MSG_NULL;
    bool eventFailed_ = false;
    std::chrono::milliseconds eventTimeout_ { 60000 };
};

}
