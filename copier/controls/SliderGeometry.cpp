/*
 * Converts between a pointer x, a slider position and the thumb's left edge, truncating fractions
 * in both directions.
 */
#include "SliderGeometry.h"

#include <algorithm>
#include <cmath>

int SliderGeometry::PositionFromX(int x) const
{
    x = std::max(std::min(x, width), 0);
    // Centres the thumb on the pointer: with width 100 and thumbWidth 20 the track is 76, so x 50
    // becomes 39 and gives position 51.
    x -= 2 + thumbWidth / 2 - 1;
    const int track = TrackLength();
    // An empty track has one place: the minimum.
    if (track <= 0) return minimum;
    const double offset = std::trunc(static_cast<double>(x) / track * (static_cast<double>(maximum) - minimum));
    const double position = minimum + offset;
    if (position > maximum) return maximum;
    if (position < minimum) return minimum;
    return static_cast<int>(position);
}

int SliderGeometry::ThumbLeft(int position) const
{
    if (maximum == minimum) return 2; // an empty range keeps the thumb at the start
    const double fraction = (static_cast<double>(position) - minimum) / (static_cast<double>(maximum) - minimum);
    return 2 + static_cast<int>(std::trunc(fraction * TrackLength()));
}

void SliderGeometry::SetThumbFromProportions(int denominator, int widthUnits, int heightUnits)
{
    // A zero denominator would divide by zero; both divisions below drop the remainder.
    if (denominator == 0) denominator = 1;
    thumbHeight = height * heightUnits / denominator;
    thumbWidth = widthUnits * 3 / denominator;
}
