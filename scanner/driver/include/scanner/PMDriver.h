#pragma once

#include "imaging/PixelOrder.h"
#include "platform/ScannerDriverAbi.h"
#include "scanner/ScannerLibrary.h"

#include <array>
#include <cfloat>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

inline namespace COPIVA_PIXEL_NS {

// The whole settings record sent to the driver before each scan, and the
// driver library it goes to.
struct ScanSettings {
    ScanSettings() { SetDefaults(); }
    void SetDefaults();

    std::int32_t brightness, colourCorrection, feedOption, gamma, halftone, magnification, resolution, sharpness,
        scanSpeed, scanPass, tet, aas, pixelType, scanMode;
    std::filesystem::path driverPath;

    // On Win32s "RELAY32.DLL"; otherwise the first family file that exists,
    // in the order KALDO, KDFB, KDFS, KDFB3, the last when none does.
    static std::filesystem::path ChooseDriverPath();
};

// A rectangle in 1/100 inch.
struct HundredthsRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The driver library reached through its exported entry points only, with
// failures answered as 0 rather than thrown.
class PMDriver {
public:
    static constexpr std::array<std::string_view, 35> kEntryNames = { "PMSetup",
                                                                      "PMGetScannerStatus",
                                                                      "PMGetDocFeedOptions",
                                                                      "PMGetScanError",
                                                                      "PMGetColorCorrect",
                                                                      "PMGetHalftones",
                                                                      "PMGetMaxScan",
                                                                      "PMGetResolution",
                                                                      "PMGetZoomRange",
                                                                      "PMSetBrightness",
                                                                      "PMSetColorCorrect",
                                                                      "PMSetFeedOption",
                                                                      "PMSetGamma",
                                                                      "PMSetHalftone",
                                                                      "PMSetImageSize",
                                                                      "PMSetMagnification",
                                                                      "PMSetPixelType",
                                                                      "PMSetResolution",
                                                                      "PMSetScanMode",
                                                                      "PMSetSharpness",
                                                                      "PMInitAcquire",
                                                                      "PMAcquireImage",
                                                                      "PMHasSharpness",
                                                                      "PMSetGammaTable",
                                                                      "PMSetColorCoeff",
                                                                      "PMSetScanSpeed",
                                                                      "PMSetScanPass",
                                                                      "PMAbortScan",
                                                                      "PMGetScanLevel",
                                                                      "PMSetTET",
                                                                      "PMSetAAS",
                                                                      "PMCloseScanner",
                                                                      "PMGetExtStatus",
                                                                      "PMRead",
                                                                      "PMWrite" };

    // Loads a library by path; null when it does not load.
    using Loader = std::function<std::unique_ptr<DriverModule>(const std::filesystem::path&)>;
    static std::unique_ptr<DriverModule> LoadLibrary(const std::filesystem::path& path);

    explicit PMDriver(Loader loader = LoadLibrary) : loader_(std::move(loader)) { }
    virtual ~PMDriver() { Close(); }
    PMDriver(const PMDriver&) = delete;
    PMDriver& operator=(const PMDriver&) = delete;

    // Loads the settings' library: 1 when its scanner reports ready.
    int Open();
    void Close();
    // Sends the settings and starts the acquisition of the area: 1 when the
    // driver is ready to deliver.
    int StartScan(scannerdriver::AcquisitionRecord* record, const HundredthsRect& area);
    // Lines the driver put into the buffer, at most as many as fit; 0, and
    // the driver closed, when it fails.
    int Read(std::span<std::uint8_t> buffer, int bytesPerLine);
    void Abort();

    void SetSettings(ScanSettings* settings) { settings_ = settings; }
    void SetMagnification(int percent) { magnification_ = percent; }
    int GetMagnification() const { return magnification_; }
    int GetBitsPerPixel() const;
    void SetBedWidth(float inches);
    void SetBedHeight(float inches);
    // Truncated toward zero; a float a hair below a whole number of pixels
    // (1.06f inch at 100 dpi, 13 pixels through PixelsToInches) stays whole.
    int InchesToPixels(float inches) const
    {
        return static_cast<int>(double(inches) * xResolution_ * (1.0 + 4 * double(FLT_EPSILON)));
    }
    float PixelsToInches(int pixels) const { return float(pixels) / float(xResolution_); }
    HundredthsRect GetMaxArea() const;
    int GetXResolution() const { return xResolution_; }
    int GetYResolution() const { return yResolution_; }
    int GetBedWidthPixels() const { return bedWidthPixels_; }
    int GetBedHeightPixels() const { return bedHeightPixels_; }
    bool IsOpen() const { return module_ != nullptr; }
    bool IsAborted() const { return aborted_; }

private:
    void* Entry(std::string_view name) const;
    template <typename Function> Function* Get(std::string_view name) const
    {
        return reinterpret_cast<Function*>(Entry(name));
    }

    Loader loader_;
    std::unique_ptr<DriverModule> module_;
    std::array<void*, 35> entries_ {};
    scannerdriver::AcquisitionRecord record_ {};
    int xResolution_ = 360, yResolution_ = 360;
    int bedWidthPixels_ = 3060, bedHeightPixels_ = 4140;
    float bedWidthInches_ = 8.5f, bedHeightInches_ = 11.5f;
    int magnification_ = 100;
    ScanSettings* settings_ = nullptr;
    bool aborted_ = false;
};

}
