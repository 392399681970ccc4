/*
 * Prints a chart of known colours, reads it back from a scanner and turns the measurements into a
 * colour profile. Printing and scanning share one numbering, ColourIndex and ColourValues, so a
 * patch's place on the sheet tells its colour. ScanPage reads into a temporary cube first and
 * moves the values to measured_ once the sheet is accepted. BuildProfile needs both pages in
 * measured_ before it inverts them into profile_, which Write and Read then store and load.
 */
#include "PatchChart.h"

#include "ChartPageCheck.h"
#include "InverseBuilder.h"
#include "ChartSheetSink.h"

#include "ProfileProgressDialog.h"

#include <QCoreApplication>

#include <algorithm>
#include <ctime>
#include <istream>
#include <ostream>

namespace {

// Replaces the first occurrence of the marker only and returns the text unchanged when there is
// none, so nested calls fill %1 and %2 in turn.
std::string ReplaceArg(std::string text, std::string_view marker, const std::string& value)
{
    const std::size_t at = text.find(marker);
    if (at != std::string::npos) text.replace(at, marker.size(), value);
    return text;
}

}

int PatchChart::ColourIndex(int page, int row, int column)
{
    // The second page starts at index 374 and its last position would be 747. The 19 positions
    // past the last colour are held at 728, which is white, so that corner stays blank.
    return std::min(page * kPatchesPerPage + row * kColumns + column, kColours - 1);
}

void PatchChart::ColourValues(int index, int rgb[3])
{
    // The index is read as three base 9 digits, red the highest: 374 = 4 x 81 + 5 x 9 + 5 gives
    // 128, 160, 160. Digit 8 would give 256, hence the limit of 255.
    rgb[0] = std::min(32 * (index / 81), 255);
    rgb[1] = std::min(32 * ((index / 9) % 9), 255);
    rgb[2] = std::min(32 * (index % 9), 255);
}

int PatchChart::PatchesOnPage(int page) { return std::min(kPatchesPerPage, kColours - page * kPatchesPerPage); }

QImage PatchChart::RowBitmap(int page, int row)
{
    QImage bitmap(kRowBitmapWidth, kRowBitmapHeight, QImage::Format_RGB888);
    bitmap.fill(Qt::white);
    uchar* first = bitmap.scanLine(0);
    for (int c = kColumns - 1; c >= 0; --c) {
        int rgb[3];
        ColourValues(ColourIndex(page, row, c), rgb);
        // Columns repeat every 0.43 inch and a patch is 0.38 inch wide, which leaves a white gap
        // of 0.05 inch. PatchSink uses the same 0.43, so the two must change together.
        const int begin = static_cast<int>(c * 0.43 * 100);
        const int end = static_cast<int>((c * 0.43 + 0.38) * 100);
        for (int x = begin; x < end; ++x) {
            first[x * 3 + 0] = static_cast<uchar>(rgb[0]);
            first[x * 3 + 1] = static_cast<uchar>(rgb[1]);
            first[x * 3 + 2] = static_cast<uchar>(rgb[2]);
        }
    }
    // The lines are copied one by one through scanLine because QImage pads each line to a multiple
    // of 4 bytes: 2475 bytes of pixels take 2476.
    for (int y = 1; y < kRowBitmapHeight; ++y) std::copy_n(first, kRowBitmapWidth * 3, bitmap.scanLine(y));
    return bitmap;
}

void PatchChart::PrintPage(PrintSurface& surface, int page)
{
    // The resolution has to be stored before drawing, since DrawPatches and DrawLabel both compute
    // their positions from it.
    const IntPair dpi = surface.DotsPerInch();
    dpiX_ = dpi.First();
    dpiY_ = dpi.Second();
    DrawPatches(surface, page);
    DrawLabel(surface);
}

void PatchChart::DrawPatches(PrintSurface& surface, int page)
{
    const int x = static_cast<int>(dpiX_ * 0.25);
    // Multiplying before dividing keeps the precision: 600 dpi gives 600 x 825 / 100 = 4950 dots,
    // 8.25 inches.
    const int width = dpiX_ * kRowBitmapWidth / 100;
    const int height = dpiY_ * kRowBitmapHeight / 100;
    for (int r = kRows - 1; r >= 0; --r) {
        const int y = static_cast<int>((r * 0.43 + 0.4) * dpiY_);
        surface.DrawImage(IntRect(x, y, x + width, y + height), RowBitmap(page, r));
    }
}

void PatchChart::DrawLabel(PrintSurface& surface)
{
    PrintSurface::TextStyle style;
    style.height = dpiY_ / 10;
    style.averageWidth = dpiX_ / 14;
    style.red = 255;
    style.green = 32;
    style.blue = 32;
    // The last patch row starts at 9.43 inches and ends at 9.81, so the label at 9.91 lies clear
    // below it.
    surface.DrawCenteredText(surface.PrintableWidth() / 2, static_cast<int>(dpiY_ * 9.91), label_, style);
}

void PatchChart::PrintChart(PrintDocument& document, const std::string& printerName, const std::string& modeName,
                            const std::string& date)
{
    document.StartDoc("Tintora Patches");
    const int pages = GetPageCount();
    for (int k = 0; k < pages; ++k) {
        PrintSurface& surface = document.StartPage();
        const std::string pageText
            = ReplaceArg(ReplaceArg("página %1 a la %2", "%1", std::to_string(k + 1)), "%2", std::to_string(pages));
        const std::string printerText = ReplaceArg("Impresora: %1", "%1", printerName);
        const std::string modeText = ReplaceArg("Modo: %1", "%1", modeName);
        // The label carries the page number, so it is set anew before each PrintPage.
        SetLabel(printerText + ", " + modeText + ", " + pageText + ", " + date);
        PrintPage(surface, k);
        document.EndPage();
    }
    document.EndDoc();
}

PatchChart::PageScan PatchChart::ScanPage(ScannerHandle& scanner, int page)
{
    const ScanRect area(0.1, 0.1, 8.1, 11.0);
    scanner.Reset();
    scanner.SetResolution(IntPair(120, 120));
    scanner.SetMagnification(100.0);
    scanner.SetScanArea(area);
    // Only page 0 sets up the cube here, so a scan of page 1 counts on an earlier one of page 0.
    if (page == 0) {
        measured_.CreateRgb(9);
        measured_.SetLayout(kColumns, kRows);
    }
    const int first = page * kPatchesPerPage;
    const int last = first + PatchesOnPage(page);
    // A page scanned again is measured afresh.
    measured_.ForgetMeasured(first, last);

    // Every position of the sheet as it lies, page 2's blank ones too, to
    // tell which sheet it is before anything is taken.
    MeasuredCube sheet;
    sheet.CreateRgb(9);
    sheet.SetLayout(kColumns, kRows);
    ChartSheetSink sink(&sheet);
    // The temporary cube is filled as page 0 whichever page was asked for, which is the layout
    // that Judge expects.
    sink.SetPage(0);
    scanner.Scan(sink);

    switch (ChartPageCheck::Judge(sheet, page, sink.Label())) {
    case ChartPageCheck::Sheet::ThisPage:
        break;
    case ChartPageCheck::Sheet::OtherPage:
        return PageScan::OtherPage;
    case ChartPageCheck::Sheet::Turned:
        return PageScan::Turned;
    case ChartPageCheck::Sheet::NotAChartPage:
        return PageScan::NotAChartPage;
    }
    // Only the patches that this page must yield are counted: 355 on the second page, whose blank
    // positions may stay unmeasured.
    if (sheet.CountMeasured(0, last - first) != last - first) return PageScan::Incomplete;
    // The page is put back in here: position 20 of the second page goes to page 1, column 3, row
    // 1.
    for (int position = 0; position < last - first; ++position)
        measured_.SetEntry(page, position % kColumns, position / kColumns, sheet.At(0, position), sheet.At(1, position),
                           sheet.At(2, position));
    return PageScan::Complete;
}

bool PatchChart::BuildProfile(const std::function<void(int percent)>& progress)
{
    if (!measured_.IsComplete()) {
        // An earlier profile is dropped, so a refused build cannot leave an old result to be
        // stored.
        profile_.Clear();
        return false;
    }
    profile_.SetFromCube(&measured_);
    profile_.SetBrightness(0.15f);
    profile_.SetSaturation(1.0f);
    profile_.SetGreyBlend(0.25f);
    CInverseBuilder builder(&profile_, 9);
    while (builder.IsRunning()) {
        if (progress) progress(builder.GetPercent());
        builder.Step();
    }
    // The loop also ends when a colour has no inverse, so the result comes from Finished and not
    // from the loop's end.
    return builder.Finished();
}

bool PatchChart::BuildProfile(QWidget* parent, const QString& text)
{
    ProfileProgressDialog dialog(parent);
    dialog.SetText(text);
    dialog.show();
    return BuildProfile([&dialog](int percent) {
        dialog.SetPercent(percent);
        // The build occupies this thread, so the window is repainted only when its events are
        // handled here.
        QCoreApplication::processEvents();
    });
}

std::string PatchChart::TodayText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char text[64] = {};
    std::strftime(text, sizeof text, "%x", &local);
    return text;
}

std::ostream& PatchChart::Write(std::ostream& out) const
{
    profile_.WriteToStream(out);
    return out;
}

std::istream& PatchChart::Read(std::istream& in)
{
    // Reading needs a profile that already has its size, which it takes from the cube even when
    // nothing was measured.
    if (measured_.IsEmpty()) {
        measured_.CreateRgb(9);
        measured_.SetLayout(kColumns, kRows);
        profile_.SetFromCube(&measured_);
    }
    // A profile cleared by a failed build still needs its size to read into.
    if (profile_.IsEmpty()) profile_.SetFromCube(&measured_);
    profile_.ReadFromStream(in);
    return in;
}
