/*
 * Prints a scan strip by strip while it arrives, and further copies of it from a cache stream.
 * Begin checks the print document and the image and sets the place on the page; Write then
 * corrects each strip's colours, turns its rows and stretches them onto the printer's device
 * context; End closes a scan that came up short. The flag done_ ties these to the destructor,
 * which ends the document when it is set and aborts it otherwise. PrintFromCache relies on the
 * image size and the strip list that the scan left in the sink.
 */
#include "PrintSink.h"

#include "CopyCacheFile.h"
#include "CopyOrigin.h"
#include "CopyErrorBox.h"
#include "DibSink.h"
#include "ProgressBar.h"

#include "imaging/AutoCrop.h"
#include "imaging/ColorChain.h"
#include "imaging/CopySettings.h"
#include "imaging/DataTreeProfileReader.h"
#include "imaging/PrintJob.h"
#include "imaging/PrinterDevice.h"
#include "imaging/ScanArea.h"
#include "platform/TarnDib.h"
#include "scanner/ScannerExceptions.h"
#include "scanner/ScannerHandle.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <string>

inline namespace COPIVA_PIXEL_NS {

namespace {

constexpr const char* kMultiplePrintError = "multiple print error";
constexpr const char* kMultiplePrintCancelled = "multiple print cancelled";

// The tree's shared lock for one copy's reading; without it (another
// program keeps the tree longer than a reader waits) each reader tries on
// its own and tells what it could not read.
std::optional<datatree::ProfileTreeLock> LockTreeForCopy()
{
    // Failing to get the lock does not stop the copy: the reason is logged and the constructor
    // goes on with an empty optional.
    auto lock = datatree::ProfileTreeLock::Take(datatree::ProfileTreeLock::Kind::Shared,
                                                datatree::ProfileTreeLock::kReaderPatience);
    if (!lock) {
        LogCopyFailure("the profile tree is not readable now", lock.Reason());
        return std::nullopt;
    }
    return std::move(*lock);
}

// Rows top row first into `out`, bottom row first: a bitmap of positive
// height stores its bottom row first.
void TurnRows(const unsigned char* top, std::size_t stride, int rows, std::vector<unsigned char>& out)
{
    out.resize(stride * std::size_t(rows));
    // Whole strides are copied, so both sides share one row length. Of 3 rows, row 0 lands in slot
    // 2, row 1 in slot 1 and row 2 in slot 0.
    for (int i = 0; i < rows; ++i)
        std::memcpy(out.data() + std::size_t(rows - 1 - i) * stride, top + std::size_t(i) * stride, stride);
}

}

// Members are initialised in the order the class declares them, and the code depends on it: the
// lock is taken before the chosen mode is read again, and grey_, scanArea_ and printer_ are set
// before BuildColorTransforms reads them.
PrintSink::PrintSink(QWidget* parent, CScanArea* scanArea, PrinterDevice* printer, CProgressBar* progress, double scale,
                     bool grey, bool cancelDialog)
    : grey_(grey), scanArea_(scanArea), printer_(printer), treeLock_(LockTreeForCopy()),
      goneMode_(printer ? printer->ReadChosenModeAgain() : std::nullopt),
      job_(std::make_unique<PrintJob>(printer, parent, cancelDialog)), chain_(BuildColorTransforms()), scale_(scale),
      progress_(progress)
{
    // The names and the records were read of one moment.
    treeLock_.reset();
    done_ = false;
}

PrintSink::~PrintSink()
{
    job_->EmptyHook();
    // A sink that never began, was cancelled or threw halfway still has done_ false and takes the
    // abort branch.
    if (!done_)
        AbortJob();
    else if (!job_->End())
        ShowCopyErrorBox(nullptr, job_->FailureReason()); // the printed page never left for the printer
    chain_.reset();
    job_.reset();
}

std::unique_ptr<ColorTransform> PrintSink::BuildColorTransforms() const
{
    const CopySettings* stored = GetCopySettings();
    // Works on a copy, so forcing the text mode below leaves the stored settings as they are.
    CopySettings settings = stored ? *stored : CopySettings();
    // The scan's grey flag decides, whatever the stored text mode says.
    settings.TextMode = grey_ ? 1 : 0;
    // Returns before the printer is asked for anything, which also covers a null printer.
    if (grey_ || !printer_) return BuildCopyColorChain(settings, {}, {}, 0);
    MediaType media(0);
    printer_->GetMediaType(media);
    const std::string model = scanArea_ ? scanArea_->GetModelName() : std::string();
    // The data tree's record, unless a reader of another kind was installed.
    const ProfileRecordReader& installed = DefaultProfileRecordReader();
    return BuildCopyColorChain(settings, printer_->GetProfileFolder(), model, media.Get(), printer_->UseLutTransform(),
                               installed ? installed : ProfileRecordReader(ReadDataTreeProfile));
}

bool PrintSink::Begin(ScanStrip* strip)
{
    done_ = false;
    if (goneMode_) {
        ShowModeGoneBox(nullptr, *goneMode_);
        return false;
    }
    platform::DeviceContext* dc = printer_ ? printer_->GetDC() : nullptr;
    const IntRect area = strip->GetArea();
    std::string refusal;
    if (!job_->IsStarted())
        refusal = job_->FailureReason();
    else if (!dc)
        refusal = "la impresora no está disponible";
    else if (area.Width() <= 0 || area.Height() <= 0)
        refusal = "el escaneo no tiene píxeles";
    // The job is tested again beside the text because a failed job may give an empty reason and
    // must still stop here.
    if (!job_->IsStarted() || !refusal.empty()) {
        ShowCopyErrorBox(nullptr, refusal);
        return false;
    }
    // State of an earlier scan is cleared here; a strip list left over would make PrintFromCache
    // repeat the wrong strips.
    imageWidth_ = area.Width();
    imageHeight_ = area.Height();
    linesPrinted_ = 0;
    stripRows_.clear();

    const CopyOrigin origin = ComputeCopyOrigin(*printer_);
    placement_ = StripPlacement(origin.x, origin.y, scale_);
    dc->SetStretchBltMode(platform::HALFTONE);

    stripHeader_ = platform::BitmapInfoHeader();
    stripHeader_.biWidth = strip->GetWidth();
    stripHeader_.biHeight = strip->GetRowCapacity();
    return true;
}

void PrintSink::StepProgress(int rows)
{
    if (!progress_ || imageHeight_ <= 0) return;
    // The step is a share of the bar's current range, not of the whole bar: 20 rows of a 200-row
    // image give 0.1.
    progress_->SetStep(double(std::max(rows, 0)) / imageHeight_);
    progress_->Step();
}

bool PrintSink::Write(ScanStrip* strip)
{
    // Only rows of the announced image move the bar.
    const int first = std::clamp(strip->FirstLine(), 0, imageHeight_);
    const int end = std::clamp(strip->FirstLine() + strip->LineCount(), 0, imageHeight_);
    StepProgress(end - first);
    return TransformStrip(strip) && OutputStrip(strip);
}

bool PrintSink::TransformStrip(ScanStrip* strip)
{
    // The chain overwrites the strip's own rows, so code that uses the strip afterwards sees
    // corrected colours, and a second call on the same strip would correct it twice.
    if (chain_ && strip->LineCount() > 0)
        chain_->Apply(reinterpret_cast<std::uint8_t*>(strip->RowPtr(0)), static_cast<int>(strip->Stride()),
                      strip->LineCount());
    return true;
}

bool PrintSink::OutputStrip(ScanStrip* strip)
{
    // The cancel is looked for before drawing; the strip is then neither printed nor counted, and
    // done_ stays false.
    if (job_->PumpMessages()) {
        AbortJob();
        return false;
    }
    if (!PrintStrip(strip)) ShowCopyErrorBox(nullptr, stripFailure_);
    // The lower bound keeps the count from going back when a strip repeats earlier lines, the
    // upper one stops it at the image's end: with 100 lines, a strip ending at 104 counts as 100.
    linesPrinted_ = std::clamp(strip->FirstLine() + strip->LineCount(), linesPrinted_, imageHeight_);
    if (linesPrinted_ >= imageHeight_) done_ = true;
    return true;
}

void PrintSink::End(ScanStrip*)
{
    if (done_ || imageHeight_ <= 0) return;
    if (linesPrinted_ <= 0) {
        ShowCopyErrorBox(nullptr, "el escaneo terminó antes de su primera línea");
        return;
    }
    // If 240 of 300 announced lines came, the bar moves by the missing 60 and 240 becomes the
    // height, which is also the height PrintFromCache then expects of the cache.
    StepProgress(imageHeight_ - linesPrinted_);
    imageHeight_ = linesPrinted_;
    done_ = true;
}

bool PrintSink::PrintStrip(ScanStrip* strip)
{
    const int rows = std::max(strip->LineCount(), 0);
    // Begin stored the strip's capacity here, but a strip may hold fewer rows, and the header must
    // match the rows in the buffer.
    stripHeader_.biHeight = rows;
    const std::size_t stride = strip->Stride();
    TurnRows(reinterpret_cast<const unsigned char*>(strip->RowPtr(0)), stride, rows, turned_);
    const int height = placement_.NextHeight(rows);
    // Recorded even when the height is 0, so that a further copy goes through the same roundings.
    // At scale 0.5, strips of one row take 0 and 1 pixels in turn.
    if (rows > 0) stripRows_.push_back(rows);
    bool printed = true;
    // A strip that falls within the rounding of the ones before has nothing
    // to draw; the next one makes up for it.
    if (rows > 0 && height > 0) {
        platform::DeviceContext* dc = printer_->GetDC();
        const int drawn = dc ? dc->StretchDIBits(placement_.X(), placement_.Y(), placement_.Width(strip->GetWidth()),
                                                 height, 0, 0, strip->GetWidth(), rows, turned_.data(), stripHeader_)
                             : platform::GDI_ERROR;
        if (drawn == platform::GDI_ERROR) {
            const std::string what = "la impresora rechazó las líneas " + std::to_string(strip->FirstLine() + 1) + " a "
                + std::to_string(strip->FirstLine() + rows) + " de la imagen";
            stripFailure_ = dc ? platform::Refusal(what, *dc) : "la impresora no está disponible";
            ShowCopyErrorBox(nullptr, stripFailure_);
            printed = false;
        }
    }
    // Moves down after a refusal too, so the later strips keep their place on the paper.
    placement_.Advance(height);
    return printed;
}

void PrintSink::PrescanForAutoCrop(ScannerHandle& handle, IntRect* crop, int dpi)
{
    handle.Reset();
    handle.SetResolution(IntPair(dpi));
    handle.SetMagnification(100.0);
    handle.SetDraftMode(true);
    const double width = scanArea_ ? scanArea_->GetWidth() : CScanArea::kDefaultWidth;
    const double height = scanArea_ ? scanArea_->GetHeight() : CScanArea::kDefaultHeight;
    handle.SetScanArea(ScanRect(0.0, 0.0, width, height));

    std::unique_ptr<CTarnDib> image;
    {
        // The prescan shares this sink's print job, so a cancel there stops it. The image is taken
        // out inside the block because the sink that owns it ends with the block.
        DibSink sink(job_.get(), progress_);
        handle.Scan(sink);
        image = sink.DetachDib();
    }
    if (!image) {
        const std::string why = job_->IsStarted() ? std::string() : ": " + job_->FailureReason();
        throw ScannerException("el escaneo previo no dio ninguna imagen" + why);
    }
    AutoCrop(*image, *crop);
}

void PrintSink::AbortJob()
{
    // After a cancel this runs a second time from the destructor, since done_ is still false.
    if (!job_->IsAborted()) job_->Abort();
}

[[noreturn]] void PrintSink::FailCopy(const std::string& reason)
{
    AbortJob();
    throw ScannerException(kMultiplePrintError + (": " + reason));
}

void PrintSink::PrintFromCache(std::istream& in, int x, int y, PrinterDevice* printer)
{
    // Clears the mark a finished first page left, so an exception further down makes the
    // destructor abort the half-drawn page instead of ending it.
    done_ = false;
    CopyCacheReader reader(in, imageWidth_, imageHeight_);
    platform::DeviceContext* dc = printer ? printer->GetDC() : nullptr;
    if (!dc) FailCopy("la impresora no está disponible");
    if (!reader.IsGood()) FailCopy("el archivo temporal no contiene la imagen entera de este escaneo");

    // The buffer must hold the largest strip asked for below: strips of 64, 64 and 22 rows give
    // 64, strips of 4 rows give 10. The empty list is handled apart because max_element would
    // return its end, which must not be read.
    const int capacity
        = std::max(kCacheStripRows, stripRows_.empty() ? 0 : *std::max_element(stripRows_.begin(), stripRows_.end()));
    const std::unique_ptr<ScanStrip> strip = reader.MakeStrip(capacity);
    std::size_t nextStrip = 0;
    StripPlacement placement(x, y, scale_);
    const int width = reader.GetHeader().biWidth;
    std::vector<unsigned char> turned;
    while (!reader.AtEnd()) {
        if (job_->PumpMessages()) {
            AbortJob();
            throw ScannerCancelException(kMultiplePrintCancelled);
        }
        // Each strip of the first copy again: the rounding of the strips'
        // heights on paper then falls where it fell on the first page.
        const int wanted = nextStrip < stripRows_.size() ? stripRows_[nextStrip++] : kCacheStripRows;
        const int rows = reader.ReadStrip(*strip, wanted);
        // No rows before the end would loop forever; leaving here lets the check after the loop
        // fail the copy.
        if (rows == 0) break;
        StepProgress(rows);
        // No colour chain runs here: the rows are drawn as the cache holds them.
        TurnRows(reinterpret_cast<const unsigned char*>(strip->RowPtr(0)), strip->Stride(), rows, turned);
        const int height = placement.NextHeight(rows);
        // The header describes the rows in the buffer, not the whole image.
        const platform::BitmapInfoHeader header = reader.StripHeader(rows);
        if (height > 0
            && dc->StretchDIBits(placement.X(), placement.Y(), placement.Width(width), height, 0, 0, width, rows,
                                 turned.data(), header)
                == platform::GDI_ERROR)
            FailCopy(platform::Refusal("la impresora rechazó una franja de la copia", *dc));
        placement.Advance(height);
    }
    if (!reader.IsGood() || !reader.AtEnd())
        FailCopy("el archivo temporal no se pudo leer hasta el final de la imagen");
    done_ = true;
}

}
