#pragma once

#include "ImageDevice.h"
#include "twain/Twain.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

namespace twain_dsm {

// One data source opened by one application: its negotiated values, its
// state (4 open, 5 enabled, 6 transfer ready, 7 transferring) and the
// buffered memory transfer over its device.
class Source {
public:
    Source(std::uint32_t application, std::uint32_t id, std::unique_ptr<ImageDevice> device, QObject* parent);

    // One triplet sent to this source; sets the condition code.
    TW_UINT16 Entry(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);

    TW_UINT16 TakeConditionCode();

private:
    enum State { Open = 4, Enabled = 5, TransferReady = 6, Transferring = 7 };

    TW_UINT16 Fail(TW_UINT16 conditionCode);
    // A failure of the device: its condition code, and its words kept for
    // DAT_STATUSUTF8.
    TW_UINT16 DeviceFailed(DeviceStatus status, std::string reason);
    TW_UINT16 StatusText(TW_STATUSUTF8& status);
    TW_UINT16 Capability(TW_UINT16 msg, TW_CAPABILITY& capability);
    TW_UINT16 SetCapability(TW_CAPABILITY& capability);
    TW_UINT16 GetCapability(TW_CAPABILITY& capability, bool current);
    TW_UINT16 Enable(TW_USERINTERFACE& ui);
    TW_UINT16 Disable();
    TW_UINT16 ProcessEvent(TW_EVENT& event);
    TW_UINT16 ImageInfo(TW_IMAGEINFO& info);
    TW_UINT16 Layout(TW_UINT16 msg, TW_IMAGELAYOUT& layout);
    TW_UINT16 SetupMemory(TW_SETUPMEMXFER& setup);
    TW_UINT16 MemoryTransfer(TW_IMAGEMEMXFER& transfer);
    TW_UINT16 PendingTransfers(TW_UINT16 msg, TW_PENDINGXFERS& pending);
    void Notify(TW_UINT16 message);
    std::uint32_t BytesPerRow() const;

    std::uint32_t application_;
    std::uint32_t id_;
    std::unique_ptr<ImageDevice> device_;
    QPointer<QObject> parent_;
    bool hasParent_ = false;

    State state_ = Open;
    TW_UINT16 conditionCode_ = TWCC_SUCCESS;
    // The last failure of the device and its words.
    TW_UINT16 failureCode_ = TWCC_SUCCESS;
    std::string failureReason_;
    TW_UINT16 pendingMessage_ = MSG_NULL;

    TW_UINT16 pixelType_ = TWPT_RGB;
    TW_UINT16 bitDepth_ = 8;
    TW_UINT16 xferCount_ = 1;
    double xResolution_ = 300.0;
    double yResolution_ = 300.0;
    double scaling_ = 1.0;
    double gamma_ = 1.0;
    TW_FRAME frame_ {};
    bool frameSet_ = false;

    // lines -1: the image ends where the device's data ends.
    ImageParameters image_;
    int linesDelivered_ = 0;
    bool deviceEnded_ = false;
    // Bytes of a row begun in one device read and ended in the next.
    std::vector<std::uint8_t> carry_;
};

}
