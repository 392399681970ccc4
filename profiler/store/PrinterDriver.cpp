#include "PrinterDriver.h"

#include "platform/Folders.h"
#include "platform/PrinterCapabilities.h"

#include <vector>

namespace {

// A file name without a folder or a way up: the only names looked up.
bool IsPlainName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string_view::npos
        && name.find('\0') == std::string_view::npos;
}

// A settings record is its public part and at most 65535 bytes of the
// driver's own: a size beyond that is no record.
constexpr std::size_t kLargestRecord = sizeof(platform::DevMode) + 0xFFFF;

}

PrinterDriver::PrinterDriver(std::string_view name)
{
    if (!IsPlainName(name)) return;
    std::string file(name);
    if (file.find('.') == std::string::npos) file += ".drv";
    library_ = platform::Library::Load(platform::ProgramDirectory(), file);
    if (!library_) return;
    extDeviceMode_ = library_->Entry<ExtDeviceModeEntry>("ExtDeviceMode");
    deviceCapabilities_ = library_->Entry<DeviceCapabilitiesEntry>("DeviceCapabilities");
}

std::optional<std::size_t> PrinterDriver::ItemSize(int capability)
{
    switch (capability) {
    case DC_PAPERS:
    case DC_BINS:
        return 2;
    case platform::DC_PAPERSIZE: // a point: two 32-bit values
    case platform::DC_ENUMRESOLUTIONS:
        return 8;
    case DC_BINNAMES:
        return 24;
    case DC_FILEDEPENDENCIES:
    case platform::DC_PAPERNAMES:
        return 64;
    case 1:  // fields
    case 4:  // smallest paper
    case 5:  // largest paper
    case 7:  // duplex
    case 8:  // public record size
    case 9:  // driver's own bytes
    case 10: // record version
    case 11: // driver version
    case 15: // TrueType
    case 17: // landscape angle
    case 18: // most copies
        return 0;
    default:
        return std::nullopt;
    }
}

std::optional<platform::DevModeRecord> PrinterDriver::ReadDevMode(const std::string& device,
                                                                  const std::string& port) const
{
    if (!extDeviceMode_) return std::nullopt;
    void* const instance = library_->Handle();
    const int size = extDeviceMode_(nullptr, instance, nullptr, device.c_str(), port.c_str(), nullptr, nullptr, 0);
    if (size <= 0 || std::size_t(size) > kLargestRecord) return std::nullopt;
    std::vector<std::byte> buffer(static_cast<std::size_t>(size));
    if (extDeviceMode_(nullptr, instance, buffer.data(), device.c_str(), port.c_str(), nullptr, nullptr,
                       platform::DM_OUT_BUFFER)
        < 0)
        return std::nullopt;
    return platform::DevModeRecord::FromBytes(buffer);
}
