// The exported entry points of the emulated driver library. Each takes the
// one lock, so the copier's worker and its UI thread may both call in.

#include "EmulatedScanner.h"
#include "EmulatorConfig.h"
#include "platform/ScannerDriverAbi.h"

#include <dlfcn.h>

#include <memory>
#include <mutex>
#include <type_traits>

// C linkage keeps the plain names that callers look up, and default visibility exports them even
// if the library is built with hidden symbols.
#define DRIVER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Guards session, including its creation and its end. Code that touches session must hold it.
std::mutex sessionMutex;
// Null means closed: before the first call that needs a scanner, and again after PMCloseScanner.
std::unique_ptr<scannerdriver::EmulatedScanner> session;

// The configuration sits beside the library: its name with ".INI".
std::filesystem::path ConfigFile()
{
    Dl_info info {};
    // Asking for the address of a function in this library yields the path of the library itself,
    // not that of the program that loaded it. When the lookup fails, the configuration reader gets
    // an empty path.
    if (dladdr(reinterpret_cast<void*>(&ConfigFile), &info) == 0 || info.dli_fname == nullptr) return {};
    std::filesystem::path library(info.dli_fname);
    // Only the last extension is replaced: "libx.so" gives "libx.INI", but "libx.so.1" gives
    // "libx.so.INI".
    return library.replace_extension(".INI");
}

// The session opens at the first call and ends with PMCloseScanner, so that
// a new one reads the configuration again.
scannerdriver::EmulatedScanner& Session()
{
    // The caller must already hold sessionMutex. The pointer is set only after the configuration
    // is read and the scanner built, so an exception on the way leaves the session closed.
    if (!session)
        session = std::make_unique<scannerdriver::EmulatedScanner>(scannerdriver::EmulatorConfig::Read(ConfigFile()));
    return *session;
}

// Holds the lock from the opening of the session until the call has returned. The mutex is not
// recursive, so a call passed in here must not use another entry point that locks, or it would
// block itself.
template <typename Call> auto Locked(Call&& call)
{
    std::lock_guard lock(sessionMutex);
    return call(Session());
}

}

using namespace scannerdriver;

DRIVER_EXPORT std::int32_t PMGetScannerStatus()
{
    return Locked([](EmulatedScanner& s) { return s.Status(); });
}

DRIVER_EXPORT std::int32_t PMWrite(const std::uint8_t* bytes, std::int32_t count)
{
    return Locked([&](EmulatedScanner& s) { return s.Write(bytes, count); });
}

DRIVER_EXPORT std::int32_t PMRead(std::uint8_t* buffer, std::int32_t count)
{
    return Locked([&](EmulatedScanner& s) { return s.Read(buffer, count); });
}

// Takes the lock itself instead of going through Locked, which would first open a session just to
// close it. Queued replies, settings and a running acquisition go with the session; closing twice
// does no harm and also answers 1.
DRIVER_EXPORT std::int32_t PMCloseScanner()
{
    std::lock_guard lock(sessionMutex);
    session.reset();
    return 1;
}

DRIVER_EXPORT std::int32_t PMAbortScan()
{
    return Locked([](EmulatedScanner& s) {
        s.Abort();
        return 1;
    });
}

// The caller's buffer must hold kRomTextBytes, because no size is passed.
DRIVER_EXPORT std::int32_t PMGetRom(char* text)
{
    return Locked([&](EmulatedScanner& s) { return s.GetRom(text); });
}

// Answers the number of entries. The table belongs to the session, so callers must not free it or
// use it after PMCloseScanner.
DRIVER_EXPORT std::int32_t PMGetResolution(const std::uint16_t** table)
{
    return Locked([&](EmulatedScanner& s) { return s.GetResolutions(table); });
}

// The answer is 1 even when the value was limited to the supported range, so it does not confirm
// that exactly this resolution is in use.
DRIVER_EXPORT std::int32_t PMSetResolution(std::int32_t dpi)
{
    return Locked([&](EmulatedScanner& s) {
        s.SetResolution(dpi);
        return 1;
    });
}

DRIVER_EXPORT std::int32_t PMSetMagnification(std::int32_t percent)
{
    return Locked([&](EmulatedScanner& s) {
        s.SetMagnification(percent);
        return 1;
    });
}

DRIVER_EXPORT std::int32_t PMGetMaxScan(std::int32_t, std::uint16_t* width, std::uint16_t* height)
{
    return Locked([&](EmulatedScanner& s) {
        s.GetMaxScan(width, height);
        return 1;
    });
}

DRIVER_EXPORT std::int32_t PMSetImageSize(std::int32_t width, std::int32_t height, std::int32_t left, std::int32_t top)
{
    return Locked([&](EmulatedScanner& s) {
        s.SetImageSize(width, height, left, top);
        return 1;
    });
}

