#pragma once

// The copier's pixels are blue, green, red (the order of a 24-bit DIB row, so
// rows go to the printer as they stand); the profile builder's are red,
// green, blue. A target built with COPIVA_PIXEL_ORDER_RGB gets the second.
//
// Everything whose code depends on the order (the pixel, the strip, the sink,
// the scanners) lives in an inline namespace named after the order, so the
// two builds have different symbols: linking code of one order into a
// program of the other fails at link time instead of swapping colours.
//
//   inline namespace COPIVA_PIXEL_NS { class MyScanner : public Scanner { ... }; }

#if defined(COPIVA_PIXEL_ORDER_RGB) && COPIVA_PIXEL_ORDER_RGB
#define COPIVA_PIXEL_NS rgb_pixels
#define COPIVA_PIXELS_ARE_RGB 1
#else
#define COPIVA_PIXEL_NS bgr_pixels
#define COPIVA_PIXELS_ARE_RGB 0
#endif
