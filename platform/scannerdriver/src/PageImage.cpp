/*
 * Loads a binary PPM or PGM into 8-bit red, green, blue and works out which page pixel lies under
 * a scan pixel. Parse validates the header and the amount of data before it allocates, then
 * rescales each sample. PageSampler uses integer arithmetic throughout; Prepare must run with the
 * scan width before At is used, because At looks its column up in the table built there.
 */
#include "PageImage.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>

namespace scannerdriver {
namespace {

void Fail(std::string* error, const char* why)
{
    if (error) *error = why;
}

// Skips white space and comments of a PNM header.
void SkipSpace(std::string_view bytes, std::size_t& at)
{
    while (at < bytes.size()) {
        const char c = bytes[at];
        if (c == '#') {
            while (at < bytes.size() && bytes[at] != '\n') ++at;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') {
            ++at;
        } else {
            break;
        }
    }
}

// Leaves `at` on the byte just after the digits, which Parse relies on to find the samples. At the
// end of the data from_chars sees an empty range and fails.
bool HeaderNumber(std::string_view bytes, std::size_t& at, std::uint32_t& value)
{
    SkipSpace(bytes, at);
    const auto result = std::from_chars(bytes.data() + at, bytes.data() + bytes.size(), value);
    if (result.ec != std::errc()) return false;
    at = static_cast<std::size_t>(result.ptr - bytes.data());
    return true;
}

}

std::optional<PageImage> PageImage::Read(const std::filesystem::path& file, std::string* error)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        Fail(error, "cannot open the page image");
        return std::nullopt;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Parse(bytes, error);
}

std::optional<PageImage> PageImage::Parse(std::string_view bytes, std::string* error)
{
    if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '6' && bytes[1] != '5')) {
        Fail(error, "not a binary PPM or PGM");
        return std::nullopt;
    }
    const bool colour = bytes[1] == '6';
    std::size_t at = 2;
    std::uint32_t width = 0, height = 0, maxValue = 0;
    if (!HeaderNumber(bytes, at, width) || !HeaderNumber(bytes, at, height) || !HeaderNumber(bytes, at, maxValue)) {
        Fail(error, "damaged header");
        return std::nullopt;
    }
    // Bounding both sides first keeps the later products small: 20000 x 20000 x 3 is 1.2 billion
    // bytes at most.
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
        Fail(error, "image size out of range");
        return std::nullopt;
    }
    if (maxValue == 0 || maxValue > 65535) {
        Fail(error, "sample range out of range");
        return std::nullopt;
    }
    // Exactly one white-space byte separates the header from the samples.
    if (at >= bytes.size()) {
        Fail(error, "no samples");
        return std::nullopt;
    }
    // Skips one byte and no more. Calling SkipSpace here would also swallow leading samples whose
    // value happens to be a white-space code, such as 10.
    ++at;
    const std::size_t channels = colour ? 3 : 1;
    const std::size_t sampleBytes = maxValue > 255 ? 2 : 1;
    const std::size_t samples = std::size_t(width) * height * channels;
    // Counts whole samples in what is left, so an odd trailing byte of 16-bit data does not count.
    // Surplus bytes after the image are ignored.
    if ((bytes.size() - at) / sampleBytes < samples) {
        Fail(error, "the samples are cut short");
        return std::nullopt;
    }
    PageImage page;
    page.width_ = width;
    page.height_ = height;
    page.pixels_.resize(std::size_t(width) * height * 3);
    const auto* in = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
    auto sample = [&](std::size_t i) -> std::uint8_t {
        // Two-byte samples are stored high byte first.
        const std::uint32_t value = sampleBytes == 2 ? (std::uint32_t(in[2 * i]) << 8 | in[2 * i + 1]) : in[i];
        const std::uint32_t clipped = std::min(value, maxValue);
        // Adding half of maxValue rounds to nearest: with maxValue 100, a sample of 50 gives
        // (12750 + 50) / 100 = 128. Clipping beforehand keeps the result within 255.
        return static_cast<std::uint8_t>((clipped * 255 + maxValue / 2) / maxValue);
    };
    // A colour sample maps to one output byte; grey sample i fills bytes 3i to 3i + 2, so Pixel
    // works the same for both formats.
    for (std::size_t i = 0; i < samples; ++i) {
        if (colour)
            page.pixels_[i] = sample(i);
        else
            std::fill_n(page.pixels_.begin() + static_cast<std::ptrdiff_t>(i * 3), 3, sample(i));
    }
    return page;
}

// Keeps only the address of `page`, which must outlive the sampler. Bed sides and scale are raised
// to at least 1 so that Map never divides by zero.
PageSampler::PageSampler(const PageImage& page, std::uint32_t bedWidth, std::uint32_t bedHeight, std::int64_t left,
                         std::int64_t top, std::int64_t dpi, std::int64_t magnification)
    : page_(&page), bedWidth_(std::max<std::uint32_t>(bedWidth, 1)), bedHeight_(std::max<std::uint32_t>(bedHeight, 1)),
      left_(left), top_(top), scale_(std::max<std::int64_t>(dpi * magnification, 1))
{
}

void PageSampler::Prepare(std::uint32_t width)
{
    // The column for a given x is the same in every row, so it is computed once per scan rather
    // than once per pixel.
    columns_.resize(width);
    for (std::uint32_t x = 0; x < width; ++x) columns_[x] = Map(left_, x, page_->Width(), bedWidth_);
}

std::uint32_t PageSampler::Row(std::uint32_t y) const { return Map(top_, y, page_->Height(), bedHeight_); }

std::uint32_t PageSampler::Map(std::int64_t origin, std::uint32_t index, std::uint32_t pageSide,
                               std::uint32_t bedSide) const
{
    // Centre of scan pixel `index`, in 1/20000 inch: origin (1/100 inch)
    // plus (index + 1/2) / (dpi x magnification / 100) inches.
    const std::int64_t position = 2 * origin * scale_ + 20000 * std::int64_t(index) + 10000;
    // Dividing by 2 x scale turns the position into 1/100 inch. With origin 20, 5 dpi, 100 percent
    // and index 0, the position is 20000 + 10000 = 30000; on a 10-pixel page over a 100-unit bed
    // that is 300000 / 100000 = pixel 3.
    const std::int64_t page = position * pageSide / (2 * std::int64_t(bedSide) * scale_);
    // Areas that reach past the bed repeat the edge pixel instead of reading outside the page.
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(page, 0, std::int64_t(pageSide) - 1));
}

}
