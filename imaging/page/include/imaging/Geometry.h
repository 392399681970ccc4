/*
 * Carries resolutions and rectangles as plain values that compare by their members. The rectangles
 * store four edges and derive width and height on demand, so moving one edge changes the size and
 * not the opposite edge. Nothing orders or checks the edges, and the units are told apart only by
 * type: pixels are integers, inches are doubles.
 */
#pragma once

#include <cstdint>

// The small value types that cross the scanner interface and the copy
// pipeline. Passed by value; no virtual operations.

// A resolution in dots per inch: First horizontal, Second vertical.
class IntPair {
public:
    constexpr IntPair() = default;
    // Explicit, so that a lone int is not silently taken as a resolution with both halves equal.
    constexpr explicit IntPair(int both) : first_(both), second_(both) { }
    constexpr IntPair(int first, int second) : first_(first), second_(second) { }

    constexpr int First() const { return first_; }
    constexpr int Second() const { return second_; }
    constexpr void SetFirst(int value) { first_ = value; }
    constexpr void SetSecond(int value) { second_ = value; }

    friend constexpr bool operator==(const IntPair&, const IntPair&) = default;

private:
    std::int32_t first_ = 0;
    std::int32_t second_ = 0;
};

// Pixels; right and bottom are exclusive.
class IntRect {
public:
    constexpr IntRect() = default;
    // The third and fourth arguments are edges, not a width and height: (2, 3, 98, 99) is 96 wide
    // and 96 high.
    constexpr IntRect(int left, int top, int right, int bottom) : left_(left), top_(top), right_(right), bottom_(bottom)
    {
    }

    constexpr int Left() const { return left_; }
    constexpr int Top() const { return top_; }
    constexpr int Right() const { return right_; }
    constexpr int Bottom() const { return bottom_; }
    constexpr void SetLeft(int value) { left_ = value; }
    constexpr void SetTop(int value) { top_ = value; }
    constexpr void SetRight(int value) { right_ = value; }
    constexpr void SetBottom(int value) { bottom_ = value; }
    // No 1 is added because the right edge is exclusive. Edges in the wrong order give a negative
    // width, not an error.
    constexpr int Width() const { return right_ - left_; }
    constexpr int Height() const { return bottom_ - top_; }

    friend constexpr bool operator==(const IntRect&, const IntRect&) = default;

private:
    std::int32_t left_ = 0;
    std::int32_t top_ = 0;
    std::int32_t right_ = 0;
    std::int32_t bottom_ = 0;
};

// Inches; the scan area passed to and from a scanner.
class ScanRect {
public:
    constexpr ScanRect() = default;
    constexpr ScanRect(double left, double top, double right, double bottom)
        : left_(left), top_(top), right_(right), bottom_(bottom)
    {
    }

    constexpr double Left() const { return left_; }
    constexpr double Top() const { return top_; }
    constexpr double Right() const { return right_; }
    constexpr double Bottom() const { return bottom_; }
    constexpr void SetLeft(double value) { left_ = value; }
    constexpr void SetTop(double value) { top_ = value; }
    constexpr void SetRight(double value) { right_ = value; }
    constexpr void SetBottom(double value) { bottom_ = value; }
    constexpr double Width() const { return right_ - left_; }
    constexpr double Height() const { return bottom_ - top_; }

    // Doubles are compared exactly, without a tolerance, so two areas computed in different ways
    // can differ in the last bit and be unequal.
    friend constexpr bool operator==(const ScanRect&, const ScanRect&) = default;

private:
    double left_ = 0.0;
    double top_ = 0.0;
    double right_ = 0.0;
    double bottom_ = 0.0;
};

// Inches; the crop rectangle, the paper and the printed image.
struct DoubleRect {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;

    constexpr double Width() const { return right - left; }
    constexpr double Height() const { return bottom - top; }
    // Keeps the left edge and moves the right one: with left at 1, a width of 8.5 puts right at
    // 9.5. Set left first, as changing it afterwards changes the width again. Returning the
    // rectangle lets SetWidth and SetHeight be chained.
    constexpr DoubleRect& SetWidth(double width)
    {
        right = left + width;
        return *this;
    }
    constexpr DoubleRect& SetHeight(double height)
    {
        bottom = top + height;
        return *this;
    }

    friend constexpr bool operator==(const DoubleRect&, const DoubleRect&) = default;
};
