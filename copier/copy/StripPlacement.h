#pragma once

// Where the strips of one printed image go down the page, in printer pixels.
// A strip of n scanned rows is scale x n pixels high, truncated; whenever the
// truncations would add up to a whole printer pixel, the strip is made that
// much higher, so the image never falls a pixel behind rows x scale.
class StripPlacement {
public:
    StripPlacement() = default;
    StripPlacement(int x, int y, double scale) : x_(x), yOrigin_(y), runningY_(y), scale_(scale) { }

    // The height on paper of the next `rows` rows, which now count as printed.
    int NextHeight(int rows);
    // Moves down by the height the last strip took.
    void Advance(int height) { runningY_ += height; }

    // The width on paper of `sourceWidth` scanned pixels.
    int Width(int sourceWidth) const { return static_cast<int>(scale_ * sourceWidth + 0.5); }

    int X() const { return x_; }
    int Y() const { return runningY_; }
    int YOrigin() const { return yOrigin_; }
    int LinesPrinted() const { return linesPrinted_; }
    double Scale() const { return scale_; }

private:
    int x_ = 0;
    int yOrigin_ = 0;
    int runningY_ = 0;
    int linesPrinted_ = 0;
    double scale_ = 1.0;
};
