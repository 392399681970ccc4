/*
 * Declares a Scanner that works through a driver library's function pointers, an interface for
 * following its progress, and factories for the scanner alone or inside a ScannerHandle. A handle
 * runs it like other scanners: StartScan gives the strip, ReadStrip is repeated until it answers
 * true, and AbortScan ends a scan early. Settings, line counts and the strip belong to the one
 * object, so two scans on it must not overlap.
 */
#pragma once

#include "imaging/Holders.h"
#include "platform/ScannerDriverAbi.h"
#include "scanner/Scanner.h"
#include "scanner/ScannerLibrary.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// Being inline, the namespace need not be written by callers, yet code built with another value of
// the macro gets different symbols and does not link with this.
inline namespace COPIVA_PIXEL_NS {

// Receives the progress of a driver scan when one is set.
class ScanProgress {
public:
    virtual ~ScanProgress() = default;
    virtual void ScanStarted() = 0;
    virtual void StripStarted(int percent) = 0;
    virtual void ScannerClosed() = 0;
};

// The maker's scanners through the maker's driver library: escape commands
// through "PMWrite"/"PMRead", the settings entries, and the image read in
// strips of at most 100 lines.
class DriverScanner : public Scanner {
public:
    static constexpr int kStripLines = 100;
    static constexpr int kMaxResolutions = 64;

    // Opens the library that ScannerLibrary chooses.
    DriverScanner();
    // Opens over a library already loaded (tests pass a table of functions).
    explicit DriverScanner(std::unique_ptr<ScannerLibrary> library);
    ~DriverScanner() override;

    std::string GetName() override;
    std::string GetRomVersion() override;
    void GetResolutions(std::vector<IntPair>& resolutions) override;
    void SetResolution(const IntPair& resolution) override;
    void SetMagnification(double percent) override;
    void Reset() override;
    ScanRect GetMaxScanArea() override;
    void SetScanArea(const ScanRect& area) override;
    void SetDraftMode(bool draft) override;
    void GetZoomRange(double* minimum, double* maximum, double* step) override;
    ScanStrip* StartScan() override;
    bool ReadStrip() override;
    void AbortScan() override;
    // Overridden together with IsGray, since the base ignores the setting and answers false.
    // IsDocumentLoaded is not overridden, so it answers true whatever the feeder holds.
    void SetGray(bool gray) override;
    bool IsGray() override;

    // The pointer is not owned: the caller keeps the object alive while it is set, and null turns
    // reporting off.
    void SetProgress(ScanProgress* progress) { progress_ = progress; }

private:
    // The pointers are good only while library_ keeps the library loaded. Many setters share the
    // type PMSetValueFn, so binding one to another's name would still compile.
    struct Entries {
        scannerdriver::PMReadFn* read = nullptr;
        scannerdriver::PMWriteFn* write = nullptr;
        scannerdriver::PMGetScannerStatusFn* getScannerStatus = nullptr;
        scannerdriver::PMGetRomFn* getRom = nullptr;
        scannerdriver::PMGetResolutionFn* getResolution = nullptr;
        scannerdriver::PMSetValueFn* setResolution = nullptr;
        scannerdriver::PMSetValueFn* setMagnification = nullptr;
        scannerdriver::PMGetMaxScanFn* getMaxScan = nullptr;
        scannerdriver::PMSetImageSizeFn* setImageSize = nullptr;
        scannerdriver::PMSetValueFn* setScanSpeed = nullptr;
        scannerdriver::PMSetValueFn* setScanMode = nullptr;
        scannerdriver::PMGetZoomRangeFn* getZoomRange = nullptr;
        scannerdriver::PMSetValueFn* setPixelType = nullptr;
        scannerdriver::PMSetGammaTableFn* setGammaTable = nullptr;
        scannerdriver::PMSetColorCoeffFn* setColorCoeff = nullptr;
        scannerdriver::PMSetValueFn* setHalftone = nullptr;
        scannerdriver::PMSetValueFn* setGamma = nullptr;
        scannerdriver::PMSetValueFn* setBrightness = nullptr;
        scannerdriver::PMSetValueFn* setColorCorrect = nullptr;
        scannerdriver::PMSetValueFn* setSharpness = nullptr;
        scannerdriver::PMSetValueFn* setScanPass = nullptr;
        scannerdriver::PMSetValueFn* setTET = nullptr;
        scannerdriver::PMSetValueFn* setAAS = nullptr;
        scannerdriver::PMInitAcquireFn* initAcquire = nullptr;
        scannerdriver::PMAcquireImageFn* acquireImage = nullptr;
    };

    void BindEntries();
    void SendCommand(std::uint8_t letter);
    bool ReadAck();
    std::array<std::uint8_t, scannerdriver::kReplyHeaderBytes> ReadReplyHeader();
    void ApplyDraftMode();
    void CheckImageSize(std::int32_t width, std::int32_t height);
    int ReadLines(std::byte* firstRow, std::size_t stride, int lines, bool& lastLines);

    ScanProgress* progress_ = nullptr;
    Entries entries_;
    std::unique_ptr<ScannerLibrary> library_;
    int totalLines_ = 0;
    int linesDone_ = 0;
    double left_ = 0.0;
    double top_ = 0.0;
    IntPair resolution_;
    // A whole number, although SetMagnification takes a double, so no fraction is kept here.
    int magnification_ = 100;
    bool draft_ = false;
    std::int32_t pixelType_ = scannerdriver::kPixelColour;
    GreyLineHolder grey_;
};

// The declaration is enough to name the return type; code that destroys the returned pointer needs
// the full class from ScannerHandle.h.
class ScannerHandle;

// A new driver scanner, and a new handle over one; both open the driver.
std::unique_ptr<Scanner> CreateDriverScanner();
std::unique_ptr<ScannerHandle> CreateDriverScannerHandle();

}
