/*
 * Serves the two scanner device controls on top of a ScsiBus. CreateScsiDeviceFile turns the
 * number in the device name into a position in the bus's list of scanner class devices and ties
 * the new object to that address. DeviceIoControl then reports the address itself or hands over to
 * PassThrough, which checks the caller's block, runs its CDB and writes the updated header back.
 */
#include "platform/ScsiDeviceFile.h"

#include "platform/WindowsPath.h"

#include <charconv>
#include <cstring>

namespace platform {
namespace {

constexpr std::string_view kScannerDevicePrefix = "\\\\.\\Scanner";

}

ScsiDeviceFile::ScsiDeviceFile(std::shared_ptr<ScsiBus> bus, ScsiDeviceAddress address)
    : bus_(std::move(bus)), address_(address)
{
}

bool ScsiDeviceFile::DeviceIoControl(std::uint32_t code, std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                                     std::uint32_t& returned)
{
    // Set first so that each failing path reports zero bytes.
    returned = 0;
    if (code == IOCTL_SCSI_GET_ADDRESS) {
        if (out.size() < sizeof(SCSI_ADDRESS)) return false;
        SCSI_ADDRESS address {};
        address.Length = sizeof address;
        address.PortNumber = static_cast<std::uint8_t>(address_.adapter);
        address.PathId = 0;
        address.TargetId = static_cast<std::uint8_t>(address_.target);
        address.Lun = static_cast<std::uint8_t>(address_.lun);
        std::memcpy(out.data(), &address, sizeof address);
        returned = sizeof address;
        return true;
    }
    if (code == IOCTL_SCSI_PASS_THROUGH) return PassThrough(in, out, returned);
    return false;
}

bool ScsiDeviceFile::PassThrough(std::span<const std::uint8_t> in, std::span<std::uint8_t> out, std::uint32_t& returned)
{
    SCSI_PASS_THROUGH header {};
    if (in.size() < sizeof header || out.size() < sizeof header) return false;
    // Working on a copy avoids alignment demands on the byte buffer and keeps the CDB intact when
    // `in` and `out` are the same memory.
    std::memcpy(&header, in.data(), sizeof header);
    // Every area the header names must lie inside the caller's buffer.
    const std::size_t size = out.size();
    // Lengths are compared with the room left after the offset, as a 32-bit sum could wrap; the
    // offset must be checked first or the subtraction would wrap. In 204 bytes, offset 76 leaves
    // 128, so 36 fits and 200 does not.
    if (header.Length != sizeof header || header.DataIn != SCSI_IOCTL_DATA_IN || header.CdbLength == 0
        || header.CdbLength > sizeof header.Cdb || header.DataBufferOffset < sizeof header
        || header.DataBufferOffset > size || header.DataTransferLength > size - header.DataBufferOffset
        || header.SenseInfoOffset > size || header.SenseInfoLength > size - header.SenseInfoOffset)
        return false;
    ScsiCommandResult result = bus_->ExecuteIn(address_, std::span(header.Cdb, header.CdbLength),
                                               out.subspan(header.DataBufferOffset, header.DataTransferLength));
    // A command answered with an error status is still delivered: the control succeeds and
    // ScsiStatus carries the outcome.
    if (!result.delivered) return false;
    header.ScsiStatus = result.scsiStatus;
    header.PathId = 0;
    header.TargetId = static_cast<std::uint8_t>(address_.target);
    header.Lun = static_cast<std::uint8_t>(address_.lun);
    header.DataTransferLength = static_cast<std::uint32_t>(result.transferred);
    std::memcpy(out.data(), &header, sizeof header);
    // Counted from the start of the buffer: data at 76 with 36 bytes transferred gives 112.
    returned = header.DataBufferOffset + header.DataTransferLength;
    return true;
}

std::unique_ptr<ScsiDeviceFile> CreateScsiDeviceFile(std::string_view deviceName)
{
    if (deviceName.size() <= kScannerDevicePrefix.size()
        || !EqualsIgnoringCase(deviceName.substr(0, kScannerDevicePrefix.size()), kScannerDevicePrefix))
        return nullptr;
    std::string_view number = deviceName.substr(kScannerDevicePrefix.size());
    unsigned index = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), index);
    // The number must reach the end of the name, so a trailing blank or letter means no device.
    if (error != std::errc() || end != number.data() + number.size()) return nullptr;
    std::shared_ptr<ScsiBus> bus = OpenScsiBus();
    std::vector<ScsiDeviceAddress> devices = bus->ScannerClassDevices();
    if (index >= devices.size()) return nullptr;
    return std::make_unique<ScsiDeviceFile>(std::move(bus), devices[index]);
}

}
