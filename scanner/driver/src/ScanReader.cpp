/*
 * Runs one scan through a PMDriver and hands the image out as raw lines. Begin opens the driver,
 * starts the scan and fixes the image's description; Read then delivers whole lines until
 * linesRead_ reaches the height; End aborts and drains what is left and closes the driver. Restart
 * is End followed by Begin.
 */
#include "scanner/ScanReader.h"

#include <algorithm>
#include <vector>

inline namespace COPIVA_PIXEL_NS {

ScanReader::ScanReader(PMDriver& driver, const ScanSettings& settings)
    : ScanReader(driver, driver.GetMaxArea(), settings)
{
}

ScanReader::ScanReader(PMDriver& driver, HundredthsRect area, const ScanSettings& settings)
    : driver_(driver), settings_(settings), area_(area)
{
}

int ScanReader::Begin()
{
    areaWidth_ = area_.right - area_.left;
    areaHeight_ = area_.bottom - area_.top;
    linesRead_ = 0;
    driver_.SetMagnification(settings_.magnification);
    driver_.SetSettings(&settings_);
    if (!driver_.Open()) return kNotStarted;
    scannerdriver::AcquisitionRecord record {};
    if (!driver_.StartScan(&record, area_)) {
        driver_.Close();
        return kNotStarted;
    }
    // Pixels per inch of the original, magnification included; the area is in hundredths of an
    // inch. With 300 pixels per inch a width of 850 gives 300 * 850 / 100 = 2550. The product is
    // formed in 64 bits so that it cannot overflow an int.
    const int perInch = driver_.InchesToPixels(driver_.GetMagnification() / 100.0f);
    imageWidth_ = int(std::int64_t(perInch) * areaWidth_ / 100);
    imageHeight_ = int(std::int64_t(perInch) * areaHeight_ / 100);
    info_ = {};
    info_.width = imageWidth_;
    info_.height = imageHeight_;
    info_.samples = 1;
    info_.bitsPerSample = driver_.GetBitsPerPixel();
    info_.xDpi = driver_.GetXResolution();
    info_.yDpi = driver_.GetYResolution();
    return stop ? kStopped : kReady;
}

int ScanReader::GetInfo(ImageInfo& info)
{
    info = info_;
    return 0;
}

int ScanReader::Read(std::span<std::uint8_t> buffer)
{
    const std::int64_t lineBytes = info_.BytesPerLine();
    // An image without width has no lines to read.
    if (lineBytes <= 0 || lineBytes > 0x7FFFFFFF || stop || linesRead_ >= info_.height) return 0;
    // Whole lines only: a buffer of 1000 bytes with lines of 300 takes 3 lines, or fewer near the
    // end of the image.
    const std::int64_t wanted
        = std::min<std::int64_t>(std::int64_t(buffer.size()) / lineBytes, info_.height - linesRead_);
    const std::size_t n = std::size_t(wanted * lineBytes);
    if (n == 0) return 0;
    int lines = 0;
    if (!swap || info_.BitsPerPixel() < 24) {
        lines = driver_.Read(buffer.first(n), int(lineBytes));
    } else {
        // The driver fills a block of its own, so the caller's buffer changes only in lines that
        // were delivered.
        std::vector<std::uint8_t> block(n);
        lines = driver_.Read(block, int(lineBytes));
        for (int l = 0; l < lines; ++l) {
            const std::uint8_t* in = block.data() + std::size_t(l) * lineBytes;
            std::uint8_t* out = buffer.data() + std::size_t(l) * lineBytes;
            std::copy_n(in, lineBytes, out);
            for (int x = 0; x < info_.width; ++x) std::swap(out[3 * x], out[3 * x + 2]);
        }
    }
    linesRead_ += lines;
    return int(lines * lineBytes);
}

int ScanReader::End()
{
    // An unfinished image is aborted first and then read until the driver answers no more lines.
    if (linesRead_ < info_.height && driver_.IsOpen()) {
        driver_.Abort();
        const std::int64_t lineBytes = info_.BytesPerLine();
        if (lineBytes > 0 && lineBytes <= 0x7FFFFFFF) {
            std::vector<std::uint8_t> line(static_cast<std::size_t>(lineBytes));
            // A driver that keeps answering lines is drained no further than
            // the image's own.
            for (int left = info_.height - linesRead_; left > 0 && driver_.IsOpen(); --left)
                if (driver_.Read(line, int(lineBytes)) == 0) break;
        }
    }
    driver_.Close();
    return 0;
}

int ScanReader::Restart()
{
    // With the count at zero End treats even a finished image as unfinished, so an open driver is
    // aborted before Begin starts anew.
    linesRead_ = 0;
    int answer = End();
    if (answer == 0) answer = Begin();
    return answer;
}

int ScanReaderQuery() { return 0; }

}
