#pragma once

#include "DibSink.h"

class CProgressBar;
class PrintJob;

inline namespace COPIVA_PIXEL_NS {

// The copy's print job as the prescan sink asks for it.
class PrintJobLink : public DibSink::Job {
public:
    explicit PrintJobLink(PrintJob* job) : job_(job) { }
    bool IsStarted() const override;
    bool PumpMessages() override;
    void Abort() override;

private:
    PrintJob* job_;
};

// The form's progress bar as the prescan sink drives it; no bar, no progress.
class ProgressBarLink : public DibSink::Progress {
public:
    explicit ProgressBarLink(CProgressBar* bar) : bar_(bar) { }
    void SetStep(double step) override;
    void Step() override;

private:
    CProgressBar* bar_;
};

}
