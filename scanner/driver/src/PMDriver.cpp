/*
 * Finds, loads and runs the scanner driver for callers that expect 0 or 1 rather than exceptions.
 * Open loads the module and fills a table of entry points, StartScan sends the settings and starts
 * the acquisition, and Read fetches lines until Close frees the module. Entry points are looked up
 * by name at each use, so one the driver lacks is simply null, and so are all of them after Close.
 */
#include "scanner/PMDriver.h"

#include "platform/Folders.h"
#include "platform/Library.h"
#include "platform/OsVersion.h"
#include "platform/WindowsPath.h"

#include <algorithm>

inline namespace COPIVA_PIXEL_NS {
namespace {

using namespace scannerdriver;

// Owns the loaded library, so the pointers from Symbol are good only as long as this object lives.
class LoadedLibrary : public DriverModule {
public:
    explicit LoadedLibrary(std::unique_ptr<platform::Library> library) : library_(std::move(library)) { }
    void* Symbol(const char* name) const override { return library_->Symbol(name); }

private:
    std::unique_ptr<platform::Library> library_;
};

// The order is the search order: the first file found wins, and the last path is the fallback.
constexpr std::string_view kFamilies[] = {
    "TWAIN_32\\KALDO\\HXDRV32.DLL",
    "TWAIN_32\\KDFB\\HXDRV32B.DLL",
    "TWAIN_32\\KDFS\\HXDRV32S.DLL",
    "TWAIN_32\\KDFB3\\HXDRV32C.DLL",
};

}

void ScanSettings::SetDefaults()
{
    brightness = colourCorrection = feedOption = halftone = sharpness = scanSpeed = scanPass = tet = aas = 0;
    gamma = 100;
    magnification = 100;
    resolution = 360;
    pixelType = kPixelColour;
    scanMode = 1;
    driverPath = ChooseDriverPath();
}

std::filesystem::path ScanSettings::ChooseDriverPath()
{
    const auto windows = platform::WindowsDirectory();
    if (platform::GetVersionPlatformId() == platform::PlatformWin32s)
        return platform::ResolvePath(windows, "RELAY32.DLL");
    std::filesystem::path path;
    for (std::string_view family : kFamilies) {
        path = platform::ResolvePath(windows, family);
        // The error code form does not throw; a path that cannot be examined counts as absent and
        // the search goes on.
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error)) return path;
    }
    // Nothing was found: the last candidate is returned all the same, and the failure shows when
    // Open tries to load it.
    return path;
}

std::unique_ptr<DriverModule> PMDriver::LoadLibrary(const std::filesystem::path& path)
{
    // Restores the current directory on both ways out, whether or not the load succeeds.
    CurrentDirectorySaver keepDirectory;
    auto library = platform::Library::Load(path.string());
    if (!library) return nullptr;
    return std::make_unique<LoadedLibrary>(std::move(library));
}

// entries_ runs parallel to kEntryNames, so a name's position is its slot. A name not in the list
// gives null, just like one the driver does not export.
void* PMDriver::Entry(std::string_view name) const
{
    auto found = std::find(kEntryNames.begin(), kEntryNames.end(), name);
    return found == kEntryNames.end() ? nullptr : entries_[std::size_t(found - kEntryNames.begin())];
}

// Closes an earlier module first. Answers 1 only when the scanner reports status 1; with another
// status the module stays loaded until Close.
int PMDriver::Open()
{
    Close();
    if (!settings_ || !loader_) return 0;
    module_ = loader_(settings_->driverPath);
    if (!module_) return 0;
    for (std::size_t i = 0; i < kEntryNames.size(); ++i)
        entries_[i] = module_->Symbol(std::string(kEntryNames[i]).c_str());
    auto* status = Get<PMGetScannerStatusFn>("PMGetScannerStatus");
    // A fresh scan may be aborted again, whatever the last one did.
    aborted_ = false;
    return status && status() == 1 ? 1 : 0;
}

void PMDriver::Close()
{
    if (!module_) return;
    // The driver's own close must run while its code is loaded; the table is cleared before the
    // module goes, leaving no pointer into freed code. A second call does nothing.
    if (auto* close = Get<PMCloseScannerFn>("PMCloseScanner")) close();
    entries_.fill(nullptr);
    module_.reset();
}

