/*
 * Matches the typed crop size to a list entry, trying papers before the whole bed.
 */
#include "SizeListChoice.h"

#include "PaperComboFilling.h"

int ChooseSizeListEntry(const SizeListState& state, const std::vector<ListedPaperSize>& entries)
{
    if (state.automaticSize) return kAutomaticSizeEntry;
    const int width = RoundToTenths(state.typedWidth);
    const int height = RoundToTenths(state.typedHeight);
    int chosen = -1;
    // The loop runs on after a match, so the last one wins. A typed 8.3 x 11.7 finds a paper of
    // 8.27 x 11.69, both being 83 x 117 tenths.
    for (int i = kFirstPaperEntry; i < static_cast<int>(entries.size()); ++i) {
        const ListedPaperSize& entry = entries[i];
        if (entry.isPaper && RoundToTenths(entry.width) == width && RoundToTenths(entry.height) == height) chosen = i;
    }
    if (chosen >= 0) return chosen;
    if (RoundToTenths(state.bedWidth) == width && RoundToTenths(state.bedHeight) == height) return kWholeBedEntry;
    return kCustomSizeEntry;
}

bool IsOffsetBedModel(std::string_view modelName) { return modelName.find("VX-500") != std::string_view::npos; }
