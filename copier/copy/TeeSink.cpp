/*
 * Sends each strip of a scan to the printer and then into a BMP cache stream, and prints further
 * copies by reading that stream back. Begin, Write and End run in this order for the first copy
 * and record in three flags how the cache fared. PrintCopy then prints one more page from the
 * cache or throws, depending on those flags.
 */
#include "TeeSink.h"

#include "imaging/PrintJob.h"
#include "imaging/PrinterDevice.h"
#include "scanner/ScannerExceptions.h"

#include <ostream>
#include <string>

inline namespace COPIVA_PIXEL_NS {

TeeSink::TeeSink(QWidget* parent, std::ostream* out, CScanArea* scanArea, PrinterDevice* printer,
                 CProgressBar* progress, double scale, bool grey, bool cancelDialog)
    : PrintSink(parent, scanArea, printer, progress, scale, grey, cancelDialog), BmpStreamSink(out), out_(out)
{
}

bool TeeSink::Begin(ScanStrip* strip)
{
    // Reset before either side starts, so a sink that is begun again and refused does not answer
    // with the flags of its last run.
    cacheBegan_ = false;
    writeFailed_ = false;
    flushed_ = false;
    if (!PrintSink::Begin(strip)) return false;
    if (!BmpStreamSink::Begin(strip)) return false;
    cacheBegan_ = true;
    // A stream that is already bad does not stop the first copy; it only rules out the further
    // ones.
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
    // The print side ends first, since IsDone() is asked right after it.
    PrintSink::End(strip);
    if (!cacheBegan_ || !IsDone() || RowsWritten() != ImageHeight()) return;
    BmpStreamSink::End(strip);
    out_->flush();
    flushed_ = true;
    if (!*out_) writeFailed_ = true;
}

bool TeeSink::IsCacheGood() const { return CacheFault().empty(); }

std::string TeeSink::CacheFault() const
{
    if (!cacheBegan_) return "la primera copia no empezó y no se guardó nada para las demás";
    if (writeFailed_) return "no se pudo escribir el archivo temporal";
    if (!flushed_ || RowsWritten() != ImageHeight()) return "el archivo temporal no recibió la página entera";
    return {};
}

void TeeSink::PrintCopy(std::istream& in, int x, int y, bool showDialog, QWidget* parent)
{
    // A cancel during the first copy ends the copies silently, whatever the
    // cache holds; so does a mode that went away, which Begin told.
    if (ModeWentAway() || Job().PumpMessages()) {
        AbortJob();
        throw ScannerCancelException("multiple print cancelled");
    }
    if (const std::string fault = CacheFault(); !fault.empty())
        throw ScannerException("multiple print error: " + fault);
    if (!Job().NextPage(showDialog, parent)) {
        constexpr const char* kNotTurned = "multiple print error: la impresora no pasó a la página siguiente";
        platform::DeviceContext* dc = Printer() ? Printer()->GetDC() : nullptr;
        // The device context is asked for its reason before AbortJob() gives the document up.
        const std::string reason = dc ? platform::Refusal(kNotTurned, *dc) : kNotTurned;
        AbortJob();
        throw ScannerException(reason);
    }
    PrintFromCache(in, x, y, Printer());
}

}
