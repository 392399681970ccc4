#pragma once

#include <cstdint>

#if defined(PROBIX_BUILDING)
#define PROBIX_EXPORT __attribute__((visibility("default")))
#else
#define PROBIX_EXPORT
#endif

// One scanner found on the SCSI bus: its target id and the 24 characters of
// its INQUIRY vendor (8) and product (16) ids, NUL-terminated and NUL-padded.
// The layout is the exported one: 30 bytes, packed to 2-byte alignment.
#pragma pack(push, 2)
struct scannerinfo {
    std::int16_t target;
    char name[28];
};
#pragma pack(pop)
static_assert(sizeof(scannerinfo) == 30);

// Callers pass arrays of this many records; the finder never fills more.
inline constexpr int kScannerInfoCapacity = 6;

extern "C" {
// Fills the caller's array (kScannerInfoCapacity records) with the maker's
// SCSI scanners found by the route of the running OS kind and answers how
// many it filled; 0 when the route is unavailable or finds nothing.
PROBIX_EXPORT std::int16_t FindSCSIScanners(scannerinfo* list);
}
