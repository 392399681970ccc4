#pragma once

#include "imaging/ColorCubeFamily.h"

#include <cstdint>
#include <span>

// Adjustments, conversions and interpolation on cubes of doubles. A Lab
// entry holds L, a, b in this order; every cube needs at least three values
// per entry. Operations that cannot work on a cube (fewer than 2 nodes per
// axis for interpolation, an index outside its table) answer 0 and change
// nothing.

// L below 75 is lifted to L x 45 / 75 + 30.
int LiftGridShadows(CColorCubeF64& cube);
// Lightness through a signed strength or shape curve.
int AdjustGridLightnessStrength(CColorCubeF64& cube, int v);
int AdjustGridLightnessShape(CColorCubeF64& cube, int v);
// Chroma scaled by percent / 100 (above 100, chroma up to 10 is kept); a and
// b limited to -120..120.
int ScaleGridChroma(CColorCubeF64& cube, int percent);
// a, b turned by 0, 45, 90 or 135 degrees for index 0..3.
int RotateGridHue(CColorCubeF64& cube, int index);
// CIE 1976 L*a*b* relative to the white; 0 and nothing done unless every
// white value is at least 0.00001.
int ConvertGridXyzToLab(CColorCubeF64& cube, double whiteX, double whiteY, double whiteZ);

// Tetrahedral interpolation in an RGB-indexed grid (inputs 0..255) and in a
// Lab-indexed grid (L 0..100, a -rangeA..rangeA, b -rangeB..rangeB). Inputs
// beyond the grid take its border cell.
bool InterpolateRgbGrid(const CColorCubeF64& cube, int r, int g, int b, double* out0, double* out1, double* out2);
bool InterpolateLabGrid(const CColorCubeF64& cube, int rangeA, int rangeB, double L, double a, double b, double* out0,
                        double* out1, double* out2);

// An n x n x n table of byte triples: each node's RGB through the RGB grid
// to Lab, and through the Lab grid back to bytes. CB_BAD_VALUE for n below
// 2, a table smaller than n^3 x 3 bytes or grids that cannot interpolate.
CBErr BuildRgbTable(const CColorCubeF64& rgbCube, const CColorCubeF64& labCube, int n, std::span<std::uint8_t> table,
                    CCubeProgress* progress = nullptr);

// The shaped curve of the tone curves with a signed strength over the
// mode-0 base curve.
void BuildSignedShapedCurve(int strength, int shape, std::span<std::uint8_t, 256> curve);
// A curve over 0..255 made one over lightness 0..100 (entries beyond 100
// become 0).
void RescaleCurveToLightness(std::span<std::uint8_t, 256> curve);
// L of each of the n^3 entries (valuesPerEntry apart) through the
// lightness curve, between its two neighbouring nodes; L is taken within
// 0..100. False, and nothing changed, when `values` is smaller than that.
bool ApplyLightnessCurve(std::span<double> values, int n, std::span<const std::uint8_t, 256> curve,
                         int valuesPerEntry = 3);
