/*
 * Changes a surface's pixels by one of nine integer filters. ApplyFilter drops calls that would do
 * nothing, records the type and parameters in the surface, and then picks the pass from a table
 * indexed by type. Colour and alpha passes rewrite the pixels in place, several through a
 * 256-entry table built first. Blur and scale read the old pixels while filling a new buffer,
 * which the surface adopts only at the end, so a failed allocation leaves the picture as it was.
 */
#include "graphics/filter.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "graphics/surface.h"

namespace {

// Applies a 256-entry table to blue, green and red; alpha kept.
void ApplyChannelTable(uint32_t* p, size_t n, const uint8_t (&t)[256]) {
  for (size_t i = 0; i < n; ++i) {
    uint32_t v = p[i];
    p[i] = (v & 0xFF000000u) | (uint32_t{t[(v >> 16) & 0xFF]} << 16) | (uint32_t{t[(v >> 8) & 0xFF]} << 8) |
           t[v & 0xFF];
  }
}

// Alpha is left 0 so that the caller can OR in the pixel's own; each part must be at most 255.
uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return (r << 16) | (g << 8) | b; }

}  // namespace

// One function per filter: each is a pass over the surface's pixels with
// the parameters as recorded.
struct CSurface::FilterPass {
  using Pass = void (*)(CSurface& s, uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4);

  // Black through the middle colour (p2, p3, p4) almost to white.
  static void Tone(CSurface& s, uint8_t, uint8_t p2, uint8_t p3, uint8_t p4) {
    uint32_t palette[256];
    // Luminance 0 gives black and 128 exactly the middle colour. With p2 = 100, entry 64 has red
    // 64 * 100 / 128 = 50, and entry 255 has red 100 + 127 * 155 / 128 = 253.
    for (uint32_t i = 0; i < 128; ++i) palette[i] = Rgb(i * p2 / 128, i * p3 / 128, i * p4 / 128);
    for (uint32_t j = 0; j < 128; ++j)
      palette[128 + j] = Rgb(p2 + j * (255 - p2) / 128, p3 + j * (255 - p3) / 128, p4 + j * (255 - p4) / 128);
    uint32_t* px = s.pixels_.get();
    for (size_t i = 0, count = s.PixelCount(); i < count; ++i)
      px[i] = (px[i] & 0xFF000000u) | palette[FilterLuminance(px[i])];
  }

  static void Saturation(CSurface& s, uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4) {
    const int saturation = p1;
    const uint32_t gains[3] = {p4, p3, p2};  // blue, green, red
    uint32_t* px = s.pixels_.get();
    for (size_t i = 0, count = s.PixelCount(); i < count; ++i) {
      const uint32_t v = px[i];
      const int l = static_cast<int>(FilterLuminance(v));
      uint32_t out = v & 0xFF000000u;
      // Each channel moves from the luminance towards its own value, then takes its gain. Value
      // 200, luminance 100 and saturation 128 give 100 + 50 = 150; a gain of 255 makes that 149.
      // The blend stays between luminance and value, so it cannot leave 0..255 or spill into the
      // next channel.
      for (int c = 0; c < 3; ++c) {
        const int value = static_cast<int>((v >> (8 * c)) & 0xFF);
        // Arithmetic shift: the floor of (c - L) * s / 256.
        const int t = l + (((value - l) * saturation) >> 8);
        out |= ((static_cast<uint32_t>(t) * gains[c]) >> 8) << (8 * c);
      }
      px[i] = out;
    }
  }

  static void Negative(CSurface& s, uint8_t p1, uint8_t, uint8_t, uint8_t) {
    uint32_t* px = s.pixels_.get();
    const size_t count = s.PixelCount();
    // Full inverse needs no table: flipping the colour bits gives 255 - v, the same as the formula
    // below.
    if (p1 == 255) {
      for (size_t i = 0; i < count; ++i) px[i] ^= 0x00FFFFFFu;
      return;
    }
    uint8_t table[256];
    // Moves v towards 255 - v by p1 / 255. With p1 = 128, 0 becomes 128 and 255 becomes 127, close
    // to flat grey.
    for (int v = 0; v < 256; ++v) table[v] = static_cast<uint8_t>(v + (p1 * (255 - 2 * v)) / 255);
    ApplyChannelTable(px, count, table);
  }

