/*
 * Looks for scanners through the device files Scanner0 to Scanner7, provided WIN.INI selects the
 * SCSI driver. A device must sit at the configured target id before it is sent an INQUIRY, and a
 * failure at any step moves on to the next file without using up a record. Vendor text is not
 * compared on this route.
 */
#include "ScannerRoutes.h"

#include "platform/Profile.h"
#include "platform/ScsiDeviceFile.h"

#include <array>
#include <cstring>
#include <string>

namespace probix {
namespace {

constexpr int kScannerDevices = 8;
constexpr std::uint8_t kInquiry = 0x12;
constexpr std::uint32_t kSenseLength = 32;
constexpr std::uint32_t kInquiryLength = 36;
constexpr std::uint32_t kSenseOffset = sizeof(platform::SCSI_PASS_THROUGH);
constexpr std::uint32_t kDataOffset = kSenseOffset + kSenseLength;
constexpr std::size_t kPassThroughBuffer = kDataOffset + 128;
// One buffer holds header, sense data and reply in that order: 44 + 32 + 128 = 204 bytes.
static_assert(kSenseOffset == 44 && kDataOffset == 76 && kPassThroughBuffer == 204);

// The target id WIN.INI configures, or -1 (no device has it) when none is.
int WantedTarget()
{
    std::string id = platform::GetProfileString("KDFBDRV", "DriverId", "", 10);
    if (id.empty()) id = platform::GetProfileString("KDSCDRV", "DriverID", "", 10);
    // Only the first character counts: "5" gives 5, while "9" gives 9, which no accepted address
    // can equal.
    return id.empty() ? -1 : id[0] - '0';
}

bool UsesScsiDriver()
{
    int type = platform::GetProfileInt("KDFBDRV", "DriverType", 2);
    // A 2, whether written or the default, defers to the second section; if that also yields 2,
    // the route stays off.
    if (type == 2) type = platform::GetProfileInt("KDSCDRV", "DriverType", 2);
    return type == 0;
}

}

int FindByScannerDevices(ScannerList list)
{
    if (!UsesScsiDriver()) return 0;
    const int wanted = WantedTarget();

    int count = 0;
    for (int n = 0; n < kScannerDevices && count < kScannerInfoCapacity; ++n) {
        auto device = platform::CreateScsiDeviceFile("\\\\.\\Scanner" + std::to_string(n));
        if (!device) continue;
        platform::SCSI_ADDRESS address {};
        std::uint32_t returned = 0;
        std::span<std::uint8_t> addressBytes(reinterpret_cast<std::uint8_t*>(&address), sizeof address);
        // The address fields count only once the whole structure has arrived, hence the length
        // test before them.
        if (!device->DeviceIoControl(platform::IOCTL_SCSI_GET_ADDRESS, {}, addressBytes, returned)
            || returned < sizeof address || address.PathId >= 4 || address.TargetId >= 8 || address.TargetId != wanted)
            continue;

        std::array<std::uint8_t, kPassThroughBuffer> buffer {};
        platform::SCSI_PASS_THROUGH header {};
        header.Length = sizeof header;
        header.CdbLength = 6;
        header.SenseInfoLength = kSenseLength;
        header.DataIn = platform::SCSI_IOCTL_DATA_IN;
        header.DataTransferLength = kInquiryLength;
        header.TimeOutValue = 10;
        header.DataBufferOffset = kDataOffset;
        header.SenseInfoOffset = kSenseOffset;
        header.Cdb[0] = kInquiry;
        header.Cdb[4] = kInquiryLength;
        std::memcpy(buffer.data(), &header, sizeof header);
        // Only the header goes in, but the whole buffer comes back, because the offsets in the
        // header place sense data and reply behind it.
        if (!device->DeviceIoControl(platform::IOCTL_SCSI_PASS_THROUGH, std::span(buffer.data(), sizeof header), buffer,
                                     returned))
            continue;
        std::memcpy(&header, buffer.data(), sizeof header);
        // The returned length is what the device really sent. Capping it at 36 keeps the span
        // inside the buffer, and a 16-byte reply then fails the identity check.
        if (header.ScsiStatus != 0 || header.DataTransferLength > kInquiryLength) continue;
        std::span<const std::uint8_t> inquiry(buffer.data() + kDataOffset, header.DataTransferLength);
        if (!InquiryCarriesIdentity(inquiry)) continue;
        // The record is written only for a device that answered.
        FillRecord(list[count++], address.TargetId, inquiry);
    }
    return count;
}

}
