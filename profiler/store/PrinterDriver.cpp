#include "PrinterDriver.h"

#include "platform/Folders.h"

#include <string>

namespace {

// A file name without a folder or a way up: the only names looked up.
bool IsPlainName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string_view::npos
        && name.find('\0') == std::string_view::npos;
}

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
