/*
 * Gives C callers the finder, answering 0 for a null list.
 */
#include "ScannerRoutes.h"

extern "C" std::int16_t FindSCSIScanners(scannerinfo* list)
{
    if (list == nullptr) return 0;
    return static_cast<std::int16_t>(probix::FindScanners(probix::ScannerList(list, kScannerInfoCapacity)));
}
