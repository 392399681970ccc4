#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

// A SCSI bus as the ASPI layer and the NT scanner devices see it: host
// adapters with devices at (target, LUN). Backed by Linux SCSI generic
// (/dev/sg*) or, for tests, by an emulated bus described in a file named by
// $COPIVA_SCSI_BUS.
namespace platform {

inline constexpr std::uint8_t kScsiStatusGood = 0x00;
inline constexpr std::uint8_t kScsiStatusCheckCondition = 0x02;
inline constexpr std::uint8_t kDeviceTypeProcessor = 3;
inline constexpr std::uint8_t kDeviceTypeScanner = 6;

struct ScsiDeviceAddress {
    int adapter = 0;
    int target = 0;
    int lun = 0;
    // Ordered by adapter, then target, then LUN: the order devices are listed in.
    friend auto operator<=>(const ScsiDeviceAddress&, const ScsiDeviceAddress&) = default;
    friend bool operator==(const ScsiDeviceAddress&, const ScsiDeviceAddress&) = default;
};

struct ScsiCommandResult {
    bool delivered = false; // the command reached the device and ended
    bool pending = false;   // the command never ends (a hung device)
    std::uint8_t scsiStatus = kScsiStatusGood;
    std::size_t transferred = 0; // bytes of data the device sent
};

class ScsiBus {
public:
    virtual ~ScsiBus() = default;
    virtual int AdapterCount() const = 0;
    // The device's peripheral type, or -1 when nothing answers there.
    virtual int DeviceType(const ScsiDeviceAddress& address) const = 0;
    // A data-in command; never writes more than data.size() bytes.
    virtual ScsiCommandResult ExecuteIn(const ScsiDeviceAddress& address, std::span<const std::uint8_t> cdb,
                                        std::span<std::uint8_t> data)
        = 0;
    // The devices the scanner class driver claims (processor and scanner
    // devices), in order of adapter, target and LUN.
    virtual std::vector<ScsiDeviceAddress> ScannerClassDevices() const = 0;
};

// The emulated bus when $COPIVA_SCSI_BUS names a file, else SCSI generic.
// The bus file holds one statement a line ('#' starts a comment):
//   adapters <count>
//   device <adapter> <target> <type> [lun=<n>] [status=<n>] [length=<n>]
//          [additional=<n>] [pending] : <INQUIRY text from byte 8>
// See EmulatedScsiBus.cpp for what each option does.
std::unique_ptr<ScsiBus> OpenScsiBus();
std::unique_ptr<ScsiBus> OpenEmulatedScsiBus(const std::filesystem::path& busFile);
// SCSI generic devices named sg<n> in `deviceFolder`.
std::unique_ptr<ScsiBus> OpenScsiGenericBus(const std::filesystem::path& deviceFolder = "/dev");

}
