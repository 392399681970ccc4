/*
 * Answers an application's TWAIN operations for one image device, guarded by a state that moves
 * from Open to Enabled, TransferReady and Transferring. Entry routes each operation to its method;
 * capabilities and frame are set while Open and handed to the device when Enable starts the scan.
 * Enable leaves a pending message, and ProcessEvent must deliver MSG_XFERREADY before the image
 * can be described or transferred. MemoryTransfer is then repeated until TWRC_XFERDONE,
 * PendingTransfers returns to Enabled and Disable to Open. A failure leaves a condition code, and
 * one from the device also leaves words for StatusText.
 */
#include "Source.h"

#include "SourceEvent.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace twain_dsm {

namespace {

// Largest buffer a source asks for; a row always fits.
constexpr std::uint32_t kPreferredBuffer = 64 * 1024;
// SetupMemory raises this to one row if a row is longer, though the longest row Enable admits,
// 120000 pixels of 3 bytes, is 360000 bytes and fits.
constexpr std::uint32_t kMaximumBuffer = 1024 * 1024;
// Pixels on one side of an image: 100 inches at 1200 dpi.
constexpr int kLargestSide = 120000;

// The memory is zeroed, so fields a caller does not fill read as 0. A larger size than the struct
// leaves room for a variable tail. Nothing here frees a container: it leaves through hContainer
// and belongs to the receiver.
template <typename Container> Container* NewContainer(std::size_t bytes = sizeof(Container))
{
    return static_cast<Container*>(std::calloc(1, bytes));
}

// Fails only when memory runs out, which is why GetCapability can turn its failure into
// TWCC_LOWMEMORY. The capability is left untouched in that case.
TW_UINT16 OneValue(TW_CAPABILITY& capability, TW_UINT16 itemType, TW_UINT32 item)
{
    auto* value = NewContainer<TW_ONEVALUE>();
    if (!value) return TWRC_FAILURE;
    value->ItemType = itemType;
    value->Item = item;
    capability.ConType = TWON_ONEVALUE;
    capability.hContainer = value;
    return TWRC_SUCCESS;
}

TW_UINT32 Fix32Item(double value) { return Fix32Bits(ToFix32(value)); }

// The value of a one-value container sent by the application.
std::optional<double> SentValue(const TW_CAPABILITY& capability)
{
    if (capability.ConType != TWON_ONEVALUE || !capability.hContainer) return std::nullopt;
    const auto* value = static_cast<const TW_ONEVALUE*>(capability.hContainer);
    switch (value->ItemType) {
    case TWTY_FIX32:
        return FromFix32(Fix32FromBits(value->Item));
    case TWTY_INT16:
        // The item travels in 32 bits, so the low half is cut out before the sign is restored:
        // 0xFFFF becomes -1 here, but 65535 in the unsigned case below.
        return static_cast<TW_INT16>(value->Item & 0xffff);
    case TWTY_UINT16:
    case TWTY_BOOL:
        return static_cast<TW_UINT16>(value->Item & 0xffff);
    default:
        return static_cast<double>(value->Item);
    }
}

}

Source::Source(std::uint32_t application, std::uint32_t id, std::unique_ptr<ImageDevice> device, QObject* parent)
    : application_(application), id_(id), device_(std::move(device)), parent_(parent), hasParent_(parent != nullptr)
{
}

// Reading the code clears it, so a second call without a new failure gives TWCC_SUCCESS.
TW_UINT16 Source::TakeConditionCode() { return std::exchange(conditionCode_, TWCC_SUCCESS); }

TW_UINT16 Source::Fail(TW_UINT16 conditionCode)
{
    conditionCode_ = conditionCode;
    return TWRC_FAILURE;
}

// The code and words are kept apart from conditionCode_, which the next Entry or TakeConditionCode
// resets, so that StatusText can still find them in a later call. They last until another device
// failure or the next Enable that gets past its state check.
TW_UINT16 Source::DeviceFailed(DeviceStatus status, std::string reason)
{
    switch (status) {
    case DeviceStatus::NoDocument:
        failureCode_ = TWCC_NOMEDIA;
        break;
    case DeviceStatus::Jammed:
        failureCode_ = TWCC_PAPERJAM;
        break;
    case DeviceStatus::CoverOpen:
        failureCode_ = TWCC_INTERLOCK;
        break;
    default:
        failureCode_ = TWCC_OPERATIONERROR;
        break;
    }
    failureReason_ = std::move(reason);
    return Fail(failureCode_);
}

