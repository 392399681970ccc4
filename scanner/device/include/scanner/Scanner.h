#pragma once

#include "imaging/Geometry.h"
#include "imaging/ScanStrip.h"

#include <memory>
#include <string>
#include <vector>

inline namespace COPIVA_PIXEL_NS {

// The one interface through which both programs drive a scanner. Callers hand
// it to a ScannerHandle, which owns it and runs the strip loop into a sink.
// Calling order: construct (throws when the scanner cannot be opened), Reset,
// optionally SetGray, SetResolution, SetMagnification, SetScanArea,
// SetDraftMode, then StartScan and ReadStrip until it answers true, or
// AbortScan. Every operation may throw the exceptions of ScannerExceptions.h.
class Scanner {
public:
    Scanner() = default;
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;
    virtual ~Scanner() = default;

    virtual std::string GetName() = 0;
    // Firmware text, empty when unknown.
    virtual std::string GetRomVersion() = 0;
    // Appends the supported resolutions (dots per inch); the list is not cleared.
    virtual void GetResolutions(std::vector<IntPair>& resolutions) = 0;
    // Scans at one square resolution: the pair's Second value.
    virtual void SetResolution(const IntPair& resolution) = 0;
    // Percent; 100 = no scaling.
    virtual void SetMagnification(double percent) = 0;
    virtual void Reset() = 0;
    // The whole bed in inches, left and top 0.
    virtual ScanRect GetMaxScanArea() = 0;
    // Inches from the bed's top left corner.
    virtual void SetScanArea(const ScanRect& area) = 0;
    // A fast, low-quality pass for previews and prescans.
    virtual void SetDraftMode(bool draft) = 0;
    virtual void GetZoomRange(double* minimum, double* maximum, double* step) = 0;
    // Starts the scan: the strip holds the image's area (pixels) and
    // resolution and no rows. Null means nothing will be scanned.
    virtual ScanStrip* StartScan() = 0;
    // Fills the strip with the next lines; true when the image is complete.
    virtual bool ReadStrip() = 0;
    virtual void AbortScan() = 0;
    // Grey scans are delivered as R = G = B pixels.
    virtual void SetGray(bool gray);
    virtual bool IsGray();
    virtual bool IsDocumentLoaded();

protected:
    // Replaces the strip with a new one of lines x width pixels.
    ScanStrip* NewStrip(int lines, int width, const IntPair& resolution);
    ScanStrip* Strip() const { return strip_.get(); }
    void DeleteStrip() { strip_.reset(); }

    void SetStripFirstLine(int line) { strip_->SetFirstLine(line); }
    void SetStripEndLine(int line) { strip_->SetEndLine(line); }
    void SetStripArea(const IntRect& area) { strip_->SetArea(area); }

private:
    std::unique_ptr<ScanStrip> strip_;
};

}
