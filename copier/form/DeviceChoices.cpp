/*
 * Picks list entries by a linear walk that remembers the best index so far.
 */
#include "DeviceChoices.h"

#include <cstdlib>

int NearestResolutionEntry(std::span<const int> dpis, int wanted)
{
    int best = -1;
    long long bestDistance = 0;
    for (std::size_t i = 0; i < dpis.size(); ++i) {
        // Widened before subtracting, so that extreme dpi values cannot overflow int. The strict
        // comparison below keeps the earlier of two equal distances.
        const long long distance = std::llabs(static_cast<long long>(dpis[i]) - wanted);
        if (best < 0 || distance < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = distance;
        }
    }
    return best;
}

int RememberedScannerEntry(std::span<const std::string> names, std::string_view remembered)
{
    if (names.empty()) return -1;
    int chosen = 0;
    // No early exit: a later duplicate name replaces an earlier one.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == remembered) chosen = static_cast<int>(i);
    return chosen;
}
