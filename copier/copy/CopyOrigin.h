#pragma once

class PrinterDevice;

// Where a copy's top-left corner lands, in printer pixels: the printer's
// image rectangle, moved onto the printable part of the photo paper when
// that paper is chosen (its sheet starts outside the printable area).
struct CopyOrigin {
    int x = 0;
    int y = 0;
};

CopyOrigin ComputeCopyOrigin(const PrinterDevice& printer);