  static void FadeAlpha(CSurface& s, uint8_t p1, uint8_t, uint8_t, uint8_t) {
    // The product is divided by 256, not 255, so p1 = 255 turns alpha 255 into 254.
    uint32_t* px = s.pixels_.get();
    for (size_t i = 0, count = s.PixelCount(); i < count; ++i)
      px[i] = (((p1 * (px[i] >> 24)) >> 8) << 24) | (px[i] & 0x00FFFFFFu);
  }

  static void Brightness(CSurface& s, uint8_t p1, uint8_t, uint8_t, uint8_t) {
    uint8_t table[256];
    const int b = p1;
    // Below 128 values scale towards black, above it they move towards white: 200 at b = 64 gives
    // 200 * 128 / 255 = 100, and 100 at b = 192 gives 100 + 77 = 177. The upper formula would
    // leave 0 at 254 for b = 255, hence the separate case.
    for (int v = 0; v < 256; ++v) {
      int t;
      if (b == 0)
        t = 0;
      else if (b == 255)
        t = 255;
      else if (b < 128)
        t = v * 2 * b / 255;
      else
        t = v + 2 * (b - 128) * (255 - v) / 255;
      table[v] = static_cast<uint8_t>(t);
    }
    ApplyChannelTable(s.pixels_.get(), s.PixelCount(), table);
  }

  static void CutBorders(CSurface& s, uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4) {
    const int32_t w = s.width_, h = s.height_;
    const CRect borders[4] = {CRect(0, 0, w, p2), CRect(0, h - p4, w, h), CRect(0, 0, p1, h),
                              CRect(w - p3, 0, w, h)};
    for (const CRect& r : borders) s.Fill(0, &r);
  }

  // Column sums over a sliding window of rows, each row's box sums made from
  // its prefix sums when it enters and again when it leaves: the exact sum
  // over the square clipped to the surface, in O(width) memory.
  static void BoxBlur(CSurface& s, uint8_t p1, uint8_t, uint8_t, uint8_t) {
    const uint32_t* px = s.pixels_.get();
    const int32_t r = p1, w = s.width_, h = s.height_;
    std::vector<uint32_t> prefix((static_cast<size_t>(w) + 1) * 3);
    std::vector<uint32_t> rowSums(static_cast<size_t>(w) * 3), window(static_cast<size_t>(w) * 3, 0);
    // Fills rowSums for one row. The first three prefix entries stay 0 from construction, so a box
    // that starts at column 0 subtracts nothing.
    auto boxRow = [&](int32_t row) {
      const uint32_t* src = px + static_cast<size_t>(row) * w;
      for (int32_t c = 0; c < w; ++c)
        for (int k = 0; k < 3; ++k) prefix[(c + 1) * 3 + k] = prefix[c * 3 + k] + ((src[c] >> (8 * k)) & 0xFF);
      for (int32_t c = 0; c < w; ++c) {
        const int32_t lo = std::max(0, c - r), hi = std::min(w, c + r + 1);
        for (int k = 0; k < 3; ++k) rowSums[c * 3 + k] = prefix[hi * 3 + k] - prefix[lo * 3 + k];
      }
    };
    PixelBuffer out = NewPixels(s.PixelCount(), false);
    if (!out) return;  // past the budget or out of memory: the picture is kept
    int32_t inLo = 0, inHi = 0;
    for (int32_t row = 0; row < h; ++row) {
      const int32_t lo = std::max(0, row - r), hi = std::min(h, row + r + 1);
      for (; inHi < hi; ++inHi) {
        boxRow(inHi);
        for (size_t i = 0; i < window.size(); ++i) window[i] += rowSums[i];
      }
      // A leaving row is summed again from the source, which is why the result goes to a separate
      // buffer. With radius 1, row 2 drops row 0 and keeps rows 1 to 3.
      for (; inLo < lo; ++inLo) {
        boxRow(inLo);
        for (size_t i = 0; i < window.size(); ++i) window[i] -= rowSums[i];
      }
      uint32_t* d = out.get() + static_cast<size_t>(row) * w;
      for (int32_t c = 0; c < w; ++c) {
        // Only cells inside the surface count: radius 1 divides by 4 in a corner and by 9 in the
        // interior. Edges therefore do not darken.
        const uint32_t cells = static_cast<uint32_t>((std::min(w, c + r + 1) - std::max(0, c - r)) * (hi - lo));
        uint32_t v = 0xFF000000u;
        for (int k = 0; k < 3; ++k) v |= (window[c * 3 + k] / cells) << (8 * k);
        d[c] = v;
      }
    }
    s.AdoptPixels(std::move(out), w, h);
  }

