/*
 * Picks the scanner for a copy and fits the wanted resolution to the ones that scanner lists.
 */
#include "CopyScannerHandle.h"

#include "imaging/ScanArea.h"
#include "scanner/DriverScanner.h"
#include "scanner/TwainScanner.h"

#include <cstdlib>

inline namespace COPIVA_PIXEL_NS {

IntPair NearestResolution(const std::vector<IntPair>& resolutions, IntPair wanted)
{
    // A distance of -1 marks that nothing has been compared yet, and the strict comparison keeps
    // the earlier entry on a tie: 200 and 400 listed with 300 wanted gives 200.
    int best = wanted.First();
    int bestDistance = -1;
    for (const IntPair& entry : resolutions) {
        const int distance = std::abs(entry.First() - wanted.First());
        if (bestDistance < 0 || distance < bestDistance) {
            best = entry.First();
            bestDistance = distance;
        }
    }
    return IntPair(best);
}

void CopyScannerHandle::SetResolutionOrHalf(IntPair wanted)
{
    std::vector<IntPair> resolutions;
    GetResolutions(resolutions);
    for (const IntPair& entry : resolutions)
        if (entry.First() == wanted.First()) {
            SetResolution(wanted);
            halfResolution_ = false;
            return;
        }
    // An unlisted 600 becomes 300 by 300. The half is not looked up in the list, and callers learn
    // of the change only through the flag.
    const int half = static_cast<int>(static_cast<unsigned>(wanted.First()) / 2);
    SetResolution(IntPair(half, half));
    halfResolution_ = true;
}

std::unique_ptr<Scanner> OpenScanAreaScanner(const CScanArea& area, QObject* parent)
{
    if (area.UsesTwain()) return std::make_unique<TwainScanner>(area.GetTwainSourceName(), parent);
    return CreateDriverScanner();
}

}
