#pragma once
// Where a slider's thumb sits and which position a pointer x means. Widths in
// pixels; a margin of 2 pixels at each end.
struct SliderGeometry {
    int width = 100, height = 100;
    int minimum = 0, maximum = 100;
    int thumbWidth = 0, thumbHeight = 0;

    int TrackLength() const { return width - thumbWidth - 4; }
    int PositionFromX(int x) const;
    int ThumbLeft(int position) const;
    int ThumbTop() const { return (height - thumbHeight) / 2; }
    // Thumb size from the proportions (denominator, width units, height units).
    void SetThumbFromProportions(int denominator, int widthUnits, int heightUnits);
};
