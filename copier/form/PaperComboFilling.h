#pragma once
// Which of the printer's papers a paper list offers: those that fit a size,
// compared in tenths of an inch, with the printer's default paper shown when
// it is among them and the first offered paper otherwise.
#include <string>
#include <vector>

class CBitmapCombo;
class CScanArea;
class PrinterDevice;

struct OfferedPaper {
    int paper = 0; // the paper's index in the printer's paper list
    std::string name;
};

struct PaperComboContents {
    std::vector<OfferedPaper> papers;
    // Index into `papers` of the paper the list shows; -1 when it is empty.
    int shown = -1;
};

struct PaperSizeEntry {
    int paper = 0;
    std::string name;
    double width = 0.0, height = 0.0; // inches
};

// v x 10 + 0.5 truncated toward zero: the tenths a size is compared in.
int RoundToTenths(double inches);

// Maxima of 0 or less keep every paper. The walk ends at the first paper
// without a width.
PaperComboContents ChoosePapers(const std::vector<PaperSizeEntry>& papers, int defaultPaper, double maxWidth,
                                double maxHeight);

// Appends the printer's fitting papers to the combo (paper index as item
// data) and selects the shown one. Answers the paper shown (0 for none). The
// printer's own paper is left alone: only a list that sets it calls SetPaper.
int FillPaperCombo(CBitmapCombo* combo, PrinterDevice* printer, double maxWidth, double maxHeight);
