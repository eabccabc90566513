// Small helpers for the graphics tests: an in-memory file source, picture
// file builders and surface shorthands.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graphics/surface.h"
#include "media/file_source.h"
#include "platform/byte_io.h"
#include "tests/support/bmp_file.h"
#include "tests/support/memory_files.h"

// Files by exact name; counts the reads so retry loops can be checked.
using CMemoryFiles = CMemoryFilesOf<std::vector<uint8_t>>;

// An uncompressed TGA, rows bottom-up without padding.
inline std::vector<uint8_t> MakeTga(int w, int h, int depth, const PixelFn& px) {
  CByteWriter b;
  b.U8(0);
  b.U8(0);
  b.U8(2);
  b.Zeros(9);
  b.U16(static_cast<uint16_t>(w));
  b.U16(static_cast<uint16_t>(h));
  b.U8(static_cast<uint8_t>(depth));
  b.U8(depth == 32 ? 8 : 0);
  for (int y = h - 1; y >= 0; --y)
    for (int x = 0; x < w; ++x) {
      uint32_t v = px(x, y);
      b.U8(static_cast<uint8_t>(v));
      b.U8(static_cast<uint8_t>(v >> 8));
      b.U8(static_cast<uint8_t>(v >> 16));
      if (depth == 32) b.U8(static_cast<uint8_t>(v >> 24));
    }
  return b.bytes();
}

// A distinct colour for every position of pictures up to 4096 wide.
inline uint32_t Coord(int x, int y) {
  return 0xFF000000u | (static_cast<uint32_t>(y) << 12) | static_cast<uint32_t>(x);
}

// A created surface filled with one value, with flags and opacity set.
inline std::unique_ptr<CSurface> SolidSurface(int w, int h, uint32_t value, uint8_t flags = CSurface::kFlagUseAlpha,
                                              uint8_t opacity = 255) {
  auto s = std::make_unique<CSurface>();
  EXPECT_TRUE(s->Create(w, h));
  s->Fill(value);
  s->flags = flags;
  s->opacity = opacity;
  s->dirty.SetEmpty();
  return s;
}

inline uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }
