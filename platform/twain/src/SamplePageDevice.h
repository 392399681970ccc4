#pragma once

#include "ImageDevice.h"

#include <filesystem>
#include <vector>

namespace twain_dsm {

// The built-in source's device: scans the bundled sample page, a binary PPM
// of the whole bed at 300 dpi, with nearest-pixel sampling at the asked
// resolution. It acts as a feeder whose document is there when the file is.
class SamplePageDevice : public ImageDevice {
public:
    explicit SamplePageDevice(std::filesystem::path page);

    ResolutionChoice Resolutions() override;
    std::optional<std::pair<double, double>> BedSize() override;
    bool HasFeeder() override { return true; }
    bool DocumentLoaded() override;

    DeviceStatus Start(const ScanSettings& settings) override;
    std::optional<ImageParameters> Parameters() override;
    DeviceStatus Read(std::uint8_t* buffer, std::size_t length, std::size_t& read) override;
    void Cancel() override;

    static constexpr int kPageResolution = 300;

private:
    bool Load();
    void FillRow();

    std::filesystem::path path_;
    int pageWidth_ = 0, pageHeight_ = 0;
    std::vector<std::uint8_t> page_;

    bool scanning_ = false;
    ImageParameters image_;
    int originX_ = 0, originY_ = 0;
    int row_ = 0;
    std::vector<std::uint8_t> rowBytes_;
    std::size_t rowOffset_ = 0;
};

}
