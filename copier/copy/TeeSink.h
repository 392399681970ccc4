#pragma once

#include "BmpStreamSink.h"
#include "PrintSink.h"

#include <iosfwd>
#include <string>

inline namespace COPIVA_PIXEL_NS {

// Prints the first copy while the page goes into the copy cache, and prints
// each further copy from the cache as a further page of the same document.
// The cache holds the corrected rows, so every copy is the same page.
class TeeSink : public PrintSink, public BmpStreamSink {
public:
    TeeSink(QWidget* parent, std::ostream* out, CScanArea* scanArea, PrinterDevice* printer, CProgressBar* progress,
            double scale, bool grey, bool cancelDialog);

    // The print side first; the cache only when it began.
    bool Begin(ScanStrip* strip) override;
    // The print side first; a strip it refused (a cancel) is not cached.
    // A failed cache write never stops the scan: it only spoils the cache.
    bool Write(ScanStrip* strip) override;
    // A page that ended short is printed as it came, and the cache becomes
    // that shorter page, so that every further copy is the same page.
    void End(ScanStrip* strip) override;

    // A cancel in the dialog, now or during the first copy, aborts the
    // document and throws ScannerCancelException "multiple print cancelled".
    // Otherwise turns the page (creating the cancel dialog now when asked and none is
    // up) and prints the cache at (x, y). A cache that did not receive the
    // whole page (the first copy did not start, a write failed, the scan
    // stopped short) throws ScannerException "multiple print error: <why>" before
    // the page is turned, so no further copy is printed from it and the
    // pages already printed stay.
    virtual void PrintCopy(std::istream& in, int x, int y, bool showDialog, QWidget* parent);

    // Every row of the page reached the cache stream, which reported no error.
    bool IsCacheGood() const;

private:
    // Why the cache cannot give a further copy; empty when it can.
    std::string CacheFault() const;

    std::ostream* out_;
    bool cacheBegan_ = false;
    bool writeFailed_ = false;
    bool flushed_ = false;
};

}
