#pragma once

#include "imaging/Geometry.h"

class CTarnDib;

// Finds the document on a low-resolution prescan of the whole bed (a 24-bit,
// bottom-up image): pixels that are coloured or lie on a brightness edge are
// marked, marks that do not form runs of at least nine pixels are dropped,
// and the bounding box of the rest is written to `result` in prescan pixels
// (top-down rows, right and bottom exclusive). Always gives a rectangle:
// (2, 3, W - 2, H - 1) when nothing is marked two pixels inside the border,
// the whole image when it is too small for the run filters (or not 24-bit).
// Keeps no state between calls; any number may run at once.
void AutoCrop(const CTarnDib& image, IntRect& result);
