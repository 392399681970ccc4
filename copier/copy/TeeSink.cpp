#include "TeeSink.h"

#include "imaging/PrintJob.h"
#include "scanner/ScannerExceptions.h"

#include <ostream>

inline namespace COPIVA_PIXEL_NS {

TeeSink::TeeSink(QWidget* parent, std::ostream* out, CScanArea* scanArea, PrinterDevice* printer,
                 CProgressBar* progress, double scale, bool grey, bool cancelDialog)
    : PrintSink(parent, scanArea, printer, progress, scale, grey, cancelDialog), BmpStreamSink(out), out_(out)
{
}

bool TeeSink::Begin(ScanStrip* strip)
{
    cacheBegan_ = false;
    writeFailed_ = false;
    flushed_ = false;
    if (!PrintSink::Begin(strip)) return false;
    if (!BmpStreamSink::Begin(strip)) return false;
    cacheBegan_ = true;
    writeFailed_ = !*out_;
    return true;
}

bool TeeSink::Write(ScanStrip* strip)
{
    if (!PrintSink::Write(strip)) return false;
    if (!BmpStreamSink::Write(strip)) return false;
    // Buffered bytes may fail only when they are written out: the cache is
    // flushed once its last row is in, while the stream still tells.
    if (!flushed_ && RowsWritten() >= ImageHeight()) {
        out_->flush();
        flushed_ = true;
    }
    if (!*out_) writeFailed_ = true;
    return true;
}

void TeeSink::End(ScanStrip* strip)
{
    PrintSink::End(strip);
    if (!cacheBegan_ || !IsDone() || RowsWritten() != ImageHeight()) return;
    BmpStreamSink::End(strip);
    out_->flush();
    flushed_ = true;
    if (!*out_) writeFailed_ = true;
}

bool TeeSink::IsCacheGood() const { return cacheBegan_ && !writeFailed_ && flushed_ && RowsWritten() == ImageHeight(); }

void TeeSink::PrintCopy(std::istream& in, int x, int y, bool showDialog, QWidget* parent)
{
    // A cancel during the first copy ends the copies silently, whatever the
    // cache holds.
    if (Job().PumpMessages()) {
        AbortJob();
        throw ScannerCancelException("multiple print cancelled");
    }
    if (!IsCacheGood()) throw ScannerException("multiple print error");
    if (!Job().NextPage(showDialog, parent)) {
        AbortJob();
        throw ScannerException("multiple print error");
    }
    PrintFromCache(in, x, y, Printer());
}

}