DRIVER_EXPORT std::int32_t PMGetZoomRange(std::uint16_t* minimum, std::uint16_t* maximum, std::uint16_t* step)
{
    return Locked([&](EmulatedScanner& s) {
        s.GetZoomRange(minimum, maximum, step);
        return 1;
    });
}

// A type other than grey or colour leaves the earlier one in force, and the answer is still 1.
DRIVER_EXPORT std::int32_t PMSetPixelType(std::int32_t type)
{
    return Locked([&](EmulatedScanner& s) {
        s.SetPixelType(type);
        return 1;
    });
}

// The mode and the reserved value are ignored; the settings made before this call decide the
// image. A null record starts nothing and answers 0.
DRIVER_EXPORT std::int32_t PMInitAcquire(std::int32_t, std::int32_t, AcquisitionRecord* record)
{
    return Locked([&](EmulatedScanner& s) {
        s.InitAcquire(record);
        return record ? record->status : 0;
    });
}

// The return value only repeats the record's status. Callers need the record itself to learn how
// many lines arrived and whether they were the last.
DRIVER_EXPORT std::int32_t PMAcquireImage(std::uint8_t* buffer, std::uint32_t bytes, AcquisitionRecord* record)
{
    return Locked([&](EmulatedScanner& s) {
        s.AcquireImage(buffer, bytes, record);
        return record ? record->status : 0;
    });
}

// Settings that change nothing in the emulated image.
DRIVER_EXPORT std::int32_t PMSetGammaTable(const std::uint8_t*, const std::uint8_t*, const std::uint8_t*) { return 1; }
// These fixed answers go without Locked, so they neither wait for a running transfer nor open a
// session.
DRIVER_EXPORT std::int32_t PMSetColorCoeff(const std::int8_t*) { return 1; }
DRIVER_EXPORT std::int32_t PMSetScanSpeed(std::int32_t) { return 1; }
DRIVER_EXPORT std::int32_t PMSetScanMode(std::int32_t) { return 1; }
DRIVER_EXPORT std::int32_t PMSetHalftone(std::int32_t) { return 1; }
DRIVER_EXPORT std::int32_t PMSetGamma(std::int32_t) { return 1; }
DRIVER_EXPORT std::int32_t PMSetBrightness(std::int32_t) { return 1; }
DRIVER_EXPORT std::int32_t PMSetColorCorrect(std::int32_t) { return 1; }
DRIVER_EXPORT std::int32_t PMSetSharpness(std::int32_t) { return 1; }
DRIVER_EXPORT std::int32_t PMSetScanPass(std::int32_t) { return 1; }
DRIVER_EXPORT std::int32_t PMSetTET(std::int32_t) { return 1; }
DRIVER_EXPORT std::int32_t PMSetAAS(std::int32_t) { return 1; }
DRIVER_EXPORT std::int32_t PMSetFeedOption(std::int32_t) { return 1; }

// Entries that callers only look up.
DRIVER_EXPORT std::int32_t PMSetup() { return 1; }
DRIVER_EXPORT std::int32_t PMGetDocFeedOptions() { return 0; }
DRIVER_EXPORT std::int32_t PMGetScanError() { return 0; }
DRIVER_EXPORT std::int32_t PMGetColorCorrect() { return 0; }
DRIVER_EXPORT std::int32_t PMGetHalftones() { return 0; }
DRIVER_EXPORT std::int32_t PMHasSharpness() { return 0; }
DRIVER_EXPORT std::int32_t PMGetScanLevel() { return 8; }
DRIVER_EXPORT std::int32_t PMGetExtStatus() { return 0; }

// Callers find these functions by name at run time, where nothing compares types. The checks make
// a signature that drifts from the shared header fail to compile instead of passing wrong
// arguments.
static_assert(std::is_same_v<decltype(PMRead), PMReadFn>);
static_assert(std::is_same_v<decltype(PMWrite), PMWriteFn>);
static_assert(std::is_same_v<decltype(PMGetRom), PMGetRomFn>);
static_assert(std::is_same_v<decltype(PMGetResolution), PMGetResolutionFn>);
static_assert(std::is_same_v<decltype(PMGetMaxScan), PMGetMaxScanFn>);
static_assert(std::is_same_v<decltype(PMSetImageSize), PMSetImageSizeFn>);
static_assert(std::is_same_v<decltype(PMGetZoomRange), PMGetZoomRangeFn>);
static_assert(std::is_same_v<decltype(PMSetGammaTable), PMSetGammaTableFn>);
static_assert(std::is_same_v<decltype(PMSetColorCoeff), PMSetColorCoeffFn>);
static_assert(std::is_same_v<decltype(PMInitAcquire), PMInitAcquireFn>);
static_assert(std::is_same_v<decltype(PMAcquireImage), PMAcquireImageFn>);
static_assert(std::is_same_v<decltype(PMSetResolution), PMSetValueFn>);
