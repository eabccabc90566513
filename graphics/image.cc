#include "graphics/image.h"

#include <algorithm>
#include <cassert>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "graphics/blit.h"
#include "graphics/surface.h"
#include "media/file_source.h"
#include "platform/byte_io.h"
#include "platform/platform.h"

namespace {

constexpr size_t kBmpHeaderNeeded = 30;  // through biBitCount
constexpr size_t kTgaHeaderSize = 18;

// One source pixel as 0xAARRGGBB; 24-bit pixels come out opaque.
inline uint32_t ReadPixel(const uint8_t* p, int32_t depth) {
  if (depth == 32)
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
  return 0xFF000000u | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

// The picture's pixels by storage position (rows counted from the bottom),
// 0 outside. The header check has made every inside position readable.
class CPictureRows {
 public:
  CPictureRows(const uint8_t* data, const ImageInfo& info) : data_(data), info_(info) {}

  const uint8_t* Row(int64_t r) const {
    int64_t stored = info_.topDown ? info_.height - 1 - r : r;
    return data_ + info_.dataOffset + static_cast<size_t>(stored) * info_.stride;
  }
  uint32_t At(int64_t col, int64_t row) const {
    if (col < 0 || row < 0 || col >= info_.width || row >= info_.height) return 0;
    return ReadPixel(Row(row) + static_cast<size_t>(col) * (info_.depth / 8), info_.depth);
  }

 private:
  const uint8_t* data_;
  const ImageInfo& info_;
};

}  // namespace

bool ReadImageInfo(const uint8_t* data, size_t size, ImageInfo* info) {
  if (!data || !info) return false;
  ImageInfo out;
  CByteReader r(data, size);
  int64_t w = 0, h = 0;
  uint32_t offset = 0;
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
    if (size < kBmpHeaderNeeded) return false;
    out.isBmp = true;
    r.Seek(10);
    offset = r.U32();
    r.Seek(18);
    w = r.I32();
    h = r.I32();
    r.Seek(28);
    out.depth = r.U16();
    if (h < 0) {
      out.topDown = true;
      h = -h;
    }
  } else {
    if (size < kTgaHeaderSize) return false;
    r.Seek(12);
    w = r.U16();
    h = r.U16();
    out.depth = r.U8();
    offset = kTgaHeaderSize;
  }
  if (!r.ok() || w < 1 || h < 1 || w * h > CSurface::kMaxPixels) return false;
  if (out.depth < 1 || out.depth > 32) return false;
  const uint64_t rowBytes = (static_cast<uint64_t>(w) * out.depth + 7) / 8;
  const uint64_t stride = out.isBmp ? (static_cast<uint64_t>(w) * out.depth + 31) / 32 * 4 : rowBytes;
  // The last row may come without its padding.
  const uint64_t needed = uint64_t{offset} + static_cast<uint64_t>(h - 1) * stride + rowBytes;
  if (needed > size) return false;
  out.width = static_cast<int32_t>(w);
  out.height = static_cast<int32_t>(h);
  out.dataOffset = offset;
  out.stride = static_cast<size_t>(stride);
  *info = out;
  return true;
}

