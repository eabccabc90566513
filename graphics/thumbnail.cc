/*
 * Shrinks a surface by averaging n x n blocks of pixels into a BMP image held in memory.
 * MakeThumbnail turns away a bad divisor or a surface without pixels, then hands over to
 * MakeThumbnailImage, which takes its sizes and offsets from GetThumbnailLayout. The whole image
 * lives in one buffer, and one set of column sums is reused for each output row.
 */
#include "graphics/thumbnail.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "graphics/surface.h"
#include "platform/byte_io.h"

ThumbnailLayout GetThumbnailLayout(int32_t w, int32_t h, int32_t n) {
  ThumbnailLayout t;
  if (n < 1 || w < 0 || h < 0) return t;
  // Whole blocks first, then down to a multiple of 4: w = 650 with n = 8 gives 81, then 80 blocks,
  // so sw = 640, x0 = 5 and width = 80. A side shorter than 4 * n becomes 0.
  const int64_t sw = int64_t{w} / n / 4 * 4 * n, sh = int64_t{h} / n / 4 * 4 * n;
  t.x0 = static_cast<int32_t>((w - sw) / 2);
  t.y0 = static_cast<int32_t>((h - sh) / 2);
  t.width = static_cast<int32_t>(sw / n);
  t.height = static_cast<int32_t>(sh / n);
  t.bfSize = static_cast<uint32_t>(static_cast<uint64_t>(t.width) * t.height * 3 + kThumbnailHeaderSize +
                                   kThumbnailTrailerSize);
  return t;
}

std::vector<uint8_t> CSurface::MakeThumbnail(int n) const {
  if (n < 1 || !pixels_) return {};
  // A thumbnail of a large surface may not fit in memory: none then, as for
  // a surface without pixels.
  try {
    return MakeThumbnailImage(n);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

std::vector<uint8_t> CSurface::MakeThumbnailImage(int n) const {
  const ThumbnailLayout t = GetThumbnailLayout(width_, height_, n);
  CByteWriter w;
  w.Bytes("BM", 2);
  w.U32(t.bfSize);
  w.U32(0);
  w.U32(kThumbnailHeaderSize);
  w.U32(40);
  w.I32(t.width);
  // A positive height tells BMP readers that the bottom row comes first; the row order below must
  // agree with it.
  w.I32(t.height);
  w.U16(1);
  w.U16(24);
  w.U32(0);
  w.U32(0);
  w.I32(kThumbnailPelsPerMeter);
  w.I32(kThumbnailPelsPerMeter);
  w.U32(0);
  w.U32(0);
  std::vector<uint8_t> image = std::move(w.bytes());
  const size_t rowBytes = static_cast<size_t>(t.width) * 3;
  image.resize(t.bfSize, 0);  // rows, then the zero trailer

  // Column sums over each band of n rows, then n columns at a time.
  const uint64_t area = static_cast<uint64_t>(n) * static_cast<uint64_t>(n);
  const size_t cropWidth = static_cast<size_t>(t.width) * static_cast<size_t>(n);
  std::vector<uint32_t> columns(cropWidth * 3);
  uint32_t* blue = columns.data();
  uint32_t* green = blue + cropWidth;
  uint32_t* red = green + cropWidth;
  for (int32_t oy = 0; oy < t.height; ++oy) {
    std::fill(columns.begin(), columns.end(), 0);
    for (int32_t j = 0; j < n; ++j) {
      const uint32_t* row = PixelAddress(t.x0, t.y0 + oy * n + j, static_cast<int32_t>(cropWidth));
      for (size_t x = 0; x < cropWidth; ++x) {
        const uint32_t v = row[x];
        blue[x] += v & 0xFF;
        green[x] += (v >> 8) & 0xFF;
        red[x] += (v >> 16) & 0xFF;
      }
    }
    // With a height of 60, oy = 0 is written as row 59 of the image.
    uint8_t* out = image.data() + kThumbnailHeaderSize + static_cast<size_t>(t.height - 1 - oy) * rowBytes;
    for (int32_t ox = 0; ox < t.width; ++ox) {
      // 64 bits wide, because a white block at n = 4105 already sums to more than 32 bits hold.
      uint64_t sum[3] = {0, 0, 0};
      for (size_t x = static_cast<size_t>(ox) * n, end = x + n; x < end; ++x) {
        sum[0] += blue[x];
        sum[1] += green[x];
        sum[2] += red[x];
      }
      for (int k = 0; k < 3; ++k) out[ox * 3 + k] = static_cast<uint8_t>(sum[k] / area);
    }
  }
  return image;
}
