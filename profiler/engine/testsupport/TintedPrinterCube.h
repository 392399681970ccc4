#pragma once

#include "Cube.h"

#include <array>
#include <cmath>

// A measured chart of a printer with a floor, a tinted paper white, a gamma
// and some cross-talk between its inks: much of the grid lies outside its
// gamut and takes the boundary walk. Shared by the tests and the benchmark.
// False when the cube cannot be made.
inline bool FillTintedPrinter(Cube& cube)
{
    if (cube.Create(3, 9) != 1) return false;
    const double paper[3] = { 246, 241, 232 }, black[3] = { 34, 30, 40 };
    for (int node = 0; node < cube.Size(); ++node) {
        const std::array<int, 3> in = cube.CoordinatesOf(node);
        double lin[3];
        for (int c = 0; c < 3; ++c) lin[c] = std::pow(in[c] / 255.0, 1.7);
        for (int c = 0; c < 3; ++c) {
            const double mixed = 0.82 * lin[c] + 0.12 * lin[(c + 1) % 3] + 0.06 * lin[(c + 2) % 3];
            cube.Set(c, node, static_cast<unsigned char>(std::lround(black[c] + (paper[c] - black[c]) * mixed)));
        }
    }
    return true;
}
