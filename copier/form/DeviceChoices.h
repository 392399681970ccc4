#pragma once
// The device set-up page's choices among list entries.
#include <span>
#include <string>
#include <string_view>

// Whether a list's current index names one of its entries.
inline bool IsListSelection(int index, int count) { return index >= 0 && index < count; }

// The entry whose dpi is nearest the wanted one (the earlier on a tie); -1
// for an empty list.
int NearestResolutionEntry(std::span<const int> dpis, int wanted);

// The last entry named exactly as the remembered scanner, else entry 0; -1
// for an empty list.
int RememberedScannerEntry(std::span<const std::string> names, std::string_view remembered);

// The media button to check for a media type: none (-1) outside the six.
inline constexpr int kMediaButtonCount = 6;
inline int MediaButtonFor(int mediaType) { return mediaType >= 0 && mediaType < kMediaButtonCount ? mediaType : -1; }
