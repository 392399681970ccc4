/*
 * Plays the scanner behind the driver calls: it queues replies to two-byte commands, keeps the
 * scan settings within the configured limits, and renders the configured page line by line.
 * InitAcquire freezes the current settings into an acquisition, and AcquireImage then delivers it
 * in as many calls as the buffer size demands. Later changes to the settings therefore wait for
 * the next InitAcquire. Configuration switches produce refusals, bad headers, short deliveries and
 * early ends. Nothing here locks, so callers must take turns.
 */
#include "EmulatedScanner.h"

#include <algorithm>
#include <cstring>

namespace scannerdriver {

EmulatedScanner::EmulatedScanner(EmulatorConfig config) : config_(std::move(config))
{
    // The limits are repaired before Reset runs, because MaxResolution needs at least one entry.
    // The zoom bounds must be in order for the clamp in SetMagnification: a range of 50 to 25
    // becomes 50 to 50.
    if (config_.resolutions.empty()) config_.resolutions.push_back(300);
    config_.zoomMin = std::max<std::uint16_t>(config_.zoomMin, 1);
    config_.zoomMax = std::max(config_.zoomMax, config_.zoomMin);
    Reset();
}

void EmulatedScanner::Reset()
{
    dpi_ = 300;
    // A scanner whose best resolution is 200 starts at 200, not 300.
    dpi_ = std::min<std::int32_t>(dpi_, MaxResolution());
    magnification_ = 100;
    pixelType_ = kPixelColour;
    areaLeft_ = 0;
    areaTop_ = 0;
    areaWidth_ = config_.bedWidth;
    areaHeight_ = config_.bedHeight;
}

std::uint16_t EmulatedScanner::MaxResolution() const
{
    return *std::max_element(config_.resolutions.begin(), config_.resolutions.end());
}

void EmulatedScanner::Queue(const std::uint8_t* bytes, std::size_t count)
{
    replies_.insert(replies_.end(), bytes, bytes + count);
}

// Accepts exactly two bytes, escape and command. Anything else answers 0 and leaves the reply
// queue as it was.
std::int32_t EmulatedScanner::Write(const std::uint8_t* bytes, std::int32_t count)
{
    if (config_.refuseCommands || bytes == nullptr || count != 2 || bytes[0] != kEscape) return 0;
    switch (bytes[1]) {
    case kCommandReset: {
        // Resolution, area and magnification are sent as they are set, not
        // after a reset: the reset leaves them.
        const std::uint8_t ack = kAck;
        Queue(&ack, 1);
        return 1;
    }
    case kCommandIdentity: {
        const std::size_t count16 = config_.identity.size();
        // The count goes low byte first: an identity of 300 bytes is sent as 0x2C, 0x01. A caller
        // can read these four bytes first and then ask for exactly that many.
        const std::uint8_t header[kReplyHeaderBytes] = {
            kStx,
            static_cast<std::uint8_t>(config_.badHeader ? kStatusError : 0),
            static_cast<std::uint8_t>(count16 & 0xFF),
            static_cast<std::uint8_t>((count16 >> 8) & 0xFF),
        };
        Queue(header, sizeof header);
        Queue(config_.identity.data(), config_.identity.size());
        return 1;
    }
    default:
        return 0;
    }
}

std::int32_t EmulatedScanner::Read(std::uint8_t* buffer, std::int32_t count)
{
    // All or nothing: a read of more than is queued takes nothing.
    if (buffer == nullptr || count <= 0 || static_cast<std::size_t>(count) > replies_.size()) return 0;
    std::copy_n(replies_.begin(), count, buffer);
    replies_.erase(replies_.begin(), replies_.begin() + count);
    return 1;
}

std::int32_t EmulatedScanner::GetRom(char* text) const
{
    if (text == nullptr) return 0;
    // Keeps one byte for the closing zero, so at most 127 bytes of text are copied.
    const std::size_t length = std::min<std::size_t>(config_.rom.size(), kRomTextBytes - 1);
    std::memcpy(text, config_.rom.data(), length);
    text[length] = '\0';
    return 1;
}

// Hands out the configuration's own array, not a copy; it lives as long as this scanner.
std::int32_t EmulatedScanner::GetResolutions(const std::uint16_t** table) const
{
    if (table == nullptr) return 0;
    *table = config_.resolutions.data();
    return static_cast<std::int32_t>(config_.resolutions.size());
}

void EmulatedScanner::GetMaxScan(std::uint16_t* width, std::uint16_t* height) const
{
    if (width) *width = config_.bedWidth;
    if (height) *height = config_.bedHeight;
}

void EmulatedScanner::GetZoomRange(std::uint16_t* minimum, std::uint16_t* maximum, std::uint16_t* step) const
{
    if (minimum) *minimum = config_.zoomMin;
    if (maximum) *maximum = config_.zoomMax;
    if (step) *step = config_.zoomStep;
}

// Only the range is enforced, not membership of the table: with a maximum of 600, 450 stays 450
// and 1200 becomes 600.
void EmulatedScanner::SetResolution(std::int32_t dpi) { dpi_ = std::clamp<std::int32_t>(dpi, 1, MaxResolution()); }

void EmulatedScanner::SetMagnification(std::int32_t percent)
{
    magnification_ = std::clamp<std::int32_t>(percent, config_.zoomMin, config_.zoomMax);
}

void EmulatedScanner::SetImageSize(std::int32_t width, std::int32_t height, std::int32_t left, std::int32_t top)
{
    // The bed bounds every area: what lies beyond it is not scanned.
    const std::int32_t bedWidth = config_.bedWidth;
    const std::int32_t bedHeight = config_.bedHeight;
    areaLeft_ = std::clamp(left, 0, bedWidth);
    areaTop_ = std::clamp(top, 0, bedHeight);
    // Uses the corner already limited above, so the order matters. On a bed 850 wide, left 800 and
    // width 200 leave a width of 50; a corner at the edge leaves 0.
    areaWidth_ = std::clamp(width, 0, bedWidth - areaLeft_);
    areaHeight_ = std::clamp(height, 0, bedHeight - areaTop_);
}

void EmulatedScanner::SetPixelType(std::int32_t type)
{
    if (type == kPixelGrey || type == kPixelColour) pixelType_ = type;
}

// Reads the page at the first need and keeps it. The flag is set before reading, so a page that
// cannot be read is not tried again in this session. Null means there is no page.
const PageImage* EmulatedScanner::Page()
{
    if (!pageTried_) {
        pageTried_ = true;
        if (!config_.page.empty()) page_ = PageImage::Read(config_.page);
    }
    return page_ ? &*page_ : nullptr;
}

void EmulatedScanner::InitAcquire(AcquisitionRecord* record)
{
    if (record == nullptr) return;
    *record = AcquisitionRecord {};
    // The old acquisition goes before the checks, so a failed start cannot leave an earlier image
    // to be delivered.
    acquisition_.reset();
    const PageImage* page = Page();
    if (config_.notReady || page == nullptr) return;
    Acquisition acquisition;
    // The factor 10000 takes out the percent and the hundredths in one division at the end: 850 at
    // 300 dpi and 100 percent gives 850 * 30000 / 10000 = 2550 pixels. The product needs 64 bits,
    // and fractions of a pixel are dropped.
    const std::int64_t scale = std::int64_t(dpi_) * magnification_;
    acquisition.width = static_cast<std::uint32_t>(std::int64_t(areaWidth_) * scale / 10000);
    acquisition.height = static_cast<std::uint32_t>(std::int64_t(areaHeight_) * scale / 10000);
    acquisition.grey = pixelType_ == kPixelGrey;
    acquisition.sampler.emplace(*page, config_.bedWidth, config_.bedHeight, areaLeft_, areaTop_, dpi_, magnification_);
    acquisition.sampler->Prepare(acquisition.width);
    record->status = 1;
    // Only the reported width is inflated, 100 becoming 6401; the acquisition keeps the real one,
    // which AcquireImage reports and delivers.
    record->width = static_cast<std::int32_t>(config_.oversizeImage ? acquisition.width * 64 + 1 : acquisition.width);
    record->height = static_cast<std::int32_t>(acquisition.height);
    acquisition_ = std::move(acquisition);
}

void EmulatedScanner::AcquireImage(std::uint8_t* buffer, std::uint32_t bytes, AcquisitionRecord* record)
{
    if (record == nullptr) return;
    *record = AcquisitionRecord {};
    // Without a successful InitAcquire the record stays all zero, so the status says failure.
    if (!acquisition_) return;
    Acquisition& a = *acquisition_;
    record->width = static_cast<std::int32_t>(a.width);
    record->height = static_cast<std::int32_t>(a.height);
    // A page that ends early ends where the configuration says.
    const std::uint32_t end
        = config_.endAfter > 0 ? std::min<std::uint32_t>(a.height, std::uint32_t(config_.endAfter)) : a.height;
    // The comparison comes before the subtraction because the numbers are unsigned and would wrap
    // below zero. An abort counts as nothing left.
    const std::uint32_t remaining = a.aborted || a.nextLine >= end ? 0 : end - a.nextLine;
    if (remaining == 0) {
        // Drained: nothing more, and the end is said again.
        record->status = 1;
        record->lastLines = 1;
        // The end is repeated just once: the next call finds no acquisition and answers status 0
        // until InitAcquire succeeds again.
        acquisition_.reset();
        return;
    }
    const std::size_t rowBytes = std::size_t(a.width) * (a.grey ? 1 : 3);
    // Rounds a line up to a multiple of four bytes: five colour pixels take 15 bytes and fill 16.
    const std::size_t stride = (rowBytes + 3) & ~std::size_t(3);
    // A buffer too small for one line answers status 0 but keeps the acquisition, so the caller
    // can try again with a larger one. The test for 0 also protects the division below when the
    // width is 0.
    if (buffer == nullptr || stride == 0 || bytes < stride) return;
    // Only whole lines are delivered: 1000 bytes at 16 per line hold 62, and the last 8 bytes stay
    // untouched.
    std::uint32_t lines = std::min<std::uint32_t>(static_cast<std::uint32_t>(bytes / stride), remaining);
    if (config_.shortDelivery > 0)
        lines = std::min<std::uint32_t>(lines, static_cast<std::uint32_t>(config_.shortDelivery));
    for (std::uint32_t i = 0; i < lines; ++i) {
        std::uint8_t* out = buffer + stride * i;
        const std::uint32_t y = a.nextLine + i;
        for (std::uint32_t x = 0; x < a.width; ++x) {
            const std::uint8_t* rgb = a.sampler->At(x, y);
            if (a.grey) {
                out[x] = GreyOf(rgb);
            } else {
                out[3 * x] = rgb[0];
                out[3 * x + 1] = rgb[1];
                out[3 * x + 2] = rgb[2];
            }
        }
        // Clears the padding, so no old buffer contents pass for image data.
        std::memset(out + rowBytes, 0, stride - rowBytes);
    }
    a.nextLine += lines;
    record->status = 1;
    record->linesDelivered = static_cast<std::int32_t>(lines);
    // Says the end together with the last lines. The acquisition stays until one more call, which
    // takes the drained path above.
    record->lastLines = a.nextLine >= end ? 1 : 0;
}

// Only marks the acquisition. The next AcquireImage then reports success with no lines and the end
// set, not an error; with nothing running this does nothing.
void EmulatedScanner::Abort()
{
    if (acquisition_) acquisition_->aborted = true;
}

}
