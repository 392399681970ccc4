#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace twain_dsm {

// What the source negotiated, handed to the device when a scan starts.
struct ScanSettings {
    bool colour = true;
    int resolution = 300;
    // Inches from the bed's top left corner; right/bottom 0 = the whole bed.
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
};

// The resolutions a device offers: a list, or a range with a step.
struct ResolutionChoice {
    std::vector<int> list;
    int minimum = 0, maximum = 0, step = 1;
    bool IsRange() const { return list.empty(); }
};

struct ImageParameters {
    int width = 0;
    // -1: not known before the scan (hand-held and sheet-fed scanners); the
    // image then ends where the device's data ends.
    int lines = 0;
    int bytesPerPixel = 3; // 1 grey, 3 RGB
    int resolution = 0;
};

enum class DeviceStatus { Good, NoDocument, EndOfImage, Cancelled, Jammed, CoverOpen, Failed };

// One scanning device behind a source: the SANE devices and the built-in
// sample page. Bytes arrive as a stream of rows without padding.
class ImageDevice {
public:
    virtual ~ImageDevice() = default;

    virtual ResolutionChoice Resolutions() = 0;
    // The bed in inches, when the device knows it.
    virtual std::optional<std::pair<double, double>> BedSize() = 0;
    virtual bool HasFeeder() = 0;
    // False only when the device knows that it has no document.
    virtual bool DocumentLoaded() = 0;

    virtual DeviceStatus Start(const ScanSettings& settings) = 0;
    virtual std::optional<ImageParameters> Parameters() = 0;
    // Up to `length` bytes into `buffer`; `read` is the count.
    virtual DeviceStatus Read(std::uint8_t* buffer, std::size_t length, std::size_t& read) = 0;
    virtual void Cancel() = 0;
    // Why the last Start, Parameters or Read failed, in the device's own
    // words; empty when it gave none.
    virtual std::string FailureReason() const { return {}; }
};

}
