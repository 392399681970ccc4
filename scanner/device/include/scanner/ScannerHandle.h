#pragma once

#include "imaging/ScanSink.h"
#include "scanner/Scanner.h"

#include <iosfwd>
#include <memory>

inline namespace COPIVA_PIXEL_NS {

// Runs on the scanning thread once each scan has started, after its first
// strip and when it has ended: some SANE backends put the program's end
// signals back to their default action, in the reader thread that they
// start with each scan, and the program puts its own back (the copier's
// EndSignals::Rearm). Process-wide; null for none.
using ScanStartedHook = void (*)();
void SetScanStartedHook(ScanStartedHook hook);

// Owns one scanner (destroying it closes the session or the driver) and runs
// whole scans into a sink.
class ScannerHandle {
public:
    explicit ScannerHandle(std::unique_ptr<Scanner> scanner);
    virtual ~ScannerHandle();
    ScannerHandle(const ScannerHandle&) = delete;
    ScannerHandle& operator=(const ScannerHandle&) = delete;

    std::string GetName() { return scanner_->GetName(); }
    std::string GetRomVersion() { return scanner_->GetRomVersion(); }
    void GetResolutions(std::vector<IntPair>& resolutions) { scanner_->GetResolutions(resolutions); }
    void SetResolution(const IntPair& resolution);
    void SetMagnification(double percent) { scanner_->SetMagnification(percent); }
    void Reset() { scanner_->Reset(); }
    ScanRect GetMaxScanArea() { return scanner_->GetMaxScanArea(); }
    void SetScanArea(const ScanRect& area) { scanner_->SetScanArea(area); }
    void SetDraftMode(bool draft) { scanner_->SetDraftMode(draft); }
    void GetZoomRange(double* minimum, double* maximum, double* step)
    {
        scanner_->GetZoomRange(minimum, maximum, step);
    }
    void SetGray(bool gray) { scanner_->SetGray(gray); }
    bool IsGray() { return scanner_->IsGray(); }
    bool IsDocumentLoaded() { return scanner_->IsDocumentLoaded(); }

    // The resolution last set through the handle; (0, 0) before that. The
    // scanner is not asked.
    IntPair GetResolution() const { return resolution_; }

    // One whole scan, strip by strip. Exceptions from the scanner or the sink
    // pass through; the scanner is then neither aborted nor closed here.
    void Scan(ScanSink& sink);

    Scanner* GetScanner() const { return scanner_.get(); }

private:
    std::unique_ptr<Scanner> scanner_;
    IntPair resolution_;
};

}

// Writes the headers of a 24-bit BMP of width x height pixels and moves the
// stream past the room for its pixels, which it does not write. A failed
// write is left in the stream's state.
std::ostream& WriteBmpHeader(std::ostream& out, int width, int height);
