#pragma once

#include "ImageDevice.h"
#include "ScanWatch.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <memory>
#include <string>
#include <vector>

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
// SANE names; resolution and edges may be integers or fixed-point. Rows that
// the device pads are handed on without their padding; every failure keeps
// SANE's own words for it.
class SaneDevice : public ImageDevice {
public:
    explicit SaneDevice(std::shared_ptr<SaneHandle> handle);
    ~SaneDevice() override;

    ResolutionChoice Resolutions() override;
    std::optional<std::pair<double, double>> BedSize() override;
    // The selected source is a document feeder.
    bool HasFeeder() override;
    // What the device's page sensor says; a device without one is taken to
    // have a document, and tells at the start of the scan when it has none.
    bool DocumentLoaded() override;

    DeviceStatus Start(const ScanSettings& settings) override;
    std::optional<ImageParameters> Parameters() override;
    DeviceStatus Read(std::uint8_t* buffer, std::size_t length, std::size_t& read) override;
    void Cancel() override;
    std::string FailureReason() const override { return reason_; }

    // Why a scanner that sends its colours one frame after the other is refused.
    static constexpr const char* kThreePassRefusal
        = "El escáner envía los colores uno tras otro, en tres pasadas, y este programa no admite esa forma de "
          "escanear.";

private:
    int FindOption(const char* name) const;
    std::optional<double> MaximumOf(int option) const;
    bool SetNumber(const char* name, double value);
    bool SetString(const char* name, const char* value);
    DeviceStatus Failed(SANE_Status status);
    DeviceStatus ReadPadded(std::uint8_t* buffer, std::size_t length, std::size_t& read);
    // sane_read under the watch: a scanner that stopped answering is a
    // failure in those words, a cancel a cancel.
    SANE_Status WatchedRead(SANE_Byte* buffer, SANE_Int length, SANE_Int* got);
    DeviceStatus AfterRead(SANE_Status status);

    std::shared_ptr<SaneHandle> handle_;
    bool scanning_ = false;
    // The scan's watch, from its start to its cancel.
    std::unique_ptr<ScanWatch::Scan> watch_;
    int resolution_ = 0;
    std::string reason_;
    // One line as the device sends it, and the pixels at its start.
    std::size_t lineBytes_ = 0;
    std::size_t pixelBytes_ = 0;
    // Where in its line the next byte from the device falls.
    std::size_t lineOffset_ = 0;
    std::vector<std::uint8_t> padded_;
};

// Applies the per-device option lines of copiva-sources.conf in the SANE
// configuration folder: "<device> <option>=<value>".
void ApplyConfiguredOptions(SANE_Handle handle, const std::string& deviceName);

}
