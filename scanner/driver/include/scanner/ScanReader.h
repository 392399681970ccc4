#pragma once

#include "scanner/PMDriver.h"

#include <cstdint>
#include <span>

inline namespace COPIVA_PIXEL_NS {

// The image a source delivers.
struct ImageInfo {
    int width = 0, height = 0, samples = 0, bitsPerSample = 0, xDpi = 0, yDpi = 0;
    int reserved[4] = {};

    int BitsPerPixel() const { return samples * bitsPerSample; }
    // Lines padded to 4 bytes.
    std::int64_t BytesPerLine() const { return ((std::int64_t(BitsPerPixel()) * width + 31) & ~std::int64_t(31)) / 8; }
};

class ImageSourceRoot {
public:
    virtual ~ImageSourceRoot() = default;
};

// A source of whole image lines.
class ImageSource : public ImageSourceRoot {
public:
    enum Status { kReady = 0, kNotStarted = 3, kStopped = 5 };

    virtual int Begin() = 0;
    virtual int GetInfo(ImageInfo& info) = 0;
    virtual int Query() = 0;
    // Bytes of whole lines put into the buffer; 0 when nothing was read.
    virtual int Read(std::span<std::uint8_t> buffer) = 0;
    virtual int Restart() = 0;
    virtual int End() = 0;

    // 24-bit lines turned from red, green, blue into blue, green, red.
    bool swap = false;
    // Nothing more is read.
    bool stop = false;
};

// Lines of one scan of an area through a PMDriver (not owned).
class ScanReader : public ImageSource {
public:
    ScanReader(PMDriver& driver, const ScanSettings& settings);
    ScanReader(PMDriver& driver, HundredthsRect area, const ScanSettings& settings);
    ScanReader(PMDriver& driver, HundredthsRect area) : ScanReader(driver, area, ScanSettings()) { }
    explicit ScanReader(PMDriver& driver) : ScanReader(driver, ScanSettings()) { }

    // kReady, kNotStarted when the driver does not open or start, kStopped.
    int Begin() override;
    int GetInfo(ImageInfo& info) override;
    int Query() override { return 0; }
    int Read(std::span<std::uint8_t> buffer) override;
    int Restart() override;
    // Aborts an unfinished scan and drains what the driver still holds (at
    // most the lines left), then closes the driver.
    int End() override;

    int LinesRead() const { return linesRead_; }

private:
    ImageInfo info_;
    int linesRead_ = 0;
    PMDriver& driver_;
    ScanSettings settings_;
    HundredthsRect area_;
    int areaWidth_ = 0, areaHeight_ = 0;
    int imageWidth_ = 0, imageHeight_ = 0;
};

// Answers 0; nothing calls it.
int ScanReaderQuery();

}
