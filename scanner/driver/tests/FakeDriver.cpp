/*
 * Answers the driver's PM entry points in-process from one shared state, so a test scripts
 * replies, statuses and the image first and reads the recorded calls afterwards. Library wraps a
 * FakeModule, whose Symbol finds the functions here by name in Table. An acquisition starts with
 * PMInitAcquire, which announces the size and rewinds the line counter; repeated PMAcquireImage
 * calls then hand out strips from that counter. The state outlives each module, so a test resets
 * it before scripting its own case.
 */
#include "FakeDriver.h"

#include <algorithm>
#include <cstdio>

namespace fake {
namespace {

DriverState state;

// Puts a space before each byte but the first, so 0x1B, 0x49 becomes "1B 49", the form the tests
// compare. A count of zero gives an empty text.
std::string Hex(const std::uint8_t* bytes, int count)
{
    std::string text;
    // Room for the longest piece: a space, two hex digits and the terminating null.
    char digits[4];
    for (int i = 0; i < count; ++i) {
        std::snprintf(digits, sizeof digits, "%s%02X", i ? " " : "", bytes[i]);
        text += digits;
    }
    return text;
}

void Log(const std::string& call) { state.calls.push_back(call); }

// Accepts whatever value it gets and answers 1. The value survives only in the call log, as in
// "PMSetGamma 3".
std::int32_t Setter(const char* name, std::int32_t value)
{
    Log(std::string(name) + " " + std::to_string(value));
    return 1;
}

// Takes the logged name from the function's own name, so the two can't drift apart. A setter added
// here also needs its row in Table, or Symbol answers null for it.
#define FAKE_SETTER(Name)                                                                                              \
    std::int32_t Name(std::int32_t value) { return Setter(#Name, value); }
FAKE_SETTER(PMSetResolution)
FAKE_SETTER(PMSetMagnification)
FAKE_SETTER(PMSetScanSpeed)
FAKE_SETTER(PMSetScanMode)
FAKE_SETTER(PMSetHalftone)
FAKE_SETTER(PMSetGamma)
FAKE_SETTER(PMSetBrightness)
FAKE_SETTER(PMSetColorCorrect)
FAKE_SETTER(PMSetSharpness)
FAKE_SETTER(PMSetScanPass)
FAKE_SETTER(PMSetTET)
FAKE_SETTER(PMSetAAS)
#undef FAKE_SETTER

std::int32_t PMSetPixelType(std::int32_t type)
{
    // Kept as well as logged, because PMAcquireImage chooses one or three bytes per pixel from it.
    state.pixelType = type;
    return Setter("PMSetPixelType", type);
}

std::int32_t PMGetScannerStatus()
{
    Log("PMGetScannerStatus");
    return state.status;
}

std::int32_t PMWrite(const std::uint8_t* bytes, std::int32_t count)
{
    // Logged before the answer is chosen, so a refused command still shows up in the calls.
    Log("PMWrite " + Hex(bytes, count));
    return state.refuseWrite ? 0 : 1;
}

std::int32_t PMRead(std::uint8_t* buffer, std::int32_t count)
{
    Log("PMRead " + std::to_string(count));
    // A read is all or nothing: with two replies queued, a read of four answers 0 and leaves both
    // in place.
    if (static_cast<std::size_t>(count) > state.replies.size()) return 0;
    std::copy_n(state.replies.begin(), count, buffer);
    // Taking the bytes off the front lets the next read go on where this one stopped, such as data
    // after its header.
    state.replies.erase(state.replies.begin(), state.replies.begin() + count);
    return 1;
}

std::int32_t PMCloseScanner()
{
    Log("PMCloseScanner");
    state.closed = true;
    return 1;
}

std::int32_t PMAbortScan()
{
    Log("PMAbortScan");
    // Only raises the flag; the next PMAcquireImage acts on it by finding no lines remaining,
    // unless ignoresAbort is set.
    state.aborted = true;
    return 1;
}

std::int32_t PMGetRom(char* text)
{
    std::snprintf(text, scannerdriver::kRomTextBytes, "2.05");
    return 1;
}

std::int32_t PMGetResolution(const std::uint16_t** table)
{
    *table = state.resolutions.data();
    // Any count from zero up overrides the real length, so a test can announce a count that
    // differs from the table. The pointer handed out belongs to the state and lasts only until the
    // vector changes or the state is reset.
    return state.resolutionCount >= 0 ? state.resolutionCount : static_cast<std::int32_t>(state.resolutions.size());
}

std::int32_t PMGetMaxScan(std::int32_t, std::uint16_t* width, std::uint16_t* height)
{
    *width = state.bedWidth;
    *height = state.bedHeight;
    return 1;
}

std::int32_t PMSetImageSize(std::int32_t width, std::int32_t height, std::int32_t left, std::int32_t top)
{
    Log("PMSetImageSize " + std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(left) + " "
        + std::to_string(top));
    return 1;
}

std::int32_t PMGetZoomRange(std::uint16_t* minimum, std::uint16_t* maximum, std::uint16_t* step)
{
    *minimum = 50;
    *maximum = 200;
    *step = 5;
    return 1;
}

std::int32_t PMSetGammaTable(const std::uint8_t* red, const std::uint8_t* green, const std::uint8_t* blue)
{
    Log("PMSetGammaTable");
    // The three channels lie end to end, 256 entries each: green starts at 256, blue at 512, and
    // the whole is 768 bytes.
    state.gammaTable.assign(red, red + 256);
    state.gammaTable.insert(state.gammaTable.end(), green, green + 256);
    state.gammaTable.insert(state.gammaTable.end(), blue, blue + 256);
    return 1;
}

std::int32_t PMSetColorCoeff(const std::int8_t* matrix)
{
    Log("PMSetColorCoeff");
    state.colourCoefficients.assign(matrix, matrix + 9);
    return 1;
}

std::int32_t PMInitAcquire(std::int32_t mode, std::int32_t reserved, scannerdriver::AcquisitionRecord* record)
{
    Log("PMInitAcquire " + std::to_string(mode) + " " + std::to_string(reserved));
    *record = {};
    record->status = state.initStatus;
    record->width = state.width;
    record->height = state.height;
    // Without this rewind, a second acquisition would start at the end of the first and find no
    // lines left.
    state.nextLine = 0;
    state.aborted = false;
    return record->status;
}

// Fills the buffer with as many whole rows as the buffer, the image and the scripted limits allow,
// and reports the outcome in the record. The announced width must be above zero, since the row
// size divides the buffer size.
std::int32_t PMAcquireImage(std::uint8_t* buffer, std::uint32_t bytes, scannerdriver::AcquisitionRecord* record)
{
    *record = {};
    record->status = state.acquireStatus;
    const bool grey = state.pixelType == scannerdriver::kPixelGrey;
    const std::size_t rowBytes = std::size_t(state.width) * (grey ? 1 : 3);
    // Rows are padded to a multiple of four bytes: 8 colour pixels take 24 and stay 24, while 10
    // grey pixels take 12. The padding bytes are left unwritten.
    const std::size_t stride = (rowBytes + 3) & ~std::size_t(3);
    const int asked = static_cast<int>(bytes / stride);
    state.linesAsked.push_back(asked);
    // With ignoresAbort the remainder equals what was asked, so neither the height nor an abort
    // ever ends the delivery.
    const int remaining = state.ignoresAbort ? asked : state.aborted ? 0 : state.height - state.nextLine;
    int lines = std::min({ asked, remaining, state.maxLinesPerCall });
    if (state.deliversNothing) lines = 0;
    for (int i = 0; i < lines; ++i) {
        std::uint8_t* row = buffer + stride * static_cast<std::size_t>(i);
        for (int x = 0; x < state.width; ++x) {
            // The sample is asked for the line within the whole image, not within the strip, so
            // the pixels don't depend on how the calls split it.
            if (grey)
                row[x] = state.sample(x, state.nextLine + i, 0);
            else
                for (int c = 0; c < 3; ++c) row[3 * x + c] = state.sample(x, state.nextLine + i, c);
        }
    }
    state.nextLine += lines;
    // Only the report is inflated; nextLine has moved by the lines really written.
    record->linesDelivered = lines + state.claimsExtraLines;
    // Tested after nextLine has moved, so the call that delivers the final line carries the flag
    // itself. With 250 lines in strips of 100, that is the third call.
    record->lastLines = state.setsLastFlag && (state.nextLine >= state.height || state.aborted) ? 1 : 0;
    return record->status;
}

// Holds the functions as untyped pointers, so a caller must cast each back to its exact signature;
// the compiler can't catch a mismatch.
const std::map<std::string, void*>& Table()
{
    static const std::map<std::string, void*> table {
        { "PMRead", reinterpret_cast<void*>(&PMRead) },
        { "PMWrite", reinterpret_cast<void*>(&PMWrite) },
        { "PMGetScannerStatus", reinterpret_cast<void*>(&PMGetScannerStatus) },
        { "PMCloseScanner", reinterpret_cast<void*>(&PMCloseScanner) },
        { "PMAbortScan", reinterpret_cast<void*>(&PMAbortScan) },
        { "PMGetRom", reinterpret_cast<void*>(&PMGetRom) },
        { "PMGetResolution", reinterpret_cast<void*>(&PMGetResolution) },
        { "PMSetResolution", reinterpret_cast<void*>(&PMSetResolution) },
        { "PMSetMagnification", reinterpret_cast<void*>(&PMSetMagnification) },
        { "PMGetMaxScan", reinterpret_cast<void*>(&PMGetMaxScan) },
        { "PMSetImageSize", reinterpret_cast<void*>(&PMSetImageSize) },
        { "PMSetScanSpeed", reinterpret_cast<void*>(&PMSetScanSpeed) },
        { "PMSetScanMode", reinterpret_cast<void*>(&PMSetScanMode) },
        { "PMGetZoomRange", reinterpret_cast<void*>(&PMGetZoomRange) },
        { "PMSetPixelType", reinterpret_cast<void*>(&PMSetPixelType) },
        { "PMSetGammaTable", reinterpret_cast<void*>(&PMSetGammaTable) },
        { "PMSetColorCoeff", reinterpret_cast<void*>(&PMSetColorCoeff) },
        { "PMSetHalftone", reinterpret_cast<void*>(&PMSetHalftone) },
        { "PMSetGamma", reinterpret_cast<void*>(&PMSetGamma) },
        { "PMSetBrightness", reinterpret_cast<void*>(&PMSetBrightness) },
        { "PMSetColorCorrect", reinterpret_cast<void*>(&PMSetColorCorrect) },
        { "PMSetSharpness", reinterpret_cast<void*>(&PMSetSharpness) },
        { "PMSetScanPass", reinterpret_cast<void*>(&PMSetScanPass) },
        { "PMSetTET", reinterpret_cast<void*>(&PMSetTET) },
        { "PMSetAAS", reinterpret_cast<void*>(&PMSetAAS) },
        { "PMInitAcquire", reinterpret_cast<void*>(&PMInitAcquire) },
        { "PMAcquireImage", reinterpret_cast<void*>(&PMAcquireImage) },
    };
    return table;
}

}

DriverState& State() { return state; }

// Also clears freed and closed. A module still alive at this point will set freed again when it is
// destroyed.
void ResetState() { state = DriverState {}; }

void* FakeModule::Symbol(const char* name) const
{
    // Checked ahead of the table, so an entry that exists can be made to look absent. The name has
    // to be in the set before the lookup happens.
    if (state.missing.count(name)) return nullptr;
    const auto& table = Table();
    const auto found = table.find(name);
    return found == table.end() ? nullptr : found->second;
}

std::unique_ptr<ScannerLibrary> Library() { return std::make_unique<ScannerLibrary>(std::make_unique<FakeModule>()); }

}
