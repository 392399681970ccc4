/*
 * Gathers a scan into one bitmap while the print job and the progress bar are kept up to date.
 * Begin makes the image, Write fills it strip by strip, and DetachDib hands it over. Without a
 * successful Begin, Write refuses every strip.
 */
#include "DibSink.h"

#include "PrintJobLinks.h"

#include "platform/TarnDib.h"

#include <algorithm>
#include <cstring>
#include <new>

inline namespace COPIVA_PIXEL_NS {

DibSink::DibSink(Job* job, Progress* progress) : job_(job), progress_(progress) { }

// The raw pointers are read from the owned links, which works because the links are declared, and
// so initialised, before them.
DibSink::DibSink(PrintJob* job, CProgressBar* progress)
    : ownedJob_(std::make_unique<PrintJobLink>(job)), ownedProgress_(std::make_unique<ProgressBarLink>(progress)),
      job_(ownedJob_.get()), progress_(ownedProgress_.get())
{
}

DibSink::~DibSink() = default;

bool DibSink::Begin(ScanStrip* strip)
{
    if (job_ == nullptr || !job_->IsStarted()) return false;
    const IntRect area = strip->GetArea();
    if (area.Width() <= 0 || area.Height() <= 0) return false;
    auto image = std::make_unique<CTarnDib>(QSize(area.Width(), area.Height()), 24);
    if (image->IsEmpty()) throw std::bad_alloc();
    image_ = std::move(image);
    began_ = true;
    return true;
}

bool DibSink::Write(ScanStrip* strip)
{
    if (!image_) return false;
    const int height = image_->getHeight();
    const int first = std::clamp(strip->FirstLine(), 0, height);
    const int end = std::clamp(strip->FirstLine() + strip->LineCount(), 0, height);
    // The bar moves by the image rows this strip brought, whatever its size.
    if (progress_) {
        progress_->SetStep(double(std::max(end - first, 0)) / height);
        progress_->Step();
    }
    if (job_->PumpMessages()) {
        job_->Abort();
        return false;
    }
    const std::size_t bytes
        = std::min<std::size_t>(std::size_t(image_->getWidth()), std::size_t(strip->GetWidth())) * 3;
    for (int line = first; line < end; ++line)
        std::memcpy(image_->getLineStart(height - 1 - line), strip->RowPtr(line - strip->FirstLine()), bytes);
    return true;
}

std::unique_ptr<CTarnDib> DibSink::DetachDib() { return std::move(image_); }

}
