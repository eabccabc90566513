// Colour filters (CSurface::ApplyFilter): one pass over a surface's pixels,
// recorded in the surface (filterType, filterParams) so that a layer restored
// from a saved game is filtered again. Parameters are bytes; all arithmetic
// is integer.
//
// Sizes the filters cannot honour are refused, keeping the picture: a Scale
// whose width or height comes out 0, or whose result would exceed
// CSurface::kMaxPixels, records itself and changes nothing. EdgeFade widths
// larger than the surface simply fade the whole picture by their formula.
#pragma once

#include <cstdint>

enum FilterType : int {
  kFilterNone = 0,
  kFilterTone = 1,        // p2, p3, p4: red, green, blue of the middle colour
  kFilterSaturation = 2,  // p1: saturation; p2, p3, p4: red, green, blue gains
  kFilterNegative = 3,    // p1: 0 none .. 255 full inverse
  kFilterFadeAlpha = 4,   // p1: alpha scale
  kFilterBrightness = 5,  // p1: 0 black, 128 unchanged, 255 white
  kFilterCutBorders = 6,  // p1 left, p2 top, p3 right, p4 bottom, cleared
  kFilterBoxBlur = 7,     // p1: radius
  kFilterScale = 8,       // p1: width %, p2: height %
  kFilterEdgeFade = 9,    // p1 left, p2 bottom, p3 right, p4 top
};

// The shared luminance of Tone and Saturation: (153 b >> 8) + (79 g >> 8) +
// (32 r >> 8), capped at 255.
inline uint32_t FilterLuminance(uint32_t pixel) {
  uint32_t l = ((153 * (pixel & 0xFF)) >> 8) + ((79 * ((pixel >> 8) & 0xFF)) >> 8) +
               ((32 * ((pixel >> 16) & 0xFF)) >> 8);
  return l > 255 ? 255 : l;
}
