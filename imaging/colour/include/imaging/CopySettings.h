#pragma once

#include <cstdint>

// The user's current copy adjustments. The application owns one object for
// its whole run; everyone reaches it through GetCopySettings().
class CopySettings {
public:
    CopySettings() { Reset(); }
    virtual ~CopySettings() = default;

    // Every field back to its default.
    void Reset();

    // Brings values that came from the settings file into the ranges of the
    // controls that edit them (adjustments -99..99, zoom 50..200, copies
    // 1..99): the colour arithmetic relies on those ranges.
    void ClampLoadedValues();

    std::int16_t Brightness;
    std::int16_t Saturation;
    std::int16_t WhitePoint;
    std::int16_t BlackPoint;
    std::int16_t Contrast;
    std::int16_t Cyan;
    std::int16_t Magenta;
    std::int16_t Yellow;
    std::int16_t Black;
    std::int32_t TextMode;
    std::int16_t Zoom;
    std::int16_t CopyNumber;
};

inline constexpr int kAdjustmentMin = -99;
inline constexpr int kAdjustmentMax = 99;
inline constexpr int kZoomMin = 50;
inline constexpr int kZoomMax = 200;
inline constexpr int kCopyNumberMin = 1;
inline constexpr int kCopyNumberMax = 99;

// The copier's one settings object; null before the application set it.
CopySettings* GetCopySettings();

// Called by the application when it creates (and, with null, before it
// deletes) its settings object.
void SetCopySettings(CopySettings* settings);