int PMDriver::StartScan(AcquisitionRecord* record, const HundredthsRect& area)
{
    if (!module_ || !settings_ || !record) return 0;
    const ScanSettings& s = *settings_;
    // Settings are optional: one whose entry point is missing is skipped. Only PMSetImageSize and
    // PMInitAcquire are required.
    auto set = [this](std::string_view name, std::int32_t value) {
        if (auto* fn = Get<PMSetValueFn>(name)) fn(value);
    };
    set("PMSetFeedOption", s.feedOption != 0 ? 1 : 0);
    set("PMSetBrightness", s.brightness);
    set("PMSetColorCorrect", s.colourCorrection);
    set("PMSetGamma", s.gamma);
    set("PMSetHalftone", s.halftone);
    set("PMSetMagnification", s.magnification);
    set("PMSetResolution", s.resolution);
    set("PMSetSharpness", s.sharpness);
    set("PMSetScanSpeed", s.scanSpeed);
    set("PMSetScanPass", s.scanPass);
    set("PMSetTET", s.tet);
    set("PMSetAAS", s.aas);
    set("PMSetPixelType", s.pixelType);
    set("PMSetScanMode", s.scanMode);
    // The straight table goes with the neutral gamma of 100 only; with another gamma it is not
    // sent.
    if (s.gamma == 100) {
        if (auto* gammaTable = Get<PMSetGammaTableFn>("PMSetGammaTable")) {
            std::array<std::uint8_t, kGammaTableBytes> identity {};
            for (int i = 0; i < kGammaTableBytes; ++i) identity[i] = std::uint8_t(i);
            gammaTable(identity.data(), identity.data(), identity.data());
        }
    }
    if (s.colourCorrection == 0) {
        if (auto* coefficients = Get<PMSetColorCoeffFn>("PMSetColorCoeff")) {
            const std::int8_t identity[kColourCoefficientBytes] = { 32, 0, 0, 0, 32, 0, 0, 0, 32 };
            coefficients(identity);
        }
    }
    auto* imageSize = Get<PMSetImageSizeFn>("PMSetImageSize");
    auto* initAcquire = Get<PMInitAcquireFn>("PMInitAcquire");
    if (!imageSize || !initAcquire) return 0;
    // The driver wants width and height first, then the corner: edges 50 to 900 across are sent as
    // width 850 at left 50.
    imageSize(area.right - area.left, area.bottom - area.top, area.left, area.top);
    // Preset to success, so a driver that leaves the field alone counts as started. lastLines
    // carries the right edge into the call.
    record->status = 1;
    record->lastLines = area.right;
    if (s.resolution != xResolution_ && s.resolution > 0) {
        // The new resolution is stored before the bed is converted again, because InchesToPixels
        // is given only the inches.
        xResolution_ = yResolution_ = s.resolution;
        bedWidthPixels_ = InchesToPixels(bedWidthInches_);
        bedHeightPixels_ = InchesToPixels(bedHeightInches_);
    }
    initAcquire(1, 0, record);
    return record->status == 1 ? 1 : 0;
}

// Returns lines, not bytes. A failure closes the driver, so later calls find no entry point and
// answer 0 as well.
int PMDriver::Read(std::span<std::uint8_t> buffer, int bytesPerLine)
{
    auto* acquire = Get<PMAcquireImageFn>("PMAcquireImage");
    if (!acquire || bytesPerLine <= 0) {
        Close();
        return 0;
    }
    AcquisitionRecord record {};
    acquire(buffer.data(), std::uint32_t(std::min<std::size_t>(buffer.size(), 0xFFFFFFFFu)), &record);
    if (record.status != 1) {
        Close();
        return 0;
    }
    // Never more lines than the buffer holds, whatever the driver claims.
    const std::int64_t fit = std::int64_t(buffer.size()) / bytesPerLine;
    // With 765200 bytes and 7652 per line, 100 lines fit: a claim of 120 becomes 100 and a
    // negative one 0.
    return int(std::clamp<std::int64_t>(record.linesDelivered, 0, fit));
}

// Calls the driver at most once per Open, which clears the flag; the flag is set even when there
// is no abort entry point.
void PMDriver::Abort()
{
    if (aborted_) return;
    if (auto* abort = Get<PMAbortScanFn>("PMAbortScan")) abort();
    aborted_ = true;
}

int PMDriver::GetBitsPerPixel() const
{
    // Without settings the value -1 falls to the default and gives 0, as does an unlisted type.
    switch (settings_ ? settings_->pixelType : -1) {
    case 0:
        return 1;
    case 1:
    case 3:
        return 4;
    case 2:
    case 4:
        return 8;
    case 5:
        return 24;
    default:
        return 0;
    }
}

void PMDriver::SetBedWidth(float inches)
{
    // The inches are kept beside the pixels so that StartScan can convert them again when the
    // resolution changes.
    bedWidthInches_ = inches;
    bedWidthPixels_ = InchesToPixels(inches);
}

void PMDriver::SetBedHeight(float inches)
{
    bedHeightInches_ = inches;
    bedHeightPixels_ = InchesToPixels(inches);
}

HundredthsRect PMDriver::GetMaxArea() const
{
    // Hundredths of an inch from the origin, with fractions cut off: 8.5 inches give 850.
    return { 0, 0, int(bedWidthInches_ * 100), int(bedHeightInches_ * 100) };
}

}
