// Thumbnails: a surface reduced by an integer divisor into a 24-bit BMP image
// in memory (CSurface::MakeThumbnail), as save data stores it and screen
// snapshots reload it.
//
// The surface is cropped, centred, to whole blocks of n x n pixels so that
// the thumbnail's sides are multiples of 4 and its rows need no padding;
// every thumbnail pixel is the truncated mean of its block (alpha ignored).
// The image is the 54-byte header, the rows bottom-up, then 54 zero bytes,
// and its bfSize counts all of it: save data copies and skips thumbnails by
// bfSize.
#pragma once

#include <cstdint>

inline constexpr uint32_t kThumbnailHeaderSize = 54;   // file header + BITMAPINFOHEADER
inline constexpr uint32_t kThumbnailTrailerSize = 54;  // zero bytes after the rows
inline constexpr int32_t kThumbnailPelsPerMeter = 121;

struct ThumbnailLayout {
  int32_t x0 = 0, y0 = 0;          // top-left of the crop in the surface
  int32_t width = 0, height = 0;   // thumbnail size, multiples of 4
  uint32_t bfSize = 0;             // whole image: width * height * 3 + 108
};

// The crop and size for a w x h surface and divisor n (n >= 1, sizes >= 0).
ThumbnailLayout GetThumbnailLayout(int32_t w, int32_t h, int32_t n);
