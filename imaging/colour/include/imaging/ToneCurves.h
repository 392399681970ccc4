#pragma once

#include <array>
#include <cstdint>
#include <span>

// Curve builders behind contrast, brightness and the grey balance: every
// curve starts from one fixed percent table.

using ShapedCurves = std::array<std::uint8_t, 4 * 256>;

// The 16 tone percents; entries 1..14 are used.
extern const std::array<signed char, 16> kTonePercents;

// curve[x0 + 1] .. curve[x1] on the straight line between the two points,
// rounded half up; curve[x0] is left alone, x1 <= x0 writes nothing.
void FillCurveSegment(int x0, int y0, int x1, int y1, std::span<std::uint8_t, 256> curve);

// The base curve through the percents: mode 1 is the reflection of the
// others in the diagonal.
void BuildPercentCurve(std::span<const signed char, 16> percents, int mode, std::span<std::uint8_t, 256> curve);

// Four curves, one per shape, 256 bytes each, one after the other.
void BuildShapedCurves(int strength, int shape0, int shape1, int shape2, int shape3,
                       std::span<std::uint8_t, 4 * 256> curves);

void BuildShapedCurve(int strength, int shape, std::span<std::uint8_t, 256> curve);

// table[255 - i] = 255 - curve[i].
void MirrorCurve(std::span<const std::uint8_t, 256> curve, std::span<std::uint8_t, 256> table);
