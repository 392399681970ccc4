#pragma once

#include "imaging/ScanSink.h"

#include <memory>

class CProgressBar;
class CTarnDib;
class PrintJob;

inline namespace COPIVA_PIXEL_NS {

// Collects the draft prescan for the automatic crop in a 24-bit CTarnDib,
// bottom row first. It runs while the copy's print document is open: no
// image is made when the document did not start, and the print job's cancel
// stops the prescan.
class DibSink : public ScanSink {
public:
    // What the prescan asks of the copy's print job.
    class Job {
    public:
        virtual ~Job() = default;
        virtual bool IsStarted() const = 0;
        // Lets the cancel dialog work; true once the user cancelled.
        virtual bool PumpMessages() = 0;
        virtual void Abort() = 0;
    };
    // What it asks of the progress bar.
    class Progress {
    public:
        virtual ~Progress() = default;
        virtual void SetStep(double step) = 0;
        virtual void Step() = 0;
    };

    DibSink(Job* job, Progress* progress);
    // Over the copy's print job and the form's progress bar (either may be null).
    DibSink(PrintJob* job, CProgressBar* progress);
    ~DibSink() override;

    // False, with no image, when the print document did not start or the
    // area holds no pixels. Throws std::bad_alloc when the image cannot be had.
    bool Begin(ScanStrip* strip) override;
    // Rows outside the image announced by Begin are dropped.
    bool Write(ScanStrip* strip) override;

    bool Began() const { return began_; }
    // The image, given up by the sink; null when Begin made none.
    std::unique_ptr<CTarnDib> DetachDib();

private:
    bool began_ = false;
    std::unique_ptr<CTarnDib> image_;
    std::unique_ptr<Job> ownedJob_;
    std::unique_ptr<Progress> ownedProgress_;
    Job* job_;
    Progress* progress_;
};

}
