#pragma once

#include <optional>

namespace platform {

// The platform ids that GetVersionEx reports.
enum PlatformId : int {
    PlatformWin32s = 0,
    PlatformWindows95 = 1,
    PlatformWindowsNT = 2,
};

// The configured kind of Windows the programs believe they run on:
// $COPIVA_OS_KIND ("win32s", "windows95" or "nt", or a platform id number),
// Windows NT when unset or unrecognised.
int GetVersionPlatformId();

// Tests pin the answer (any int, also ones that name no platform); nullopt
// returns to the configured one.
void SetVersionPlatformIdForTesting(std::optional<int> id);

}
