/*
 * Keeps a scanner's bed in inches, its resolutions and a crop rectangle, and turns the bed into
 * pixels on request. Load takes bed and resolutions from the model's description or else from
 * built-in defaults. The pixel getters multiply by the current resolution, so their answers change
 * with it. A new crop is clamped to the bed and then cut to hundredths before it is stored;
 * loading or resizing the bed later leaves that crop as it was.
 */
#include "imaging/ScanArea.h"

#include "imaging/DataFolderReaders.h"
#include "imaging/WholeTruncation.h"

#include <algorithm>
#include <charconv>

namespace {

// Each entry is a name, a bar, width and height in inches, and a closing bar, the form that
// ParsePaperSizeList reads.
constexpr std::string_view kBuiltInPaperSizes
    = "3x5| 3.0 5.0 |4x6| 4.0 6.0 |5x7| 5.0 7.0 |8.5x11| 8.48 11.0 |11x17| 11.0 17.0 |";
constexpr int kDefaultResolutions[] = { 50, 72, 120, 180, 240, 300, 360, 600 };
constexpr double kPaperSlack = 0.02;
// An edge typed as 0.29 is 28.999999... hundredths in binary: it stays 0.29
// while 5.567 is still cut to 5.56.
double TruncateToHundredths(double value) { return TruncateKeepingWhole(value * 100.0) / 100.0; }

std::string_view SkipBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

// Takes one number off the front of the text, so that a second call reads the next one. from_chars
// accepts no leading blanks, hence the skip. On failure the text stays at the bad word and the
// result is 0: in "x y" both reads stop at x.
double ReadNumber(std::string_view& text)
{
    text = SkipBlanks(text);
    double value = 0.0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc()) return 0.0;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

}

CScanArea::CScanArea(std::string_view modelName, std::string_view twainSourceName)
{
    Load(modelName, twainSourceName);
    // Needs the bed that Load has just set. Load itself does not touch the crop, so a reload keeps
    // the user's rectangle.
    crop_ = DoubleRect { 0.0, 0.0, width_, height_ };
}

CScanArea::~CScanArea() = default;

int CScanArea::Load(std::string_view modelName, std::string_view twainSourceName)
{
    ScannerCapsRecord record;
    std::vector<int> usable;
    if (!modelName.empty() && ReadScannerFile(modelName, record)) {
        for (std::int16_t dpi : record.resolutions)
            if (dpi > 0 && usable.size() < static_cast<std::size_t>(kMaxResolutions)) usable.push_back(dpi);
    }
    // A description without a usable resolution would make every pixel
    // conversion divide by zero: it counts as unreadable.
    if (!usable.empty()) {
        width_ = record.width;
        height_ = record.height;
        resolutions_ = std::move(usable);
        // The last usable entry in the description's order, not the largest: 100, 200, 400 starts
        // at 400.
        resolution_ = resolutions_.back();
        modelName_ = modelName;
        recordName_ = record.GetName();
        twain_ = record.UsesTwain();
        twainSourceName_ = twain_ ? std::string(twainSourceName) : std::string();
    } else {
        width_ = kDefaultWidth;
        height_ = kDefaultHeight;
        resolutions_.assign(std::begin(kDefaultResolutions), std::end(kDefaultResolutions));
        resolution_ = kDefaultResolution;
        modelName_ = modelName;
        recordName_ = modelName;
        // With no description to ask, a source name alone decides for TWAIN.
        twain_ = !twainSourceName.empty();
        twainSourceName_ = twainSourceName;
    }
    return 1;
}

void CScanArea::SetAreaPixels(int width, int height)
{
    if (resolution_ <= 0) return;
    width_ = static_cast<double>(width) / resolution_;
    height_ = static_cast<double>(height) / resolution_;
}

// A size set in pixels comes back as those pixels at the same resolution; a
// bed in inches is cut to whole pixels.
int CScanArea::GetWidthPixels() const { return static_cast<int>(TruncateKeepingWhole(resolution_ * width_)); }

