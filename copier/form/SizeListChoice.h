#pragma once
// The scaling page's size list: three fixed entries, then the papers that
// fit on the bed. Which entry stands for the crop size.
#include <string_view>
#include <vector>

inline constexpr int kAutomaticSizeEntry = 0;
inline constexpr int kWholeBedEntry = 1;
inline constexpr int kCustomSizeEntry = 2;
inline constexpr int kFirstPaperEntry = 3;

struct ListedPaperSize {
    bool isPaper = false; // false for an entry without a paper
    double width = 0.0, height = 0.0;
};

struct SizeListState {
    bool automaticSize = false;
    double typedWidth = 0.0, typedHeight = 0.0;
    double bedWidth = 0.0, bedHeight = 0.0;
};

// With automatic size, entry 0. Otherwise the last paper (from entry 3 on)
// of the typed size in tenths of an inch; else the whole bed when it is that
// size; else the custom entry. `entries` holds the whole list.
int ChooseSizeListEntry(const SizeListState& state, const std::vector<ListedPaperSize>& entries);

// The scanner whose bed is copied from its right half: a paper size is
// placed a quarter of the bed's width to the right.
bool IsOffsetBedModel(std::string_view modelName);
