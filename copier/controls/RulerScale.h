#pragma once
// The arithmetic of the rulers: units, scale, the plan of ticks and labels
// for a stretch of pixels, the marker's snapping and position texts. 64-bit
// throughout, so long rulers at fine scales do not overflow; a zero extent
// plans no ticks.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct RulerUnit {
    int inchNumerator, inchDenominator; // one unit is inchNumerator / inchDenominator inch
    int medium, small;                  // intermediate marks per numbered unit
    int unitsPerNumber;                 // units one numbered step covers
    int numberStep;                     // labels spread over multiples of this many steps
    int labelDigits;                    // characters of "99999" measured as the widest label
    const char* name;
    const char* abbreviation;
    int divisionCount;
    int divisions[3];
};

enum RulerUnitIndex { kInches = 0, kCentimeters = 1, kPoints = 2, kPicas = 3 };
const RulerUnit& RulerUnitRow(int unit);

// ((value x multiplier x 10) / divisor + 5) / 10: value x multiplier /
// divisor rounded; 0 when divisor is 0.
std::int64_t MulDivRound(std::int64_t value, std::int64_t multiplier, std::int64_t divisor);
// value x multiplier / divisor rounded half away from zero; -1 when divisor is
// 0 (the platform's rule).
std::int64_t MulDiv(std::int64_t value, std::int64_t multiplier, std::int64_t divisor);

struct RulerTick {
    int pixel;
    int kind; // 0 full, 1 half, 2 quarter thickness
    std::optional<std::string> label;
    bool operator==(const RulerTick&) const = default;
};

struct RulerScale {
    int unit = kInches;
    int logicalExtent = 1440; // logical units per inch along the ruler
    int deviceExtent = 1440;  // pixels per inch along the ruler
    int origin = 0;           // logical position at the ruler's first pixel

    int GetUnitExtent(bool numbered) const;
    // Ticks and labels for the pixels near..far; labelWidth is the widest
    // label's width in pixels.
    std::vector<RulerTick> PlanTicks(int nearPixel, int farPixel, int labelWidth) const;
    // Pixel of a logical position.
    std::int64_t PixelOf(std::int64_t position) const;
    std::string FormatPosition(int position, int decimals) const;
};

// Position brought to the nearest multiple of the snap step (in tenths; a tie
// goes to the lower one).
int SnapPosition(int position, int snapStepTenths);

// The marker of a ruler: drawn by an inverting line, so every draw is one
// toggle. Answers how many draws a change needs.
class RulerMarker {
public:
    int SetTracker(bool show, int position, bool snapping, int snapStepTenths);
    int Position() const { return position_; }
    bool Shown() const { return shown_; }

private:
    int position_ = 0;
    bool shown_ = false;
};

// The merged division list of one unit: positions step x product / division
// for each division, ascending, each stored once, times scale, where product
// is the product of all divisions. Answers the product.
int BuildDivisions(std::vector<int>& list, int scale, int count, const int* divisions);
