#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scannerdriver {

// The page lying on the emulated bed: a binary PPM (P6) or PGM (P5) that
// covers the whole bed, held as 8-bit red, green, blue.
class PageImage {
public:
    static constexpr std::uint32_t kMaxSide = 20000;

    // Nullopt (and why in `error`) for a missing, damaged or oversized file.
    static std::optional<PageImage> Read(const std::filesystem::path& file, std::string* error = nullptr);
    static std::optional<PageImage> Parse(std::string_view bytes, std::string* error = nullptr);

    std::uint32_t Width() const { return width_; }
    std::uint32_t Height() const { return height_; }
    const std::uint8_t* Pixel(std::uint32_t x, std::uint32_t y) const
    {
        return pixels_.data() + (std::size_t(y) * width_ + x) * 3;
    }

private:
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::vector<std::uint8_t> pixels_;
};

// Maps the pixels of a scan onto the page: a scan at `dpi` and
// `magnification` percent of the area (1/100 inch) samples, for each of its
// pixels, the page pixel under that pixel's centre.
class PageSampler {
public:
    PageSampler(const PageImage& page, std::uint32_t bedWidth, std::uint32_t bedHeight, std::int64_t left,
                std::int64_t top, std::int64_t dpi, std::int64_t magnification);

    // Red, green, blue of scan pixel (x, y).
    const std::uint8_t* At(std::uint32_t x, std::uint32_t y) const
    {
        return page_->Pixel(columns_[x < columns_.size() ? x : 0], Row(y));
    }
    void Prepare(std::uint32_t width);
    std::uint32_t Row(std::uint32_t y) const;

private:
    std::uint32_t Map(std::int64_t origin, std::uint32_t index, std::uint32_t pageSide, std::uint32_t bedSide) const;

    const PageImage* page_;
    std::uint32_t bedWidth_;
    std::uint32_t bedHeight_;
    std::int64_t left_;
    std::int64_t top_;
    std::int64_t scale_; // dpi x magnification
    std::vector<std::uint32_t> columns_;
};

// 8-bit grey of a red, green, blue pixel.
inline std::uint8_t GreyOf(const std::uint8_t* rgb)
{
    return static_cast<std::uint8_t>((299u * rgb[0] + 587u * rgb[1] + 114u * rgb[2] + 500u) / 1000u);
}

}
