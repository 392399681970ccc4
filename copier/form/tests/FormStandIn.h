/*
 * Lets a test drive a real CPreviewWnd and CopyJob without the main view. Signals from the pane
 * end in the two change handlers, which carry rectangles between the pane, the scan area and the
 * page layout. A finished preview is counted, and passed on to the job only if MakeJob was called
 * before. The job's busy and count calls are kept in vectors under a mutex for the test to read.
 */
#pragma once

// The form's side of the preview pane and the copy job, wired as the main
// view wires them: a plain widget holds the pane and the progress bar, and
// answers the pane's messages and the job's calls.

#include "CPreviewWnd.h"
#include "CopyJob.h"
#include "CopyLayout.h"
#include "ProgressBar.h"

#include "imaging/PrinterDevice.h"
#include "imaging/ScanArea.h"

#include <QWidget>

#include <memory>
#include <mutex>
#include <vector>

class FormStandIn : public CopyJobHost {
public:
    // The area and the printer are borrowed and must outlive this object.
    FormStandIn(CScanArea* area, PrinterDevice* printer) : area_(area), printer_(printer)
    {
        form.resize(560, 430);
        bar = new CProgressBar(&form);
        bar->setGeometry(334, 412, 208, 6);
        pane = new CPreviewWnd(area, printer, &form);
        pane->setGeometry(334, 84, 208, 324);
        pane->AttachToForm();
        pane->SetProgressBar(bar);
        QObject::connect(pane, &CPreviewWnd::scanCropChange, [this] { OnScanCropChange(); });
        QObject::connect(pane, &CPreviewWnd::cropChange, [this] { OnCropChange(); });
        QObject::connect(pane, &CPreviewWnd::previewDone, [this] {
            ++previewsDone;
            if (job) job->PreviewDone();
        });
    }

    void MakeJob(ScannerOpener opener = OpenScanAreaScanner)
    {
        job = std::make_unique<CopyJob>(this, area_, printer_, bar, std::move(opener));
    }

    // Carries the scan area's crop to the pane. The smallest tracker is half the crop each way, so
    // a crop of 4 by 6 allows 2 by 3.
    void OnScanCropChange()
    {
        ++scanCropChanges;
        DoubleRect crop;
        area_->GetCropRect(crop);
        pane->SetCropArea(crop.left, crop.top, crop.right, crop.bottom);
        pane->SetMinTrackerSize(DoubleRect(crop).SetWidth(crop.Width() / 2).SetHeight(crop.Height() / 2));
        pane->RebuildScaledImages();
    }

    // Goes the other way, from the pane's tracker to the layout. In crop mode the tracker sets the
    // page rectangle; otherwise it sets the image rectangle, and the smallest tracker and the
    // scaled images must follow.
    void OnCropChange()
    {
        DoubleRect tracker;
        pane->GetTrackerInches(&tracker);
        pane->SetAutoCrop(false);
        if (pane->GetCropMode()) {
            CopyLayout(area_, printer_).SetPageRect(tracker);
        } else {
            CopyLayout(area_, printer_).SetImageRect(tracker);
            pane->SetMinTrackerSize(DoubleRect(tracker).SetWidth(tracker.Width() / 2).SetHeight(tracker.Height() / 2));
            pane->RebuildScaledImages();
        }
    }

    QWidget* JobWindow() override { return &form; }
    void SetJobBusy(bool busy) override
    {
        form.setEnabled(!busy);
        const std::lock_guard lock(mutex);
        busyCalls.push_back(busy);
    }
    void ShowCopyCount(int count) override
    {
        const std::lock_guard lock(mutex);
        counts.push_back(count);
    }
    bool IsAutoCrop() override { return pane->IsAutoCrop(); }
    int GetPreviewResolution() override { return pane->GetPreviewResolution(); }
    void PrescanCropFound(const DoubleRect& crop) override
    {
        CopyLayout layout(area_, printer_);
        // Read before SetImageRect so that it can be put back. With 80 here and 130 afterwards,
        // the zoom returns to 80; a new zoom of 100 or less stays.
        const unsigned zoom = area_->GetZoom();
        layout.SetImageRect(crop);
        if (area_->GetZoom() > 100) layout.SetZoom(zoom);
        OnScanCropChange();
    }
    void SetCropAtZoom(const DoubleRect& crop, unsigned zoom) override
    {
        CopyLayout layout(area_, printer_);
        layout.SetImageRect(crop);
        // Set after the image rectangle, so the caller's zoom has the last word.
        layout.SetZoom(zoom);
        pane->RebuildScaledImages();
    }

    QWidget form;
    CProgressBar* bar = nullptr;
    CPreviewWnd* pane = nullptr;
    std::unique_ptr<CopyJob> job;
    std::mutex mutex;
    std::vector<bool> busyCalls;
    std::vector<int> counts;
    int scanCropChanges = 0;
    int previewsDone = 0;

private:
    CScanArea* area_;
    PrinterDevice* printer_;
};
