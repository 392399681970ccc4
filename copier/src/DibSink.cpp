/*
 * Collects the strips of a scan in one 24-bit bitmap in memory. Begin creates it, each Write
 * copies rows into it, and DetachDib hands it to the caller, after which Write fails until the
 * next Begin.
 */
#include "DibSink.h"

#include "platform/TarnDib.h"

#include <algorithm>
#include <cstring>
#include <new>

inline namespace COPIVA_PIXEL_NS {

DibSink::DibSink(Job* job, Progress* progress)
    : job_(job)
    , progress_(progress)
{
}

DibSink::~DibSink() = default;

bool DibSink::Begin(ScanStrip* strip)
{
    if (job_ == nullptr || !job_->IsStarted())
        return false;
    const IntRect area = strip->GetArea();
    if (area.Width() <= 0 || area.Height() <= 0)
        return false;
    auto image = std::make_unique<CTarnDib>(QSize(area.Width(), area.Height()), 24);
    if (image->IsEmpty())
        throw std::bad_alloc();
    image_ = std::move(image);
    began_ = true;
    return true;
}

bool DibSink::Write(ScanStrip* strip)
{
    if (!image_)
        return false;
    const int height = image_->getHeight();
    // The bar moves by the rows this strip brought, whatever the strip size.
    if (progress_) {
        progress_->SetStep(double(strip->LineCount()) / height);
        progress_->Step();
    }
    if (job_->PumpMessages()) {
        job_->Abort();
        return false;
    }
    // The narrower of strip and bitmap decides, at 3 bytes per pixel, so the copy overruns neither
    // row.
    const std::size_t bytes =
        std::min<std::size_t>(std::size_t(image_->getWidth()), std::size_t(strip->GetWidth())) * 3;
    for (int i = 0; i < strip->LineCount(); ++i) {
        const int line = strip->FirstLine() + i;
        if (line < 0 || line >= height)
            continue;
        std::memcpy(image_->getLineStart(height - 1 - line), strip->RowPtr(i), bytes);
    }
    return true;
}

std::unique_ptr<CTarnDib> DibSink::DetachDib()
{
    return std::move(image_);
}

}
