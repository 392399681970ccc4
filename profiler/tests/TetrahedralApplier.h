/*
 * Does the costly work once: the constructor copies curve and grid out of the record, and
 * Precompute turns them into one 3 x 3 integer matrix per grid cell and tetrahedron. Apply then
 * only picks a cell and a tetrahedron and multiplies. It changes no member, so one object serves
 * many pixels.
 */
#pragma once

// Test stand-in for the copier's colour chain: a 9 x 9 x 9 tetrahedral grid
// with an input curve, filled from a profile record, interpolated in integers
// exactly as the copier's look-up does, on pixels stored blue, green, red.
// Once the copier's ProfileTransform is available the closed-loop test should
// use it instead.

#include <array>
#include <cstdint>
#include <span>

class TetrahedralApplier {
public:
    explicit TetrahedralApplier(std::span<const std::uint8_t> record)
    {
        // The record must hold at least 256 + 3 * 729 = 2443 bytes: the curve first, then three
        // bytes per node with blue as the fastest index.
        for (int i = 0; i < 256; ++i)
            curve_[i] = record[i];
        for (int n = 0; n < 729; ++n)
            for (int k = 0; k < 3; ++k)
                nodes_[n][k] = record[256 + 3 * n + k];
        Precompute();
    }

    // bgr: byte 0 blue, 1 green, 2 red, changed in place.
    void Apply(std::uint8_t bgr[3]) const
    {
        const int red = curve_[bgr[2]], green = curve_[bgr[1]], blue = curve_[bgr[0]];
        // The top three bits choose the cell and the low five the place in it: 200 gives cell 6,
        // fraction 8. Even 255 gives cell 7, so node 8 is only ever an upper corner.
        const int i = (red >> 5) & 7, j = (green >> 5) & 7, l = (blue >> 5) & 7;
        const int fr = red & 31, fg = green & 31, fb = blue & 31;
        // Ranks the fractions to choose a row of kRows: red 8, green 4, blue 18 gives 0 + 1 + 1 =
        // 2, the row for blue > red >= green.
        const int t = (fg > fr ? 3 : 0) + (fb > fr ? 1 : 0) + (fb > fg ? 1 : 0);
        const int cell = (i * 8 + j) * 8 + l;
        const auto& coefficient = coefficients_[cell][t];
        const auto& p0 = nodes_[(i * 9 + j) * 9 + l];
        int out[3];
        for (int r = 0; r < 3; ++r) {
            const int value = (coefficient[r * 3 + 0] * fr + coefficient[r * 3 + 1] * fg + coefficient[r * 3 + 2] * fb) / 32 + p0[r];
            const int v16 = static_cast<std::int16_t>(value);
            out[r] = v16 < 0 ? 0 : (v16 >= 255 ? 255 : v16);
        }
        bgr[2] = static_cast<std::uint8_t>(out[0]);
        bgr[1] = static_cast<std::uint8_t>(out[1]);
        bgr[0] = static_cast<std::uint8_t>(out[2]);
    }

private:
    struct Row {
        // Corner codes: 4 steps along red, 2 along green, 1 along blue. The order of a and b
        // differs between rows, so each row's m1 and m2 belong to its own a and b.
        int a, b;
        int m0[3], m1[3], m2[3];
    };
    static constexpr Row kRows[6] = {
        {4, 6, {0, 0, 1}, {1, -1, 0}, {0, 1, -1}},
        {4, 5, {0, 1, 0}, {1, 0, -1}, {0, -1, 1}},
        {1, 5, {0, 1, 0}, {-1, 0, 1}, {1, -1, 0}},
        {6, 2, {0, 0, 1}, {1, 0, -1}, {-1, 1, 0}},
        {3, 2, {1, 0, 0}, {-1, 0, 1}, {0, 1, -1}},
        {3, 1, {1, 0, 0}, {-1, 1, 0}, {0, -1, 1}},
    };

    int Node(int i, int j, int l, int code) const
    {
        return ((i + ((code >> 2) & 1)) * 9 + (j + ((code >> 1) & 1))) * 9 + (l + (code & 1));
    }

    void Precompute()
    {
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j)
                for (int l = 0; l < 8; ++l) {
                    const auto& p0 = nodes_[Node(i, j, l, 0)];
                    const auto& p7 = nodes_[Node(i, j, l, 7)];
                    for (int t = 0; t < 6; ++t) {
                        const auto& a = nodes_[Node(i, j, l, kRows[t].a)];
                        const auto& b = nodes_[Node(i, j, l, kRows[t].b)];
                        // Each entry comes down to a difference of two node bytes, within -255 to
                        // 255, so the cast loses nothing.
                        for (int r = 0; r < 3; ++r)
                            for (int c = 0; c < 3; ++c)
                                coefficients_[(i * 8 + j) * 8 + l][t][r * 3 + c] = static_cast<std::int16_t>(
                                    kRows[t].m0[c] * (p7[r] - p0[r]) + kRows[t].m1[c] * (a[r] - p0[r])
                                    + kRows[t].m2[c] * (b[r] - p0[r]));
                    }
                }
    }

    std::array<std::uint8_t, 256> curve_ {};
    std::array<std::array<int, 3>, 729> nodes_ {};
    std::array<std::array<std::array<std::int16_t, 9>, 6>, 512> coefficients_ {};
};
