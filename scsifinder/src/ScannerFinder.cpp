/*
 * Chooses the search route by OS kind and holds the two helpers both routes share: one decides
 * whether INQUIRY data is long enough to use, the other turns it into a record. Routes call the
 * check before filling a record.
 */
#include "ScannerRoutes.h"

#include "platform/OsVersion.h"

#include <algorithm>
#include <cstring>

namespace probix {
namespace {

constexpr std::size_t kIdentityOffset = 8;
constexpr std::size_t kIdentityLength = 24;
constexpr std::size_t kAdditionalLengthByte = 4;

}

bool InquiryCarriesIdentity(std::span<const std::uint8_t> data)
{
    constexpr std::size_t needed = kIdentityOffset + kIdentityLength;
    // Byte 4 counts the bytes that follow it, so the total is its value plus 5: 27 is the smallest
    // that reaches the needed 32.
    return data.size() >= needed && static_cast<std::size_t>(data[kAdditionalLengthByte]) + 5 >= needed;
}

void FillRecord(scannerinfo& record, int target, std::span<const std::uint8_t> inquiry)
{
    std::memset(&record, 0, sizeof record);
    record.target = static_cast<std::int16_t>(target);
    // At most 24 characters are copied and a NUL ends the text early, so the cleared bytes 24 to
    // 27 always terminate the name.
    for (std::size_t i = 0; i < kIdentityLength && kIdentityOffset + i < inquiry.size(); ++i) {
        std::uint8_t byte = inquiry[kIdentityOffset + i];
        if (byte == 0) break;
        record.name[i] = static_cast<char>(byte);
    }
}

int FindScanners(ScannerList list)
{
    switch (platform::GetVersionPlatformId()) {
    case platform::PlatformWin32s:
        // The 16-bit companion library has no counterpart on this system.
        return 0;
    case platform::PlatformWindows95:
        return FindByAspi(list);
    case platform::PlatformWindowsNT:
        return FindByScannerDevices(list);
    default:
        return 0;
    }
}

}
