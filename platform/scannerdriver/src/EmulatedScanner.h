/*
 * Models a scanner session as a command channel plus an image channel. Write takes a command and
 * queues its reply bytes, which Read then hands out. For an image, the setters come first,
 * InitAcquire opens the acquisition and fills the record with its size, and repeated AcquireImage
 * calls deliver lines until the record flags the last ones.
 */
#pragma once

#include "EmulatorConfig.h"
#include "PageImage.h"
#include "platform/ScannerDriverAbi.h"

#include <cstdint>
#include <deque>
#include <optional>

namespace scannerdriver {

// One session with the emulated scanner: its settings, the bytes queued for
// PMRead, and the acquisition in progress. Not locked: the entry points
// serialise every call.
class EmulatedScanner {
public:
    explicit EmulatedScanner(EmulatorConfig config);

    std::int32_t Status() const { return config_.notReady ? 0 : 1; }
    std::int32_t Write(const std::uint8_t* bytes, std::int32_t count);
    // All or nothing: with 7 bytes queued, a request for 8 returns 0 and leaves the queue as it
    // was, while requests for 4 and then 3 both return 1.
    std::int32_t Read(std::uint8_t* buffer, std::int32_t count);
    std::int32_t GetRom(char* text) const;
    std::int32_t GetResolutions(const std::uint16_t** table) const;
    void GetMaxScan(std::uint16_t* width, std::uint16_t* height) const;
    void GetZoomRange(std::uint16_t* minimum, std::uint16_t* maximum, std::uint16_t* step) const;

    void SetResolution(std::int32_t dpi);
    void SetMagnification(std::int32_t percent);
    void SetImageSize(std::int32_t width, std::int32_t height, std::int32_t left, std::int32_t top);
    void SetPixelType(std::int32_t type);
    void Reset();

    void InitAcquire(AcquisitionRecord* record);
    void AcquireImage(std::uint8_t* buffer, std::uint32_t bytes, AcquisitionRecord* record);
    void Abort();

private:
    struct Acquisition {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint32_t nextLine = 0;
        bool grey = false;
        bool aborted = false;
        // PageSampler keeps a plain pointer to its PageImage, so that page must stay alive and in
        // place for as long as this sampler is used.
        std::optional<PageSampler> sampler;
    };

    void Queue(const std::uint8_t* bytes, std::size_t count);
    std::uint16_t MaxResolution() const;
    const PageImage* Page();

    EmulatorConfig config_;
    std::deque<std::uint8_t> replies_;
    std::int32_t dpi_ = 0;
    std::int32_t magnification_ = 100;
    std::int32_t pixelType_ = kPixelColour;
    // The area in 1/100 inch; the whole bed until one is set.
    std::int32_t areaLeft_ = 0;
    std::int32_t areaTop_ = 0;
    std::int32_t areaWidth_ = 0;
    std::int32_t areaHeight_ = 0;
    std::optional<PageImage> page_;
    bool pageTried_ = false;
    std::optional<Acquisition> acquisition_;
};

}
