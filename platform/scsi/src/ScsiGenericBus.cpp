/*
 * Reaches real devices through the Linux sg driver. The constructor probes the numbered nodes once
 * and keeps the address, type and path of those that answer; later queries are served from this
 * list. ExecuteIn opens the node again for each command and waits for SG_IO to finish. A device
 * attached afterwards appears only in a newly opened bus.
 */
#include "platform/ScsiBus.h"

#include "platform/FileDescriptor.h"

#include <algorithm>
#include <fcntl.h>
#include <scsi/sg.h>
#include <string>
#include <sys/ioctl.h>
#include <tuple>
#include <unistd.h>

// The bus over Linux SCSI generic: every sg<n> device node answers its
// address and type with SG_GET_SCSI_ID and runs commands with SG_IO.
namespace platform {
namespace {

constexpr int kMaxGenericDevices = 256;
// SG_IO waits for the command, so this bounds how long a silent device can hold the caller. This
// bus does not report commands as pending.
constexpr unsigned kCommandTimeoutMs = 10000;

struct GenericDevice {
    ScsiDeviceAddress address;
    int type = 0;
    std::filesystem::path node;
};

class ScsiGenericBus final : public ScsiBus {
public:
    explicit ScsiGenericBus(const std::filesystem::path& folder)
    {
        for (int n = 0; n < kMaxGenericDevices; ++n) {
            std::filesystem::path node = folder / ("sg" + std::to_string(n));
            std::error_code error;
            // Node numbers can have gaps, so a missing one does not end the scan. The error
            // argument keeps exists from throwing.
            if (!std::filesystem::exists(node, error)) continue;
            FileDescriptor fd(::open(node.c_str(), O_RDWR | O_NONBLOCK));
            if (!fd.IsOpen()) continue;
            sg_scsi_id id {};
            // An ordinary file that happens to have the right name opens, but fails here and is
            // skipped.
            if (::ioctl(fd.Get(), SG_GET_SCSI_ID, &id) != 0) continue;
            GenericDevice device { { id.host_no, id.scsi_id, id.lun }, id.scsi_type, node };
            // Host numbers may have gaps too, so this is the highest number plus one: a single
            // device on host 4 gives five adapters.
            adapters_ = std::max(adapters_, id.host_no + 1);
            devices_.push_back(std::move(device));
        }
        std::sort(devices_.begin(), devices_.end(),
                  [](const GenericDevice& a, const GenericDevice& b) { return a.address < b.address; });
    }

    int AdapterCount() const override { return adapters_; }

    int DeviceType(const ScsiDeviceAddress& address) const override
    {
        const GenericDevice* device = Find(address);
        return device ? device->type : -1;
    }

    ScsiCommandResult ExecuteIn(const ScsiDeviceAddress& address, std::span<const std::uint8_t> cdb,
                                std::span<std::uint8_t> data) override
    {
        ScsiCommandResult result;
        const GenericDevice* device = Find(address);
        // 16 is the size of `command` below, which the CDB is copied into.
        if (!device || cdb.empty() || cdb.size() > 16) return result;
        FileDescriptor fd(::open(device->node.c_str(), O_RDWR));
        if (!fd.IsOpen()) return result;
        std::uint8_t command[16] = {};
        std::copy(cdb.begin(), cdb.end(), command);
        std::uint8_t sense[32] = {};
        sg_io_hdr_t header {};
        header.interface_id = 'S';
        header.dxfer_direction = SG_DXFER_FROM_DEV;
        header.cmd_len = static_cast<unsigned char>(cdb.size());
        header.mx_sb_len = sizeof sense;
        header.dxfer_len = static_cast<unsigned>(data.size());
        header.dxferp = data.data();
        header.cmdp = command;
        header.sbp = sense;
        header.timeout = kCommandTimeoutMs;
        // A successful ioctl says only that the request was processed; host_status tells of
        // transport failures. Both cases return the untouched result, so the caller sees an
        // undelivered command. A device's own error status passes this test and is returned in
        // scsiStatus.
        if (::ioctl(fd.Get(), SG_IO, &header) != 0 || header.host_status != 0) return result;
        result.delivered = true;
        result.scsiStatus = header.status;
        // resid is the part of the requested length that did not arrive: 36 requested with a resid
        // of 4 gives 32. The clamp keeps the unsigned subtraction from wrapping on a resid outside
        // the buffer length.
        int resid = std::clamp(header.resid, 0, static_cast<int>(data.size()));
        result.transferred = data.size() - static_cast<std::size_t>(resid);
        return result;
    }

    std::vector<ScsiDeviceAddress> ScannerClassDevices() const override
    {
        std::vector<ScsiDeviceAddress> found;
        for (const GenericDevice& device : devices_)
            if (device.type == kDeviceTypeProcessor || device.type == kDeviceTypeScanner)
                found.push_back(device.address);
        return found;
    }

private:
    const GenericDevice* Find(const ScsiDeviceAddress& address) const
    {
        for (const GenericDevice& device : devices_)
            if (device.address == address) return &device;
        return nullptr;
    }

    std::vector<GenericDevice> devices_;
    int adapters_ = 0;
};

}

std::unique_ptr<ScsiBus> OpenScsiGenericBus(const std::filesystem::path& deviceFolder)
{
    return std::make_unique<ScsiGenericBus>(deviceFolder);
}

}
