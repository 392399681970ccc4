#pragma once

#include "MeasuredCube.h"
#include "PrintSurface.h"
#include "Profile.h"

#include "scanner/ScannerHandle.h"

#include <functional>

class QWidget;
#include <iosfwd>
#include <optional>
#include <string>

// The measuring instrument of the profile builder: two printed pages of 729
// colour patches, scanned back into a measured cube, inverted into the
// profile that the copier applies.
class PatchChart {
public:
    static constexpr int kColumns = 17;
    static constexpr int kRows = 22;
    static constexpr int kPatchesPerPage = kColumns * kRows;
    static constexpr int kColours = 729;
    static constexpr int kRowBitmapWidth = 825;
    static constexpr int kRowBitmapHeight = 38;

    enum class PageScan {
        Complete,
        // The right page, but it did not yield every one of its patches
        // (laid off the scan area, cut short): scan it again.
        Incomplete,
        // The chart's other page.
        OtherPage,
        // A chart page turned by 180 degrees.
        Turned,
        // No chart page: blank, or a sheet of something else.
        NotAChartPage,
    };

    int GetPageCount() const { return 2; }
    void SetLabel(std::string label) { label_ = std::move(label); }
    const std::string& Label() const { return label_; }

    // Draws one page; the caller has started it.
    void PrintPage(PrintSurface& surface, int page);
    // The whole print run: one document, every page labelled with the
    // printer, the mode, the page number and the date.
    void PrintChart(PrintDocument& document, const std::string& printerName, const std::string& modeName,
                    const std::string& date);
    // Today's date in the locale's short form, as the print run labels pages.
    static std::string TodayText();

    // Scans one printed page into the measured cube, which takes it only when
    // it is the right page read whole; scanner exceptions pass.
    PageScan ScanPage(ScannerHandle& scanner, int page);
    // Patches that page must yield (374 and 355).
    static int PatchesOnPage(int page);

    // Normalises and inverts the measured cube. progress gets the percent
    // before every step (the caller keeps its window alive there). False when
    // the chart was not completely measured or a colour had no inverse; the
    // profile then holds nothing to store.
    bool BuildProfile(const std::function<void(int percent)>& progress = {});
    // The same under a small progress window over parent showing text; the
    // window's events are handled between the steps.
    bool BuildProfile(QWidget* parent, const QString& text);

    std::optional<Profile::Record> GetRecord() const { return profile_.GetRecord(); }
    // The profile record, whole or not at all.
    std::ostream& Write(std::ostream& out) const;
    std::istream& Read(std::istream& in);

    // The colour index printed at a page position (729 and beyond print as
    // the last colour) and its component values.
    static int ColourIndex(int page, int row, int column);
    static void ColourValues(int index, int rgb[3]);
    // The row bitmap of one chart row, one pixel per 0.01 inch.
    static QImage RowBitmap(int page, int row);

    MeasuredCube& Measured() { return measured_; }
    const MeasuredCube& Measured() const { return measured_; }
    Profile& GetProfile() { return profile_; }
    const Profile& GetProfile() const { return profile_; }
    IntPair PrintedDotsPerInch() const { return IntPair(dpiX_, dpiY_); }

private:
    void DrawPatches(PrintSurface& surface, int page);
    void DrawLabel(PrintSurface& surface);

    std::string label_;
    int dpiX_ = 0;
    int dpiY_ = 0;
    MeasuredCube measured_;
    Profile profile_;
};