bool CSurface::DecodeImage(const uint8_t* data, size_t size, int scale, int angle, bool mirror) {
  ImageInfo info;
  if (!ReadImageInfo(data, size, &info)) return false;
  if (!IsCreated() && !Create(info.width, info.height)) return false;
  if (info.depth != 24 && info.depth != 32) {
    // Not converted; shown as nothing.
    blit::FillRow(pixels_.get(), PixelCount(), 0);
    return true;
  }
  const CPictureRows src(data, info);
  const int64_t W = width_, H = height_;
  uint32_t* out = pixels_.get();

  if (angle == 0 && !mirror) {
    if (scale == 100) {
      const int32_t rows = std::min(height_, info.height), cols = std::min(width_, info.width);
      const int32_t bpp = info.depth / 8;
      for (int32_t r = 0; r < rows; ++r) {
        const uint8_t* p = src.Row(r);
        uint32_t* d = out + static_cast<size_t>(r) * width_;
        int32_t c = 0;
        if (info.depth == 32 && std::endian::native == std::endian::little) {
          std::memcpy(d, p, static_cast<size_t>(cols) * 4);  // BGRA bytes are the pixel words
          continue;
        }
        if (info.depth == 24) {
          // Four pixels from three words.
          for (; c + 4 <= cols; c += 4) {
            const uint8_t* q = p + static_cast<size_t>(c) * 3;
            const uint32_t w0 = ReadPixel(q, 32), w1 = ReadPixel(q + 4, 32), w2 = ReadPixel(q + 8, 32);
            d[c] = 0xFF000000u | w0;
            d[c + 1] = 0xFF000000u | (w0 >> 24) | (w1 << 8);
            d[c + 2] = 0xFF000000u | (w1 >> 16) | (w2 << 16);
            d[c + 3] = 0xFF000000u | (w2 >> 8);
          }
        }
        for (; c < cols; ++c) d[c] = ReadPixel(p + static_cast<size_t>(c) * bpp, info.depth);
      }
      return true;
    }
    // Centre zoom: the central scale % of the surface's extent, magnified.
    const int64_t s = scale;
    const int64_t ox = (W - W * s / 100) / 2, oy = (H - H * s / 100) / 2;
    for (int64_t r = 0; r < H; ++r) {
      uint32_t* d = out + r * W;
      const int64_t sy = r * s / 100 + oy;
      for (int64_t c = 0; c < W; ++c) d[c] = src.At(c * s / 100 + ox, sy);
    }
    return true;
  }

  // Rotation about the centre, in 10-bit fixed point; angles are reduced to
  // one turn first so large script values keep their precision.
  const double theta = -static_cast<double>(angle % 360) * std::numbers::pi / 180.0;
  const int64_t S = static_cast<int64_t>(std::sin(theta) * 1024.0);
  const int64_t C = static_cast<int64_t>(std::cos(theta) * 1024.0);
  const int64_t hw = W / 2, hh = H / 2;
  for (int64_t r = 0; r < H; ++r) {
    uint32_t* d = out + r * W;
    for (int64_t c = 0; c < W; ++c) {
      const int64_t u = (1024 - C) * hw + S * hh + c * C - r * S;
      const int64_t v = (1024 - C) * hh - S * hw + c * S + r * C;
      int64_t col = u >> 10;
      if (mirror) col = info.width - 1 - col;
      d[c] = src.At(col, v >> 10);
    }
  }
  return true;
}

bool CSurface::LoadImageData(const uint8_t* data, size_t size, int scale, int angle, bool mirror) {
  if (!data || size < 2 || data[0] != 'B' || data[1] != 'M') return false;
  return DecodeImage(data, size, scale, angle, mirror);
}

std::unique_ptr<uint8_t[]> ReadPictureFile(const ImageSources& sources, const char* fileName, uint32_t* size) {
  *size = 0;
  if (!fileName) return nullptr;
  for (;;) {
    if (sources.files) {
      if (std::unique_ptr<uint8_t[]> bytes = sources.files->LoadFile(fileName, size)) return bytes;
    }
    // Only an explicit Retry reads again; Cancel, a closed box or no box at
    // all gives up.
    if (!sources.messageBox) return nullptr;
    int answer = sources.messageBox->Show(fileName, kImageErrorCaption,
                                          platform::MB_RETRYCANCEL | platform::MB_ICONQUESTION);
    if (answer != platform::IDRETRY) return nullptr;
  }
}

bool CSurface::LoadPictureBytes(const char* fileName, const uint8_t* data, size_t size, int scale, int angle,
                                bool mirror) {
  assert(fileName && data);
  if (!DecodeImage(data, size, scale, angle, mirror)) {
    // The file is there but its picture is not one the engine reads; the
    // game goes on without it, and the author learns which one it was.
    std::fprintf(stderr, "velmora: picture %s cannot be decoded; it is not shown\n",
                 platform::ShiftJisToUtf8(fileName).c_str());
    return false;
  }
  SetName(fileName);
  MarkDirty();
  return true;
}

bool CSurface::LoadImage(const ImageSources& sources, const char* fileName, int scale, int angle, bool mirror) {
  uint32_t size = 0;
  std::unique_ptr<uint8_t[]> bytes = ReadPictureFile(sources, fileName, &size);
  return bytes && LoadPictureBytes(fileName, bytes.get(), size, scale, angle, mirror);
}
