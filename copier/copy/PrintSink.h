#pragma once

#include "StripPlacement.h"

#include "imaging/Geometry.h"
#include "imaging/ScanSink.h"
#include "platform/DeviceContext.h"

#include "imaging/ProfileTreeLock.h"

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CProgressBar;
class CScanArea;
class ColorTransform;
class PrintJob;
class PrinterDevice;
class QWidget;

inline namespace COPIVA_PIXEL_NS {

class ScannerHandle;

// Prints every strip of a scan as it arrives: colour-corrected in place by
// the copy's chain, turned bottom row first and stretched onto the printer's
// device context at the sink's scale (printer pixels per scanned pixel).
// The print document "Copiva Print" is open from construction to
// destruction; a sink destroyed before the last line was printed aborts it,
// and one whose finished document the printer refused shows the error box.
// Every error box it shows carries the reason: the printer's own, or what
// the scan lacked.
class PrintSink : public virtual ScanSink {
public:
    // Rows per strip when a further copy is read back from the cache past
    // the strips of the first copy (or without a first copy).
    static constexpr int kCacheStripRows = 10;

    // `cancelDialog` shows the print cancel dialog over `parent`. The chain
    // is built from the copy settings, the printer's profile folder and media
    // type and the scan area's scanner model; a grey scan never reads a profile.
    // The mode chosen is found by its name in the mode names read now, and
    // its settings and profile records are read at the index it has now, all
    // under one shared lock of the data tree; a mode that went away is told
    // by Begin, which then prints nothing.
    PrintSink(QWidget* parent, CScanArea* scanArea, PrinterDevice* printer, CProgressBar* progress, double scale,
              bool grey, bool cancelDialog);
    ~PrintSink() override;
    PrintSink(const PrintSink&) = delete;
    PrintSink& operator=(const PrintSink&) = delete;

    // False, after the error box, when the print document did not start or
    // the image has no pixels: nothing is scanned then.
    bool Begin(ScanStrip* strip) override;
    // True only when the strip was corrected and printed; false stops the
    // scan (a cancel in the dialog, which aborts the document).
    bool Write(ScanStrip* strip) override;
    // A scan that ended short of its image ends the page with the lines
    // printed, which become the image; one that brought no line shows the
    // error box and is aborted.
    void End(ScanStrip* strip) override;
    virtual bool TransformStrip(ScanStrip* strip);
    virtual bool OutputStrip(ScanStrip* strip);
    // Draws the strip's rows below the ones before; false, after the error
    // box, when the printer refused them (the next strip still goes below).
    bool PrintStrip(ScanStrip* strip);

    void SetScale(double scale) { scale_ = scale; }
    double GetScale() const { return scale_; }

    // A draft prescan of the whole bed at `dpi` into an image, over this
    // sink's print job and progress bar, and the document's rectangle on it
    // in prescan pixels. Throws ScannerException, before any crop, when the
    // prescan made no image (the print document did not start: the text then
    // ends with the job's reason), so that the copy job ends with its print
    // error.
    void PrescanForAutoCrop(ScannerHandle& handle, IntRect* crop, int dpi);

    // Prints the cached image of this sink's scan with its top-left corner at
    // (x, y) printer pixels, in the strips the first copy was printed in, so
    // that every row lands where it landed on the first page. The cache is checked
    // against the scan before the first row: a cache that is not this scan's
    // bitmap, a short one, a read error or a refused strip aborts the
    // document and throws ScannerException "multiple print error: <why>"; a cancel
    // in the dialog aborts it and throws ScannerCancelException
    // "multiple print cancelled".
    void PrintFromCache(std::istream& in, int x, int y, PrinterDevice* printer);

    // The last line of the page has been printed.
    bool IsDone() const { return done_; }
    // The mode chosen was no longer in the data tree when the copy began.
    bool ModeWentAway() const { return goneMode_.has_value(); }
    // The announced image of the scan; 0 x 0 before Begin.
    int ImageWidth() const { return imageWidth_; }
    int ImageHeight() const { return imageHeight_; }
    const ColorTransform* GetColorChain() const { return chain_.get(); }

protected:
    PrintJob& Job() { return *job_; }
    PrinterDevice* Printer() const { return printer_; }
    // Aborts the document unless that was done already.
    void AbortJob();
    // The bar moves by `rows` image rows over the image's height.
    void StepProgress(int rows);

private:
    std::unique_ptr<ColorTransform> BuildColorTransforms() const;
    // Aborts the document and throws "multiple print error: <reason>".
    [[noreturn]] void FailCopy(const std::string& reason);

    bool grey_;
    CScanArea* scanArea_;
    PrinterDevice* printer_;
    // Held from the reading of the mode names to the chain's records, then
    // let go in the constructor.
    std::optional<datatree::ProfileTreeLock> treeLock_;
    std::optional<std::string> goneMode_;
    std::unique_ptr<PrintJob> job_;
    std::unique_ptr<ColorTransform> chain_;
    double scale_;
    bool done_ = false;
    StripPlacement placement_;
    platform::BitmapInfoHeader stripHeader_;
    CProgressBar* progress_;
    int imageWidth_ = 0;
    int imageHeight_ = 0;
    // Image lines handed to the printer so far, from the top.
    int linesPrinted_ = 0;
    // The rows of each strip of the first copy, in the order printed.
    std::vector<int> stripRows_;
    // Why the last strip the printer refused was not drawn.
    std::string stripFailure_;
    // The rows of one strip turned bottom row first, for StretchDIBits.
    std::vector<unsigned char> turned_;
};

}
