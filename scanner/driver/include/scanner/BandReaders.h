#pragma once

#include "imaging/Geometry.h"
#include "imaging/PixelOrder.h"
#include "imaging/ScanArea.h"
#include "platform/BandDib.h"
#include "scanner/ScanReader.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

inline namespace COPIVA_PIXEL_NS {

// Delivers the selected area of a page in bands of the scan area's band
// height, each into a 24-bit band bitmap, and can put them together into one
// whole bitmap. The scan area is the caller's.
class CBandReader {
public:
    // A crop in inches; without one, the whole area at the area's
    // resolution.
    CBandReader(CScanArea* area, const DoubleRect* crop);
    virtual ~CBandReader() = default;

    // Fills the band with the current band's rows: 0 when nothing came.
    virtual int ReadBand(CBandDib* band);
    virtual void End() { }

    // On to the next band: false past the area's last row.
    bool NextBand();
    std::unique_ptr<CBandDib> MakeBandDib() const;
    std::unique_ptr<CBandDib> MakeFullDib() const;
    // Every band into the bottom-up target (as large as MakeFullDib):
    // the last ReadBand answer.
    int ReadAll(CTarnDib& target);

    int GetBandFirstRow() const { return bandFirst_; }
    int GetBandEndRow() const { return bandEnd_; }
    int GetBandWidth() const { return bandRight_ - bandLeft_; }
    const IntRect& GetAreaRect() const { return areaRect_; }

protected:
    int AreaHeight() const { return areaRect_.Bottom() - areaRect_.Top(); }

    int bandLeft_ = 0;
    int bandFirst_ = 0;
    int bandRight_ = 0;
    int bandEnd_ = 0;
    IntRect areaRect_;
    CScanArea* area_;
};

// Bands of a bitmap file the user picks.
class CBmpFileBandReader : public CBandReader {
public:
    // Asks for a file: nullopt when the user cancels.
    using FileChooser = std::function<std::optional<std::filesystem::path>()>;
    static std::optional<std::filesystem::path> AskForBitmapFile();

    CBmpFileBandReader(CScanArea* area, const DoubleRect* crop, const FileChooser& choose = AskForBitmapFile);
    // 1, also without a file (then no row is filled).
    int ReadBand(CBandDib* band) override;
    bool HasBitmap() const { return bitmap_ != nullptr; }

private:
    std::unique_ptr<CTarnDib> bitmap_;
};

// Bands scanned through the second driver path; a scanner that does not
// start leaves the reader not ready, and every band then answers 0.
class CDriverBandReader : public CBandReader {
public:
    CDriverBandReader(CScanArea* area, const DoubleRect& crop, int zoomPercent, bool draft, bool grey,
                      PMDriver::Loader loader = PMDriver::LoadLibrary);
    ~CDriverBandReader() override;

    int ReadBand(CBandDib* band) override;
    void End() override;
    bool IsReady() const { return ready_; }
    bool IsHalfResolution() const { return half_; }
    const ScanSettings& GetSettings() const { return settings_; }

private:
    bool grey_;
    bool half_ = false;
    bool ready_ = false;
    std::vector<std::uint8_t> buffer_;
    ScanSettings settings_;
    std::unique_ptr<PMDriver> driver_;
    std::unique_ptr<ScanReader> reader_;
};

}