  static void Scale(CSurface& s, uint8_t p1, uint8_t p2, uint8_t, uint8_t) {
    const int64_t nw = int64_t{s.width_} * p1 / 100, nh = int64_t{s.height_} * p2 / 100;
    if (nw < 1 || nh < 1 || nw * nh > kMaxPixels) return;  // refused, picture kept
    PixelBuffer out = NewPixels(static_cast<size_t>(nw * nh), false);
    if (!out) return;
    const uint32_t* px = s.pixels_.get();
    for (int64_t row = 0; row < nh; ++row) {
      // Nearest source row, rounded down. As row < nh, the index stays below the old height;
      // columns work the same way.
      const uint32_t* src = px + static_cast<size_t>(row * s.height_ / nh) * s.width_;
      uint32_t* d = out.get() + row * nw;
      for (int64_t c = 0; c < nw; ++c) d[c] = src[c * s.width_ / nw];
    }
    s.AdoptPixels(std::move(out), static_cast<int32_t>(nw), static_cast<int32_t>(nh));
    s.dirty = s.FullRect();
    s.SetVisible(true);
  }

  static void EdgeFade(CSurface& s, uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4) {
    const int32_t w = s.width_, h = s.height_;
    auto fade = [](int32_t pos, int32_t size, int32_t low, int32_t high) -> uint32_t {
      // The high side is tested first and wins where both fades overlap. With high = 10 the last
      // position gets 255 / 10 = 25, while position 0 of a low fade gets 0. A zero width skips its
      // branch and so its division.
      if (high && pos > size - high) return static_cast<uint32_t>((size - pos) * 255 / high);
      if (low && pos < low) return static_cast<uint32_t>(pos * 255 / low);
      return 255;
    };
    uint32_t* px = s.pixels_.get();
    for (int32_t b = 0; b < h; ++b) {
      const uint32_t fb = fade(b, h, p2, p4);
      uint32_t* row = px + static_cast<size_t>(b) * w;
      for (int32_t c = 0; c < w; ++c) {
        const uint32_t fx = fade(c, w, p1, p3);
        // The two fades multiply, so corners are fainter than edges. The result replaces the
        // pixel's old alpha.
        row[c] = (row[c] & 0x00FFFFFFu) | ((fx * fb / 255) << 24);
      }
    }
  }

  // By filter type, kFilterTone .. kFilterEdgeFade.
  static constexpr Pass kPasses[] = {Tone, Saturation, Negative, FadeAlpha, Brightness,
                                     CutBorders, BoxBlur, Scale, EdgeFade};
  // Catches a filter type added without a pass, but not passes listed in the wrong order.
  static_assert(std::size(kPasses) == kFilterEdgeFade - kFilterTone + 1);
};

void CSurface::ApplyFilter(int type, uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4) {
  if (!pixels_ || type < kFilterTone || type > kFilterEdgeFade) return;
  // These neutral settings return before recording, so an earlier filter's record stays in place.
  if (type == kFilterNegative && p1 == 0) return;
  if (type == kFilterBrightness && p1 == 128) return;
  if (type == kFilterBrightness || type == kFilterBoxBlur) p2 = p3 = p4 = p1;
  if (type == kFilterScale) p3 = p4 = 0;
  filterType = static_cast<uint8_t>(type);
  filterParams[0] = p1;
  filterParams[1] = p2;
  filterParams[2] = p3;
  filterParams[3] = p4;
  FilterPass::kPasses[type - kFilterTone](*this, p1, p2, p3, p4);
}
