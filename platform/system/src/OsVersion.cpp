/*
 * Answers the platform id: the pinned one if a test has set it, otherwise the one read from the
 * environment afresh at each call.
 */
#include "platform/OsVersion.h"

#include "platform/WindowsPath.h"

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace platform {
namespace {

// Means that nothing is pinned; zero could not, being PlatformWin32s.
constexpr int kNoOverride = -0x7fffffff;
std::atomic<int> overrideId { kNoOverride };

int FromEnvironment()
{
    const char* value = std::getenv("COPIVA_OS_KIND");
    if (value == nullptr) return PlatformWindowsNT;
    std::string_view text(value);
    if (EqualsIgnoringCase(text, "win32s")) return PlatformWin32s;
    // "95" is caught before the number parse, which would answer it as id 95.
    if (EqualsIgnoringCase(text, "windows95") || EqualsIgnoringCase(text, "win95") || text == "95")
        return PlatformWindows95;
    if (EqualsIgnoringCase(text, "nt") || EqualsIgnoringCase(text, "windowsnt")) return PlatformWindowsNT;
    int id = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    // The whole text must be a number: "1" gives 1, while "1x" falls through to Windows NT.
    if (error == std::errc() && end == text.data() + text.size()) return id;
    return PlatformWindowsNT;
}

}

int GetVersionPlatformId()
{
    int id = overrideId.load();
    return id == kNoOverride ? FromEnvironment() : id;
}

void SetVersionPlatformIdForTesting(std::optional<int> id) { overrideId.store(id ? *id : kNoOverride); }

}
