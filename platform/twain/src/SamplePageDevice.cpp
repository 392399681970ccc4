/*
 * Plays a scanner from a PPM file. Start checks that the file is there, loads it once, and turns
 * the asked area from inches into pixels at the asked resolution. Read then hands out the image as
 * an unpadded byte stream: it copies from a one-row buffer and has FillRow sample the next row
 * whenever that buffer is used up. Parameters and Read give results only between a successful
 * Start and the next Cancel.
 */
#include "SamplePageDevice.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>

namespace twain_dsm {

namespace {

constexpr double kBedWidth = 8.5;
constexpr double kBedHeight = 11.7;
// Larger pages are refused rather than read into memory.
constexpr int kLargestSide = 6000;

// Reads one decimal header field of a binary PPM, skipping white space and comments.
bool ReadField(std::istream& in, int& value)
{
    int c = in.get();
    while (c != EOF && (std::isspace(c) || c == '#')) {
        if (c == '#')
            while (c != EOF && c != '\n') c = in.get();
        c = in.get();
    }
    std::string digits;
    // Nine digits at most, so the value fits an int; a tenth digit is then no white space and
    // fails the check below.
    while (c != EOF && std::isdigit(c) && digits.size() < 9) {
        digits.push_back(static_cast<char>(c));
        c = in.get();
    }
    // The one white space after the digits is consumed here. After the third field the stream
    // therefore stands on the first pixel byte.
    if (digits.empty() || c == EOF || !std::isspace(c)) return false;
    return std::from_chars(digits.data(), digits.data() + digits.size(), value).ec == std::errc();
}

}

SamplePageDevice::SamplePageDevice(std::filesystem::path page) : path_(std::move(page)) { }

bool SamplePageDevice::Load()
{
    // A page once loaded is kept for later scans. The members are set only after the whole file
    // was read, so a failed load leaves page_ empty and the next Start tries again.
    if (!page_.empty()) return true;
    std::ifstream in(path_, std::ios::binary);
    char magic[2] {};
    if (!in.read(magic, 2) || magic[0] != 'P' || magic[1] != '6') return false;
    int width = 0, height = 0, maximum = 0;
    if (!ReadField(in, width) || !ReadField(in, height) || !ReadField(in, maximum)) return false;
    if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide || maximum != 255) return false;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    if (!in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()))) return false;
    page_ = std::move(pixels);
    pageWidth_ = width;
    pageHeight_ = height;
    return true;
}

ResolutionChoice SamplePageDevice::Resolutions()
{
    ResolutionChoice choice;
    choice.minimum = 50;
    choice.maximum = 600;
    choice.step = 1;
    return choice;
}

std::optional<std::pair<double, double>> SamplePageDevice::BedSize() { return std::make_pair(kBedWidth, kBedHeight); }

bool SamplePageDevice::DocumentLoaded()
{
    // With the error code, a file system error counts as "no document" instead of throwing.
    std::error_code error;
    return std::filesystem::is_regular_file(path_, error);
}

DeviceStatus SamplePageDevice::Start(const ScanSettings& settings)
{
    Cancel();
    if (!DocumentLoaded()) return DeviceStatus::NoDocument;
    if (!Load() || settings.resolution <= 0) return DeviceStatus::Failed;
    const double resolution = settings.resolution;
    // An edge that is not past its opposite one means the end of the bed: left 1 with right 0
    // scans from 1 to 8.5 inches.
    double right = settings.right > settings.left ? settings.right : kBedWidth;
    double bottom = settings.bottom > settings.top ? settings.bottom : kBedHeight;
    right = std::min(right, kBedWidth);
    bottom = std::min(bottom, kBedHeight);
    originX_ = static_cast<int>(std::lround(settings.left * resolution));
    originY_ = static_cast<int>(std::lround(settings.top * resolution));
    const int endX = static_cast<int>(std::lround(right * resolution));
    const int endY = static_cast<int>(std::lround(bottom * resolution));
    if (endX <= originX_ || endY <= originY_) return DeviceStatus::Failed;
    // The size is the difference of the rounded edges: the whole bed at 300 dpi is 2550 by 3510
    // pixels.
    image_.width = endX - originX_;
    image_.lines = endY - originY_;
    image_.bytesPerPixel = settings.colour ? 3 : 1;
    image_.resolution = settings.resolution;
    row_ = 0;
    rowBytes_.assign(static_cast<std::size_t>(image_.width) * static_cast<std::size_t>(image_.bytesPerPixel), 0);
    // Marks the empty buffer as used up, so that the first Read fills row 0.
    rowOffset_ = rowBytes_.size();
    scanning_ = true;
    return DeviceStatus::Good;
}

std::optional<ImageParameters> SamplePageDevice::Parameters()
{
    if (!scanning_) return std::nullopt;
    return image_;
}

// One output row by nearest-pixel sampling; outside the page the bed is white.
void SamplePageDevice::FillRow()
{
    const double scale = static_cast<double>(kPageResolution) / image_.resolution;
    // The 0.5 samples at the middle of an output pixel. At 150 dpi the scale is 2 and row 0 takes
    // source row 1; at 600 dpi it is 0.5 and rows 0 and 1 both take source row 0.
    const int sourceY = static_cast<int>(std::floor((originY_ + row_ + 0.5) * scale));
    for (int x = 0; x < image_.width; ++x) {
        const int sourceX = static_cast<int>(std::floor((originX_ + x + 0.5) * scale));
        std::uint8_t r = 255, g = 255, b = 255;
        if (sourceX >= 0 && sourceX < pageWidth_ && sourceY >= 0 && sourceY < pageHeight_) {
            const std::uint8_t* p = &page_[(static_cast<std::size_t>(sourceY) * static_cast<std::size_t>(pageWidth_)
                                            + static_cast<std::size_t>(sourceX))
                                           * 3];
            r = p[0];
            g = p[1];
            b = p[2];
        }
        if (image_.bytesPerPixel == 3) {
            rowBytes_[static_cast<std::size_t>(x) * 3] = r;
            rowBytes_[static_cast<std::size_t>(x) * 3 + 1] = g;
            rowBytes_[static_cast<std::size_t>(x) * 3 + 2] = b;
        } else {
            // The weights add up to 100, so white stays 255.
            rowBytes_[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>((r * 30 + g * 59 + b * 11) / 100);
        }
    }
    ++row_;
    rowOffset_ = 0;
}

DeviceStatus SamplePageDevice::Read(std::uint8_t* buffer, std::size_t length, std::size_t& read)
{
    read = 0;
    if (!scanning_) return DeviceStatus::EndOfImage;
    while (read < length) {
        if (rowOffset_ == rowBytes_.size()) {
            // A last, shorter piece is still returned as Good; the call after it reports
            // EndOfImage with no bytes.
            if (row_ == image_.lines) return read > 0 ? DeviceStatus::Good : DeviceStatus::EndOfImage;
            FillRow();
        }
        const std::size_t n = std::min(length - read, rowBytes_.size() - rowOffset_);
        std::copy_n(rowBytes_.begin() + static_cast<std::ptrdiff_t>(rowOffset_), n, buffer + read);
        rowOffset_ += n;
        read += n;
    }
    return DeviceStatus::Good;
}

void SamplePageDevice::Cancel() { scanning_ = false; }

}