int CScanArea::GetHeightPixels() const { return static_cast<int>(TruncateKeepingWhole(resolution_ * height_)); }

void CScanArea::GetAreaRectPixels(IntRect& rect) const { rect = IntRect(0, 0, GetWidthPixels(), GetHeightPixels()); }

bool CScanArea::HasResolution(int dpi) const
{
    return std::find(resolutions_.begin(), resolutions_.end(), dpi) != resolutions_.end();
}

bool CScanArea::IsResolutionUsable(int dpi) const
{
    // Twice a listed value counts too: a listed 400 makes 800 usable.
    return std::any_of(resolutions_.begin(), resolutions_.end(),
                       [dpi](int listed) { return listed == dpi || 2 * listed == dpi; });
}

// Cuts an oversized rectangle to the bed first, keeping its left and top, then slides it in from
// the right and bottom, and last from the left and top. Since the size already fits by then, the
// last slide does not push the far edge out again.
void CScanArea::ClampToArea(DoubleRect& rect) const
{
    if (width_ <= rect.Width()) rect.right = rect.left + width_;
    if (height_ <= rect.Height()) rect.bottom = rect.top + height_;
    if (width_ <= rect.right) {
        rect.left -= rect.right - width_;
        rect.right = width_;
    }
    if (height_ <= rect.bottom) {
        rect.top -= rect.bottom - height_;
        rect.bottom = height_;
    }
    if (rect.left < 0.0) {
        rect.right -= rect.left;
        rect.left = 0.0;
    }
    if (rect.top < 0.0) {
        rect.bottom -= rect.top;
        rect.top = 0.0;
    }
}

void CScanArea::StoreTruncated(DoubleRect rect)
{
    crop_ = DoubleRect { TruncateToHundredths(rect.left), TruncateToHundredths(rect.top),
                         TruncateToHundredths(rect.right), TruncateToHundredths(rect.bottom) };
}

void CScanArea::SetCropRect(DoubleRect rect)
{
    ClampToArea(rect);
    StoreTruncated(rect);
}

void CScanArea::SetCropSize(double width, double height)
{
    DoubleRect rect = crop_;
    rect.right = rect.left + width;
    rect.bottom = rect.top + height;
    SetCropRect(rect);
}

void CScanArea::SetZoom(unsigned percent) { zoom_ = std::clamp(percent, 50u, 200u); }

std::vector<PaperSize> CScanArea::BuildFittingPaperList()
{
    if (!paperSizesParsed_) {
        paperSizes_ = ParsePaperSizeList(kBuiltInPaperSizes);
        paperSizesParsed_ = true;
    }
    std::vector<PaperSize> fitting;
    for (const PaperSize& size : paperSizes_)
        if (size.width <= width_ + kPaperSlack && size.height <= height_ + kPaperSlack) fitting.push_back(size);
    return fitting;
}

std::vector<PaperSize> CScanArea::ParsePaperSizeList(std::string_view text)
{
    std::size_t bars = static_cast<std::size_t>(std::count(text.begin(), text.end(), '|'));
    // One entry for two bars, rounded up: a last entry may lack its closing bar, while a trailing
    // name without a bar is ignored.
    std::size_t count = (bars + 1) / 2;
    std::vector<PaperSize> sizes;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t nameEnd = text.find('|');
        if (nameEnd == std::string_view::npos) break;
        PaperSize size;
        size.name = text.substr(0, nameEnd);
        text.remove_prefix(nameEnd + 1);
        std::size_t fieldEnd = std::min(text.find('|'), text.size());
        std::string_view field = text.substr(0, fieldEnd);
        size.width = ReadNumber(field);
        size.height = ReadNumber(field);
        // Without a closing bar fieldEnd is already the text's size, and one more would step past
        // its end.
        text.remove_prefix(std::min(fieldEnd + 1, text.size()));
        sizes.push_back(std::move(size));
    }
    return sizes;
}
