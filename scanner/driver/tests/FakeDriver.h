#pragma once

// An in-process stand-in for the maker's driver library: a table of plain
// functions over one scripted state, recording every call.

#include "platform/ScannerDriverAbi.h"
#include "scanner/ScannerLibrary.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fake {

struct DriverState {
    std::vector<std::string> calls;
    std::int32_t status = 1;
    std::set<std::string> missing;
    bool refuseWrite = false;
    std::deque<std::uint8_t> replies;
    std::vector<std::uint16_t> resolutions { 100, 300 };
    std::int32_t resolutionCount = -1; // -1: the table's own length
    std::uint16_t bedWidth = 850;
    std::uint16_t bedHeight = 1100;
    // The image PMInitAcquire announces.
    std::int32_t initStatus = 1;
    std::int32_t width = 8;
    std::int32_t height = 250;
    // Delivery: the red, green, blue of pixel (x, y), or its grey.
    std::int32_t pixelType = scannerdriver::kPixelColour;
    std::function<std::uint8_t(int x, int y, int channel)> sample
        = [](int x, int y, int c) { return static_cast<std::uint8_t>(x * 7 + y * 3 + c * 50); };
    int maxLinesPerCall = 1 << 30;
    bool setsLastFlag = true;
    bool deliversNothing = false;
    // A driver that claims more lines than it wrote, or delivers lines
    // without end, abort or not.
    int claimsExtraLines = 0;
    bool ignoresAbort = false;
    std::int32_t acquireStatus = 1;
    int nextLine = 0;
    bool aborted = false;
    std::vector<std::int32_t> linesAsked;
    bool closed = false;
    bool freed = false;
    std::vector<std::uint8_t> gammaTable;
    std::vector<std::int8_t> colourCoefficients;
};

DriverState& State();
void ResetState();

// The entry table with the state's missing names left out. Destroying it
// marks the library freed.
class FakeModule : public DriverModule {
public:
    ~FakeModule() override { State().freed = true; }
    void* Symbol(const char* name) const override;
};

std::unique_ptr<ScannerLibrary> Library();

}
