/*
 * Filters the printer's papers by size and puts the remaining ones in a combo. FillPaperCombo
 * copies the printer's list into plain entries, lets ChoosePapers decide which are offered and
 * which is shown, then maps that choice to the combo's own index.
 */
#include "PaperComboFilling.h"

#include "CBitmapCombo.h"
#include "imaging/PrinterDevice.h"

#include <algorithm>
#include <cmath>

int RoundToTenths(double inches)
{
    // 8.27 inches becomes 83.2 and so 83. The clamp keeps the conversion within int's range; NaN
    // and infinities give 0.
    const double tenths = inches * 10.0 + 0.5;
    if (!std::isfinite(tenths)) return 0;
    return static_cast<int>(std::trunc(std::clamp(tenths, -1e9, 1e9)));
}

PaperComboContents ChoosePapers(const std::vector<PaperSizeEntry>& papers, int defaultPaper, double maxWidth,
                                double maxHeight)
{
    PaperComboContents contents;
    const bool limited = maxWidth > 0.0 && maxHeight > 0.0;
    for (const PaperSizeEntry& paper : papers) {
        if (paper.width == 0.0) break;
        // Comparing tenths lets a paper slightly over the maximum through: 8.54 against 8.5 is 85
        // against 85.
        if (limited
            && (RoundToTenths(paper.width) > RoundToTenths(maxWidth)
                || RoundToTenths(paper.height) > RoundToTenths(maxHeight)))
            continue;
        // Taken before the push, the size is the index this paper is about to get.
        if (paper.paper == defaultPaper) contents.shown = static_cast<int>(contents.papers.size());
        contents.papers.push_back({ paper.paper, paper.name });
    }
    if (contents.shown < 0 && !contents.papers.empty()) contents.shown = 0;
    return contents;
}

int FillPaperCombo(CBitmapCombo* combo, PrinterDevice* printer, double maxWidth, double maxHeight)
{
    if (!combo || !printer) return 0;
    const auto list = printer->BuildPaperList();
    if (!list) return 0;
    std::vector<PaperSizeEntry> papers;
    for (const PaperIndex& index : *list)
        papers.push_back({ index.Get(), index.GetName(), index.GetWidth(), index.GetHeight() });
    PaperIndex defaultPaper;
    printer->GetDefaultPaper(defaultPaper);
    const PaperComboContents contents = ChoosePapers(papers, defaultPaper.Get(), maxWidth, maxHeight);
    int shownEntry = -1;
    for (std::size_t i = 0; i < contents.papers.size(); ++i) {
        // The index AddString returns is kept instead of i, because the combo may already hold
        // other entries ahead of the papers.
        const int entry = combo->AddString(QString::fromStdString(contents.papers[i].name));
        combo->SetItemData(entry, static_cast<quintptr>(contents.papers[i].paper));
        if (static_cast<int>(i) == contents.shown) shownEntry = entry;
    }
    if (shownEntry < 0) return 0;
    combo->SetCurSel(shownEntry);
    return contents.papers[contents.shown].paper;
}