TW_UINT16 Source::StatusText(TW_STATUSUTF8& status)
{
    status.Size = 0;
    status.UTF8string = nullptr;
    // Words only for the failure they were given with.
    if (status.Status.ConditionCode != failureCode_ || failureCode_ == TWCC_SUCCESS || failureReason_.empty())
        return TWRC_SUCCESS;
    // The text is a malloc copy that passes to the caller. Size counts the terminating zero, so a
    // reason of 3 bytes gives 4.
    auto* text = static_cast<char*>(std::malloc(failureReason_.size() + 1));
    if (!text) return Fail(TWCC_LOWMEMORY);
    std::memcpy(text, failureReason_.c_str(), failureReason_.size() + 1);
    status.Size = static_cast<TW_UINT32>(failureReason_.size() + 1);
    status.UTF8string = text;
    return TWRC_SUCCESS;
}

TW_UINT16 Source::Entry(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
{
    // Refused for every operation, even those that ignore data such as MSG_DISABLEDS, because the
    // casts below dereference the pointer without another check.
    if (!data) return Fail(TWCC_BADVALUE);
    conditionCode_ = TWCC_SUCCESS;
    if (dg == DG_CONTROL) {
        switch (dat) {
        case DAT_STATUSUTF8:
            if (msg == MSG_GET) return StatusText(*static_cast<TW_STATUSUTF8*>(data));
            break;
        case DAT_CAPABILITY:
            return Capability(msg, *static_cast<TW_CAPABILITY*>(data));
        case DAT_USERINTERFACE:
            if (msg == MSG_ENABLEDS) return Enable(*static_cast<TW_USERINTERFACE*>(data));
            if (msg == MSG_DISABLEDS) return Disable();
            break;
        case DAT_EVENT:
            if (msg == MSG_PROCESSEVENT) return ProcessEvent(*static_cast<TW_EVENT*>(data));
            break;
        case DAT_SETUPMEMXFER:
            if (msg == MSG_GET) return SetupMemory(*static_cast<TW_SETUPMEMXFER*>(data));
            break;
        case DAT_PENDINGXFERS:
            if (msg == MSG_ENDXFER || msg == MSG_RESET)
                return PendingTransfers(msg, *static_cast<TW_PENDINGXFERS*>(data));
            break;
        default:
            break;
        }
    } else if (dg == DG_IMAGE) {
        switch (dat) {
        case DAT_IMAGEINFO:
            if (msg == MSG_GET) return ImageInfo(*static_cast<TW_IMAGEINFO*>(data));
            break;
        case DAT_IMAGELAYOUT:
            if (msg == MSG_GET || msg == MSG_SET) return Layout(msg, *static_cast<TW_IMAGELAYOUT*>(data));
            break;
        case DAT_IMAGEMEMXFER:
            if (msg == MSG_GET) return MemoryTransfer(*static_cast<TW_IMAGEMEMXFER*>(data));
            break;
        default:
            break;
        }
    }
    // Reached by every group, data type or message that no branch above returned from.
    return Fail(TWCC_BADCAP);
}

TW_UINT16 Source::Capability(TW_UINT16 msg, TW_CAPABILITY& capability)
{
    if (msg == MSG_SET) {
        // Enable reads these settings once, when it starts the device, so a change after that
        // would not reach the running scan. Reading is allowed in any state.
        if (state_ != Open) return Fail(TWCC_SEQERROR);
        return SetCapability(capability);
    }
    if (msg == MSG_GET || msg == MSG_GETCURRENT) return GetCapability(capability, msg == MSG_GETCURRENT);
    return Fail(TWCC_BADCAP);
}

TW_UINT16 Source::SetCapability(TW_CAPABILITY& capability)
{
    const auto value = SentValue(capability);
    if (!value) return Fail(TWCC_BADVALUE);
    const double v = *value;
    switch (capability.Cap) {
    case CAP_XFERCOUNT:
        if (v != 1.0 && v != -1.0) return Fail(TWCC_BADVALUE);
        // The step through int matters for -1: converting a negative double straight to an
        // unsigned type is undefined, while int -1 becomes 0xFFFF, which GetCapability hands back
        // as a TWTY_INT16.
        xferCount_ = static_cast<TW_UINT16>(static_cast<int>(v));
        return TWRC_SUCCESS;
    case ICAP_PIXELTYPE:
        if (v != TWPT_RGB && v != TWPT_GRAY) return Fail(TWCC_BADVALUE);
        pixelType_ = static_cast<TW_UINT16>(v);
        return TWRC_SUCCESS;
    case ICAP_BITDEPTH:
        // This and the cases down to the scalings have one supported value; asking for it succeeds
        // and stores nothing.
        return v == 8.0 ? TWRC_SUCCESS : Fail(TWCC_BADVALUE);
    case ICAP_PLANARCHUNKY:
        return v == TWPC_CHUNKY ? TWRC_SUCCESS : Fail(TWCC_BADVALUE);
    case ICAP_XFERMECH:
        return v == TWSX_MEMORY ? TWRC_SUCCESS : Fail(TWCC_BADVALUE);
    case ICAP_GAMMA:
        // FIX32 counts in steps of 1/65536, about 0.000015, so the tolerance accepts a value up to
        // six steps away from 1.
        return std::fabs(v - 1.0) < 1e-4 ? TWRC_SUCCESS : Fail(TWCC_BADVALUE);
    case ICAP_XSCALING:
    case ICAP_YSCALING:
        return std::fabs(v - 1.0) < 1e-4 ? TWRC_SUCCESS : Fail(TWCC_BADVALUE);
    case ICAP_XRESOLUTION:
    case ICAP_YRESOLUTION: {
        const ResolutionChoice choice = device_->Resolutions();
        const int wanted = static_cast<int>(std::lround(v));
        int taken = wanted;
        if (choice.IsRange()) {
            if (wanted < choice.minimum || wanted > choice.maximum) return Fail(TWCC_BADVALUE);
            const int step = std::max(choice.step, 1);
            // Rounds down to the device's grid, counted from the minimum: with minimum 75 and step
            // 50, a wish for 200 gives 75 + 125 / 50 * 50 = 175. The step is held to at least 1 to
            // avoid dividing by zero. A list, by contrast, takes exact matches only.
            taken = choice.minimum + (wanted - choice.minimum) / step * step;
        } else if (std::find(choice.list.begin(), choice.list.end(), wanted) == choice.list.end()) {
            return Fail(TWCC_BADVALUE);
        }
        (capability.Cap == ICAP_XRESOLUTION ? xResolution_ : yResolution_) = taken;
        // TWRC_CHECKSTATUS tells the application that a different value was stored, which it can
        // read back with MSG_GETCURRENT.
        return taken == wanted ? TWRC_SUCCESS : TWRC_CHECKSTATUS;
    }
    default:
        return Fail(TWCC_BADCAP);
    }
}

TW_UINT16 Source::GetCapability(TW_CAPABILITY& capability, bool current)
{
    TW_UINT16 rc = TWRC_FAILURE;
    switch (capability.Cap) {
    case CAP_XFERCOUNT:
        rc = OneValue(capability, TWTY_INT16, static_cast<TW_UINT16>(xferCount_));
        break;
    case ICAP_PIXELTYPE:
        rc = OneValue(capability, TWTY_UINT16, pixelType_);
        break;
    case ICAP_BITDEPTH:
        rc = OneValue(capability, TWTY_UINT16, bitDepth_);
        break;
    case ICAP_PLANARCHUNKY:
        rc = OneValue(capability, TWTY_UINT16, TWPC_CHUNKY);
        break;
    case ICAP_XFERMECH:
        rc = OneValue(capability, TWTY_UINT16, TWSX_MEMORY);
        break;
    case ICAP_GAMMA:
        rc = OneValue(capability, TWTY_FIX32, Fix32Item(gamma_));
        break;
    case ICAP_XSCALING:
    case ICAP_YSCALING:
        rc = OneValue(capability, TWTY_FIX32, Fix32Item(scaling_));
        break;
    case ICAP_XRESOLUTION:
    case ICAP_YRESOLUTION: {
        const double now = capability.Cap == ICAP_XRESOLUTION ? xResolution_ : yResolution_;
        // The current value needs no question to the device; only MSG_GET builds the range or list
        // of choices.
        if (current) {
            rc = OneValue(capability, TWTY_FIX32, Fix32Item(now));
            break;
        }
        const ResolutionChoice choice = device_->Resolutions();
        if (choice.IsRange()) {
            auto* range = NewContainer<TW_RANGE>();
            if (!range) return Fail(TWCC_LOWMEMORY);
            range->ItemType = TWTY_FIX32;
            range->MinValue = Fix32Item(choice.minimum);
            range->MaxValue = Fix32Item(choice.maximum);
            range->StepSize = Fix32Item(std::max(choice.step, 1));
            // 300 is offered where the range allows it, otherwise the nearer end: a range of 50 to
            // 200 gives 200.
            range->DefaultValue = Fix32Item(std::clamp(300, choice.minimum, choice.maximum));
            range->CurrentValue = Fix32Item(now);
            capability.ConType = TWON_RANGE;
            capability.hContainer = range;
        } else {
            const std::size_t count = choice.list.size();
            // The header up to ItemList is followed by the items themselves, so the size depends
            // on the count.
            auto* list
                = NewContainer<TW_ENUMERATION>(offsetof(TW_ENUMERATION, ItemList) + count * sizeof(TW_FIX32) + 1);
            if (!list) return Fail(TWCC_LOWMEMORY);
            list->ItemType = TWTY_FIX32;
            list->NumItems = static_cast<TW_UINT32>(count);
            for (std::size_t i = 0; i < count; ++i) {
                const TW_FIX32 item = ToFix32(choice.list[i]);
                // ItemList is an array of bytes, so each value is copied in rather than written
                // through a cast pointer that might be misaligned.
                std::memcpy(list->ItemList + i * sizeof(TW_FIX32), &item, sizeof item);
                // If no entry equals the current resolution, the index stays at the 0 it was
                // allocated with.
                if (choice.list[i] == static_cast<int>(now)) list->CurrentIndex = static_cast<TW_UINT32>(i);
            }
            capability.ConType = TWON_ENUMERATION;
            capability.hContainer = list;
        }
        rc = TWRC_SUCCESS;
        break;
    }
    case ICAP_PHYSICALWIDTH:
    case ICAP_PHYSICALHEIGHT: {
        const auto bed = device_->BedSize();
        if (!bed) return Fail(TWCC_BADCAP);
        const double size = capability.Cap == ICAP_PHYSICALWIDTH ? bed->first : bed->second;
        rc = OneValue(capability, TWTY_FIX32, Fix32Item(size));
        break;
    }
    case CAP_FEEDERENABLED:
        rc = OneValue(capability, TWTY_BOOL, device_->HasFeeder() ? 1 : 0);
        break;
    case CAP_FEEDERLOADED:
        rc = OneValue(capability, TWTY_BOOL, device_->DocumentLoaded() ? 1 : 0);
        break;
    default:
        return Fail(TWCC_BADCAP);
    }
    return rc == TWRC_SUCCESS ? rc : Fail(TWCC_LOWMEMORY);
}

TW_UINT16 Source::Enable(TW_USERINTERFACE&)
{
    // There is no interface of our own: ShowUI is answered as if it were 0.
    if (state_ != Open) return Fail(TWCC_SEQERROR);
    ScanSettings settings;
    settings.colour = pixelType_ == TWPT_RGB;
    settings.resolution = static_cast<int>(std::lround(yResolution_));
    // Without a frame from the application, the edges keep the defaults of ScanSettings.
    if (frameSet_) {
        settings.left = FromFix32(frame_.Left);
        settings.top = FromFix32(frame_.Top);
        settings.right = FromFix32(frame_.Right);
        settings.bottom = FromFix32(frame_.Bottom);
    }
    // Clears what the previous scan left before the device starts, so its line count, end mark and
    // failure words cannot leak into this one.
    linesDelivered_ = 0;
    deviceEnded_ = false;
    failureCode_ = TWCC_SUCCESS;
    failureReason_.clear();
    const DeviceStatus status = device_->Start(settings);
    if (status == DeviceStatus::Cancelled) {
        // The source closes itself before any data.
        state_ = Enabled;
        Notify(MSG_CLOSEDSREQ);
        return TWRC_SUCCESS;
    }
    // An empty feeder, a jam, an open cover: the source stays open, with the device's words.
    if (status != DeviceStatus::Good) return DeviceFailed(status, device_->FailureReason());
    const auto parameters = device_->Parameters();
    if (!parameters) {
        // Copied before Cancel, so the words survive whatever cancelling does to the device.
        const std::string reason = device_->FailureReason();
        device_->Cancel();
        return DeviceFailed(DeviceStatus::Failed, reason);
    }
    // Sizes no bed has are refused; a length of -1 is one not known before the scan.
    const bool lengthKnown = parameters->lines > 0 && parameters->lines <= kLargestSide;
    // Later arithmetic relies on these limits: a positive width and 1 or 3 bytes per pixel keep
    // the row size from being zero where it is a divisor, and the largest row stays well within 32
    // bits. A length of 0 is refused.
    if (parameters->width <= 0 || parameters->width > kLargestSide || (!lengthKnown && parameters->lines != -1)
        || (parameters->bytesPerPixel != 1 && parameters->bytesPerPixel != 3)) {
        device_->Cancel();
        return DeviceFailed(DeviceStatus::Failed,
                            "the scanner announced an image of " + std::to_string(parameters->width) + " x "
                                + std::to_string(parameters->lines) + " pixels");
    }
    image_ = *parameters;
    // Transfers stay closed until ProcessEvent hands over the message and moves the state to
    // TransferReady.
    state_ = Enabled;
    Notify(MSG_XFERREADY);
    return TWRC_SUCCESS;
}

TW_UINT16 Source::Disable()
{
    if (state_ != Enabled) return Fail(TWCC_SEQERROR);
    device_->Cancel();
    // An event already posted may still arrive. With the message cleared, ProcessEvent answers it
    // with MSG_NULL and the state does not move.
    pendingMessage_ = MSG_NULL;
    state_ = Open;
    return TWRC_SUCCESS;
}

void Source::Notify(TW_UINT16 message)
{
    // The posted event carries only the two ids; the message waits in this single slot, where a
    // later one replaces it. Without a parent or a Qt application nothing is posted, and the
    // application finds the message by calling ProcessEvent with a null pEvent.
    pendingMessage_ = message;
    if (hasParent_ && parent_ && QCoreApplication::instance())
        QCoreApplication::postEvent(parent_.data(), new SourceEvent(application_, id_));
}

TW_UINT16 Source::ProcessEvent(TW_EVENT& event)
{
    event.TWMessage = MSG_NULL;
    if (event.pEvent) {
        const auto* qtEvent = static_cast<const QEvent*>(event.pEvent);
        if (qtEvent->type() != SourceEvent::Kind()) return TWRC_NOTDSEVENT;
        const auto* notice = static_cast<const SourceEvent*>(qtEvent);
        if (notice->Application() != application_ || notice->Source() != id_) return TWRC_NOTDSEVENT;
    } else if (pendingMessage_ == MSG_NULL) {
        return TWRC_NOTDSEVENT;
    }
    // Taking the message empties the slot, so it is delivered once.
    event.TWMessage = std::exchange(pendingMessage_, MSG_NULL);
    if (event.TWMessage == MSG_XFERREADY && state_ == Enabled) state_ = TransferReady;
    return TWRC_DSEVENT;
}

std::uint32_t Source::BytesPerRow() const
{
    return static_cast<std::uint32_t>(image_.width) * static_cast<std::uint32_t>(image_.bytesPerPixel);
}

TW_UINT16 Source::ImageInfo(TW_IMAGEINFO& info)
{
    if (state_ < TransferReady) return Fail(TWCC_SEQERROR);
    info = {};
    info.XResolution = ToFix32(image_.resolution);
    info.YResolution = ToFix32(image_.resolution);
    info.ImageWidth = image_.width;
    // May be -1, when the device did not know the length at the start.
    info.ImageLength = image_.lines;
    const bool rgb = image_.bytesPerPixel == 3;
    info.SamplesPerPixel = rgb ? 3 : 1;
    for (int i = 0; i < info.SamplesPerPixel; ++i) info.BitsPerSample[i] = 8;
    info.BitsPerPixel = rgb ? 24 : 8;
    info.Planar = 0;
    info.PixelType = static_cast<TW_INT16>(rgb ? TWPT_RGB : TWPT_GRAY);
    info.Compression = 0;
    return TWRC_SUCCESS;
}

TW_UINT16 Source::Layout(TW_UINT16 msg, TW_IMAGELAYOUT& layout)
{
    if (msg == MSG_GET) {
        layout = {};
        layout.Frame = frame_;
        return TWRC_SUCCESS;
    }
    if (state_ != Open) return Fail(TWCC_SEQERROR);
    const double left = FromFix32(layout.Frame.Left), top = FromFix32(layout.Frame.Top);
    const double right = FromFix32(layout.Frame.Right), bottom = FromFix32(layout.Frame.Bottom);
    if (left < 0 || top < 0 || right <= left || bottom <= top) return Fail(TWCC_BADVALUE);
    // Stored as sent even if it exceeds the bed, so MSG_GET returns the requested frame and not
    // the clipped one.
    frame_ = layout.Frame;
    frameSet_ = true;
    // The bed may be smaller than the frame: the device clips, as a scanner would.
    if (const auto bed = device_->BedSize(); bed && (right > bed->first + 1e-3 || bottom > bed->second + 1e-3))
        return TWRC_CHECKSTATUS;
    return TWRC_SUCCESS;
}

TW_UINT16 Source::SetupMemory(TW_SETUPMEMXFER& setup)
{
    if (state_ < TransferReady) return Fail(TWCC_SEQERROR);
    const std::uint32_t row = BytesPerRow();
    setup.MinBufSize = row;
    setup.MaxBufSize = std::max(kMaximumBuffer, row);
    // The largest whole number of rows within 64 KiB: a row of 7650 bytes gives 8 rows, 61200
    // bytes. A row over 65536 makes the division 0, and the row itself is used.
    setup.Preferred = std::max(kPreferredBuffer / row * row, row);
    return TWRC_SUCCESS;
}

TW_UINT16 Source::MemoryTransfer(TW_IMAGEMEMXFER& transfer)
{
    if (state_ < TransferReady) return Fail(TWCC_SEQERROR);
    const std::uint32_t row = BytesPerRow();
    if (!(transfer.Memory.Flags & TWMF_POINTER) || !transfer.Memory.TheMem || transfer.Memory.Length < row)
        return Fail(TWCC_BADVALUE);
    // Set before any reading and kept on failure or cancellation too; from here MSG_ENDXFER leads
    // back to Enabled, and MSG_RESET is refused.
    state_ = Transferring;

    transfer.Compression = 0;
    transfer.BytesPerRow = row;
    transfer.Columns = static_cast<TW_UINT32>(image_.width);
    transfer.XOffset = 0;
    transfer.YOffset = static_cast<TW_UINT32>(linesDelivered_);
    // Rows and bytes stay 0 if the loop returns early, so a partly written buffer is not reported
    // as data.
    transfer.Rows = 0;
    transfer.BytesWritten = 0;

    const bool lengthKnown = image_.lines >= 0;
    // With an unknown length the limit is a full side per call, so in practice the buffer decides.
    const std::int64_t remaining = lengthKnown ? image_.lines - linesDelivered_ : std::int64_t(kLargestSide);
    // Only whole rows are asked for: 65536 bytes with rows of 7650 take 8 rows and leave 4336
    // bytes unused.
    const auto wantedRows = static_cast<std::uint32_t>(std::min<std::int64_t>(transfer.Memory.Length / row, remaining));
    auto* target = static_cast<std::uint8_t*>(transfer.Memory.TheMem);
    const std::size_t wanted = static_cast<std::size_t>(wantedRows) * row;
    std::size_t filled = 0;
    while (filled < wanted && !deviceEnded_) {
        std::size_t got = 0;
        const DeviceStatus status = device_->Read(target + filled, wanted - filled, got);
        // Counted before the status is examined, so bytes that arrive together with EndOfImage are
        // kept. The loop goes on because one read may bring less than was asked.
        filled += std::min(got, wanted - filled);
        if (status == DeviceStatus::EndOfImage) {
            deviceEnded_ = true;
        } else if (status == DeviceStatus::Cancelled) {
            return TWRC_CANCEL;
        } else if (status != DeviceStatus::Good) {
            return DeviceFailed(status, device_->FailureReason());
        }
    }
    // A row cut off by the end of the image is dropped: 20000 bytes with rows of 7650 count as 2
    // rows.
    const auto rows = static_cast<std::uint32_t>(filled / row);
    transfer.Rows = rows;
    transfer.BytesWritten = rows * row;
    linesDelivered_ += static_cast<int>(rows);
    // A known length finishes with its last line, without waiting for the device to report the
    // end. An unknown one finishes only on EndOfImage, possibly in a call that delivers 0 rows.
    return ((lengthKnown && linesDelivered_ >= image_.lines) || deviceEnded_) ? TWRC_XFERDONE : TWRC_SUCCESS;
}

TW_UINT16 Source::PendingTransfers(TW_UINT16 msg, TW_PENDINGXFERS& pending)
{
    // MSG_RESET is accepted only before the first transfer, MSG_ENDXFER before or after it.
    if (state_ < TransferReady || (msg == MSG_RESET && state_ != TransferReady)) return Fail(TWCC_SEQERROR);
    device_->Cancel();
    // Each Enable yields one image, so nothing is ever left pending; another scan needs Disable
    // and then Enable.
    pending.Count = 0;
    state_ = Enabled;
    return TWRC_SUCCESS;
}

}
