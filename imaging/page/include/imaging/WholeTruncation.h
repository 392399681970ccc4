#pragma once

#include <cmath>

// Sizes cut toward zero after a change of unit: pixels set as pixels and
// edges cut to hundredths come back from inches a hair below the whole
// number they were (13 / 360 * 360 is 12.999999999999998). The tolerance
// takes them back to it while a genuine fraction is still cut, so 0.29 is
// 29 hundredths and 5.567 is 556.
inline constexpr double kWholeTolerance = 1e-6;

inline double TruncateKeepingWhole(double scaled)
{
    return std::trunc(scaled + (scaled >= 0.0 ? kWholeTolerance : -kWholeTolerance));
}
