/*
 * Forwards the prescan's requests to the print job and progress bar; a null job counts as not
 * started, so DibSink then makes no image.
 */
#include "PrintJobLinks.h"

#include "ProgressBar.h"
#include "imaging/PrintJob.h"

inline namespace COPIVA_PIXEL_NS {

bool PrintJobLink::IsStarted() const { return job_ && job_->IsStarted(); }

bool PrintJobLink::PumpMessages() { return job_ && job_->PumpMessages(); }

void PrintJobLink::Abort()
{
    if (job_) job_->Abort();
}

void ProgressBarLink::SetStep(double step)
{
    if (bar_) bar_->SetStep(step);
}

void ProgressBarLink::Step()
{
    if (bar_) bar_->Step();
}

}
