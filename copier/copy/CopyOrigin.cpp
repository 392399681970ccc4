/*
 * Turns the printer's image rectangle, held in inches, into the pixel where a copy starts; the
 * casts cut fractions, so 0.25 inch at 600 dpi gives 150.
 */
#include "CopyOrigin.h"

#include "imaging/PaperList.h"
#include "imaging/PrinterDevice.h"

CopyOrigin ComputeCopyOrigin(const PrinterDevice& printer)
{
    DoubleRect image;
    printer.GetImageRect(image);
    PaperIndex paper;
    printer.GetPaper(paper);
    if (paper.GetName() == kPhotoPaperName) {
        DoubleRect sheet;
        printer.GetPaperRect(sheet);
        image.left += 0.08;
        image.top += sheet.top + 0.12;
    }
    const int dpi = printer.GetLogPixelsX();
    return { static_cast<int>(dpi * image.left), static_cast<int>(image.top * dpi) };
}
