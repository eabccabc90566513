// Picture files for tests: BMPs as the game's tools write them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/byte_io.h"

// The colour of picture pixel (x, y), counted from the top-left.
using PixelFn = std::function<uint32_t(int x, int y)>;

// A BMP with rows padded to 4 bytes; topDown writes a negative height.
// Depths other than 24 and 32 get rows of zeros.
inline std::vector<uint8_t> MakeBmp(int w, int h, int depth, const PixelFn& px, bool topDown = false) {
  const size_t stride = (static_cast<size_t>(w) * depth / 8 + 3) / 4 * 4;
  CByteWriter b;
  b.Bytes("BM", 2);
  b.U32(static_cast<uint32_t>(54 + stride * h));
  b.U32(0);
  b.U32(54);
  b.U32(40);
  b.I32(w);
  b.I32(topDown ? -h : h);
  b.U16(1);
  b.U16(static_cast<uint16_t>(depth));
  b.Zeros(24);
  for (int stored = 0; stored < h; ++stored) {
    const int y = topDown ? stored : h - 1 - stored;
    size_t start = b.size();
    if (depth != 24 && depth != 32) {
      b.Zeros(stride);
      continue;
    }
    for (int x = 0; x < w; ++x) {
      uint32_t v = px(x, y);
      b.U8(static_cast<uint8_t>(v));
      b.U8(static_cast<uint8_t>(v >> 8));
      b.U8(static_cast<uint8_t>(v >> 16));
      if (depth == 32) b.U8(static_cast<uint8_t>(v >> 24));
    }
    b.Zeros(stride - (b.size() - start));
  }
  return b.bytes();
}

// A w x h 24-bit BMP of one colour.
inline std::vector<uint8_t> SolidBmp(int w, int h, uint32_t colour) {
  return MakeBmp(w, h, 24, [colour](int, int) { return colour; });
}
