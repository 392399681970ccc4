#pragma once

#include "ImageDevice.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <memory>
#include <string>

namespace twain_dsm {

// A SANE handle shared by every source opened on the same device.
class SaneHandle {
public:
    static std::shared_ptr<SaneHandle> Open(const std::string& deviceName);
    ~SaneHandle();
    SaneHandle(const SaneHandle&) = delete;
    SaneHandle& operator=(const SaneHandle&) = delete;

    SANE_Handle Get() const { return handle_; }
    const std::string& Name() const { return name_; }

private:
    SaneHandle(SANE_Handle handle, std::string name) : handle_(handle), name_(std::move(name)) { }
    SANE_Handle handle_;
    std::string name_;
};

// A SANE device as the image device of a source. Options are found by their
// SANE names; resolution and edges may be integers or fixed-point.
class SaneDevice : public ImageDevice {
public:
    explicit SaneDevice(std::shared_ptr<SaneHandle> handle);
    ~SaneDevice() override;

    ResolutionChoice Resolutions() override;
    std::optional<std::pair<double, double>> BedSize() override;
    bool HasFeeder() override { return false; }
    bool DocumentLoaded() override { return true; }

    DeviceStatus Start(const ScanSettings& settings) override;
    std::optional<ImageParameters> Parameters() override;
    DeviceStatus Read(std::uint8_t* buffer, std::size_t length, std::size_t& read) override;
    void Cancel() override;

private:
    int FindOption(const char* name) const;
    std::optional<double> MaximumOf(int option) const;
    bool SetNumber(const char* name, double value);
    bool SetString(const char* name, const char* value);

    std::shared_ptr<SaneHandle> handle_;
    bool scanning_ = false;
    int resolution_ = 0;
};

// Applies the per-device option lines of copiva-sources.conf in the SANE
// configuration folder: "<device> <option>=<value>".
void ApplyConfiguredOptions(SANE_Handle handle, const std::string& deviceName);

}
