#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/ScsiBus.h"

// The NT scanner class devices ("\\.\Scanner0" to "\\.\Scanner7") with the
// two SCSI port controls the programs send them.
namespace platform {

inline constexpr std::uint32_t IOCTL_SCSI_GET_ADDRESS = 0x41018;
inline constexpr std::uint32_t IOCTL_SCSI_PASS_THROUGH = 0x4D004;
inline constexpr std::uint8_t SCSI_IOCTL_DATA_IN = 1;

struct SCSI_ADDRESS {
    std::uint32_t Length;
    std::uint8_t PortNumber;
    std::uint8_t PathId;
    std::uint8_t TargetId;
    std::uint8_t Lun;
};
static_assert(sizeof(SCSI_ADDRESS) == 8);

// Offsets are 32-bit here, so the header keeps its 44 bytes.
struct SCSI_PASS_THROUGH {
    std::uint16_t Length;
    std::uint8_t ScsiStatus;
    std::uint8_t PathId;
    std::uint8_t TargetId;
    std::uint8_t Lun;
    std::uint8_t CdbLength;
    std::uint8_t SenseInfoLength;
    std::uint8_t DataIn;
    std::uint8_t Reserved[3];
    std::uint32_t DataTransferLength;
    std::uint32_t TimeOutValue;
    std::uint32_t DataBufferOffset;
    std::uint32_t SenseInfoOffset;
    std::uint8_t Cdb[16];
};
static_assert(sizeof(SCSI_PASS_THROUGH) == 44);

class ScsiDeviceFile {
public:
    ScsiDeviceFile(std::shared_ptr<ScsiBus> bus, ScsiDeviceAddress address);
    // DeviceIoControl: false for an unknown control, buffers too small for
    // it, or a command the device did not complete.
    bool DeviceIoControl(std::uint32_t code, std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                         std::uint32_t& returned);

private:
    bool PassThrough(std::span<const std::uint8_t> in, std::span<std::uint8_t> out, std::uint32_t& returned);

    std::shared_ptr<ScsiBus> bus_;
    ScsiDeviceAddress address_;
};

// CreateFile on "\\.\Scanner<n>": null when there is no such device.
std::unique_ptr<ScsiDeviceFile> CreateScsiDeviceFile(std::string_view deviceName);

}
