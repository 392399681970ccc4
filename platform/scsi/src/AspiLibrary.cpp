// The ASPI layer, built as the shared library the programs load by the name
// "wnaspi32.dll". Requests complete before SendASPI32Command returns, except
// on a device that never answers, whose request stays pending.
#include "platform/Aspi.h"
#include "platform/ScsiBus.h"

#include <algorithm>
#include <cstring>
#include <memory>

using namespace platform;
using namespace platform::aspi;

namespace {

constexpr std::uint8_t SS_NO_ADAPTERS = 0xE8;

// Opened on first use and then shared by the requests that follow. GetASPI32SupportInfo replaces
// the object, so a reference taken from here must not be kept across that call.
std::unique_ptr<ScsiBus>& Bus()
{
    static std::unique_ptr<ScsiBus> bus;
    if (!bus) bus = OpenScsiBus();
    return bus;
}

std::uint32_t GetDeviceType(SRB_GDEVBlock& srb)
{
    // The adapter is checked before the device so the caller can tell the two failures apart. With
    // one adapter, SRB_HaId 1 gives SS_INVALID_HA, while an unused target on adapter 0 gives
    // SS_NO_DEVICE.
    ScsiBus& bus = *Bus();
    if (srb.SRB_HaId >= bus.AdapterCount()) return srb.SRB_Status = SS_INVALID_HA;
    int type = bus.DeviceType({ srb.SRB_HaId, srb.SRB_Target, srb.SRB_Lun });
    if (type < 0) return srb.SRB_Status = SS_NO_DEVICE;
    srb.SRB_DeviceType = static_cast<std::uint8_t>(type);
    return srb.SRB_Status = SS_COMP;
}

std::uint32_t ExecuteCommand(SRB_ExecSCSICmd& srb)
{
    ScsiBus& bus = *Bus();
    if (srb.SRB_HaId >= bus.AdapterCount()) return srb.SRB_Status = SS_INVALID_HA;
    // ExecuteIn can only read from the device, so the data-in flag is required. A CDB length
    // beyond CDBByte would make the span run past the request, and a null buffer is accepted only
    // with length zero.
    if ((srb.SRB_Flags & SRB_DIR_IN) == 0 || srb.SRB_CDBLen == 0 || srb.SRB_CDBLen > sizeof srb.CDBByte
        || (srb.SRB_BufLen > 0 && srb.SRB_BufPointer == nullptr))
        return srb.SRB_Status = SS_INVALID_CMD;
    ScsiDeviceAddress address { srb.SRB_HaId, srb.SRB_Target, srb.SRB_Lun };
    if (bus.DeviceType(address) < 0) return srb.SRB_Status = SS_NO_DEVICE;
    ScsiCommandResult result
        = bus.ExecuteIn(address, std::span(srb.CDBByte, srb.SRB_CDBLen), std::span(srb.SRB_BufPointer, srb.SRB_BufLen));
    // Tested before `delivered`, because the emulated bus leaves that unset on a pending command,
    // which would then end as SS_ERR.
    if (result.pending) return srb.SRB_Status = SS_PENDING;
    if (!result.delivered) return srb.SRB_Status = SS_ERR;
    srb.SRB_HaStat = 0;
    srb.SRB_TargStat = result.scsiStatus;
    return srb.SRB_Status = result.scsiStatus == kScsiStatusGood ? SS_COMP : SS_ERR;
}

}

extern "C" {

__attribute__((visibility("default"))) std::uint32_t GetASPI32SupportInfo()
{
    // A fresh look at the bus every time the programs ask.
    Bus() = OpenScsiBus();
    // The count shares the result with the status and has one byte, hence the cap. One adapter
    // gives 0x0101.
    int adapters = std::min(Bus()->AdapterCount(), 255);
    if (adapters == 0) return static_cast<std::uint32_t>(SS_NO_ADAPTERS) << 8;
    return (static_cast<std::uint32_t>(SS_COMP) << 8) | static_cast<std::uint32_t>(adapters);
}

__attribute__((visibility("default"))) std::uint32_t SendASPI32Command(void* request)
{
    if (request == nullptr) return SS_INVALID_CMD;
    auto* header = static_cast<SRB_Header*>(request);
    // The code in the common header decides which structure the pointer is cast to, so SRB_Cmd
    // must match the block passed.
    switch (header->SRB_Cmd) {
    case SC_GET_DEV_TYPE:
        return GetDeviceType(*static_cast<SRB_GDEVBlock*>(request));
    case SC_EXEC_SCSI_CMD:
        return ExecuteCommand(*static_cast<SRB_ExecSCSICmd*>(request));
    default:
        return header->SRB_Status = SS_INVALID_CMD;
    }
}
}
