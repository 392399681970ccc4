#pragma once
// The bitmap resources the copier's form, panels and controls load, with the
// size and depth each is drawn at.
#include <array>

struct SkinBitmap {
    unsigned id;
    int width, height, depth;
};

inline constexpr int kSkinTabWidth = 273, kSkinTabHeight = 35;

inline constexpr std::array<SkinBitmap, 68> kSkinBitmaps = { {
    { 223, 564, 422, 8 },                                             // form background
    { 255, 208, 324, 8 }, { 256, 208, 324, 8 },                       // preview: scanner bed, page
    { 235, 274, 229, 8 }, { 253, 274, 229, 8 }, { 254, 274, 229, 8 }, // page skins
    { 216, 273, 35, 8 },  { 229, 273, 35, 1 },  { 257, 273, 35, 8 },  // tabs: front, mask, back
    { 217, 273, 35, 8 },  { 230, 273, 35, 1 },  { 258, 273, 35, 8 },  { 219, 273, 35, 8 }, { 231, 273, 35, 1 },
    { 259, 273, 35, 8 },  { 181, 60, 64, 8 },   { 182, 60, 64, 8 },   { 183, 60, 64, 1 },  { 184, 60, 64, 1 }, // START
    { 211, 60, 36, 8 },   { 212, 60, 36, 8 },   { 213, 60, 36, 1 },   { 214, 60, 36, 1 },                      // RESET
    { 127, 21, 21, 8 },   { 128, 21, 21, 8 },   { 180, 21, 21, 8 },                        // copy count up
    { 129, 21, 21, 8 },   { 130, 21, 21, 8 },   { 179, 21, 21, 8 },                        // copy count down
    { 141, 17, 17, 8 },   { 142, 17, 17, 8 },   { 177, 17, 17, 8 },                        // colour row up
    { 143, 18, 17, 8 },   { 144, 18, 17, 8 },   { 178, 18, 17, 8 },                        // colour row down
    { 191, 144, 42, 8 },  { 195, 144, 42, 8 },  { 193, 144, 42, 1 },  { 197, 144, 42, 1 }, // scanner/page
    { 199, 89, 51, 8 },   { 200, 89, 51, 8 },   { 201, 89, 51, 1 },   { 202, 89, 51, 1 },  // Preview
    { 204, 32, 36, 8 },   { 208, 32, 36, 8 },   { 209, 32, 36, 8 },                        // show preview
    { 205, 32, 36, 8 },   { 206, 32, 36, 8 },   { 207, 32, 36, 8 },                        // hide preview
    { 240, 32, 36, 1 },   { 241, 32, 36, 1 },   { 242, 32, 36, 1 },   { 238, 20, 21, 8 },  { 239, 20, 21, 8 },
    { 260, 20, 21, 1 },                        // radio
    { 236, 204, 17, 8 },  { 237, 204, 17, 8 }, // combo face and row
    { 262, 8, 8, 1 },                          // stipple
    { 243, 26, 34, 8 },   { 244, 26, 34, 8 },   { 245, 26, 34, 8 },   { 246, 26, 34, 8 },  { 247, 26, 34, 8 },
    { 248, 26, 34, 8 },   { 249, 26, 34, 8 },   { 250, 26, 34, 8 },   { 251, 26, 34, 8 },  { 252, 26, 34, 8 },
} };

// Pictures drawn through a mask: (image, mask).
inline constexpr std::array<std::array<unsigned, 2>, 22> kMaskedSkinBitmaps = { {
    { 216, 229 }, { 257, 229 }, { 217, 230 }, { 258, 230 }, { 219, 231 }, { 259, 231 }, { 181, 183 }, { 182, 184 },
    { 211, 213 }, { 212, 214 }, { 191, 193 }, { 195, 197 }, { 199, 201 }, { 200, 202 }, { 204, 240 }, { 208, 241 },
    { 209, 242 }, { 205, 240 }, { 206, 241 }, { 207, 242 }, { 238, 260 }, { 239, 260 },
} };

inline constexpr unsigned kHoverCursor = 165, kDragCursor = 166, kProgramIcon = 2;
