// Plain one-pixel-at-a-time versions of the row kernels in blit.h. They are
// the definition the vectorised kernels are held to (the tests compare both
// bit for bit on random rows) and the fallback where SSE2 is missing.
//
// Every product is 8 bits by 8 bits; ">> 8" keeps its high byte. Weights add
// up to 255 and sums are shifted, never divided, so blends darken slightly.
#pragma once

#include <cstddef>
#include <cstdint>

namespace blitref {

inline uint32_t Channel(uint32_t p, int shift) { return (p >> shift) & 0xFF; }
inline uint32_t Alpha(uint32_t p) { return p >> 24; }

// Each colour channel (s * a + d * (255 - a)) >> 8, alpha from `alpha`.
inline uint32_t MixColour(uint32_t s, uint32_t d, uint32_t a, uint32_t alpha) {
  uint32_t out = alpha << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    uint32_t c = (Channel(s, shift) * a + Channel(d, shift) * (255 - a)) >> 8;
    out |= c << shift;
  }
  return out;
}

// Per-pixel alpha times opacity g; destination alpha kept.
inline uint32_t BlendOverPixel(uint32_t s, uint32_t d, uint32_t g) {
  uint32_t sa = Alpha(s);
  if (sa == 0) return d;
  uint32_t p = sa * g;
  if (p < 256) return d;
  uint32_t a = (p + 255) >> 8;
  if (a == 255) return s;
  return MixColour(s, d, a, Alpha(d));
}

// As BlendOverPixel, and the destination alpha grows towards opaque.
inline uint32_t BlendLayerPixel(uint32_t s, uint32_t d, uint32_t g) {
  uint32_t sa = Alpha(s);
  if (sa == 0) return d;
  uint32_t p = sa * g;
  if (p < 256) return d;
  uint32_t a = (p + 255) >> 8;
  if (a == 255) return s;
  uint32_t da = Alpha(d);
  uint32_t na = da + (((255 - da) * a) >> 8);
  return MixColour(s, d, a, na);
}

// Per-pixel alpha at opacity 255.
inline uint32_t BlendAlphaPixel(uint32_t s, uint32_t d) {
  uint32_t a = Alpha(s);
  if (a == 0) return d;
  if (a == 255) return s;
  return MixColour(s, d, a, Alpha(d));
}

// A source without per-pixel alpha at opacity g (0 < g < 255) mixed with the
// surface colour k; the result is opaque.
inline uint32_t CopyFadedPixel(uint32_t s, uint32_t g, uint32_t k) {
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    uint32_t c = (Channel(s, shift) * g + Channel(k, shift) * (255 - g)) >> 8;
    out |= c << shift;
  }
  return out;
}

// Opaque black silhouette: darkens by the shape's alpha times g.
inline uint32_t SilhouetteBlackPixel(uint32_t s, uint32_t d, uint32_t g) {
  uint32_t sa = Alpha(s);
  if (sa == 0) return d;
  uint32_t m = 255 - ((g * sa) >> 8);
  uint32_t out = d & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) out |= ((Channel(d, shift) * m) >> 8) << shift;
  return out;
}

// Silhouette in colour k, e = (k.A * g + 255) >> 8 worked out once per blit.
inline uint32_t SilhouetteColourPixel(uint32_t s, uint32_t d, uint32_t e, uint32_t k) {
  uint32_t p = Alpha(s) * e;
  if (p < 256) return d;
  uint32_t a = (p + 255) >> 8;
  if (a == 255) return k;
  return MixColour(k, d, a, Alpha(d));
}
inline uint32_t SilhouetteWeight(uint32_t k, uint32_t g) { return (Alpha(k) * g + 255) >> 8; }

// Weight m: 255 keeps, 0 clears, else the colour scales by m, alpha kept.
inline uint32_t ApplyMaskPixel(uint32_t d, uint32_t m) {
  if (m == 255) return d;
  if (m == 0) return 0;
  uint32_t out = d & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) out |= ((Channel(d, shift) * m) >> 8) << shift;
  return out;
}

// Weight m: 255 gives from, 0 gives to, else the sum of the two high bytes;
// the destination keeps its alpha.
inline uint32_t BlendByMaskPixel(uint32_t from, uint32_t to, uint32_t d, uint32_t m) {
  if (m == 255) return from;
  if (m == 0) return to;
  uint32_t out = d & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    uint32_t c = ((Channel(from, shift) * m) >> 8) + ((Channel(to, shift) * (255 - m)) >> 8);
    out |= c << shift;
  }
  return out;
}

// ---- rows ----

inline void FillRow(uint32_t* d, size_t n, uint32_t v) {
  for (size_t i = 0; i < n; ++i) d[i] = v;
}
inline void CopyRow(uint32_t* d, const uint32_t* s, size_t n) {
  for (size_t i = 0; i < n; ++i) d[i] = s[i];
}
inline void BlendOverRow(uint32_t* d, const uint32_t* s, size_t n, uint32_t g) {
  for (size_t i = 0; i < n; ++i) d[i] = BlendOverPixel(s[i], d[i], g);
}
inline void BlendLayerRow(uint32_t* d, const uint32_t* s, size_t n, uint32_t g) {
  for (size_t i = 0; i < n; ++i) d[i] = BlendLayerPixel(s[i], d[i], g);
}
inline void BlendAlphaRow(uint32_t* d, const uint32_t* s, size_t n) {
  for (size_t i = 0; i < n; ++i) d[i] = BlendAlphaPixel(s[i], d[i]);
}
inline void CopyFadedRow(uint32_t* d, const uint32_t* s, size_t n, uint32_t g, uint32_t k) {
  for (size_t i = 0; i < n; ++i) d[i] = CopyFadedPixel(s[i], g, k);
}
inline void SilhouetteBlackRow(uint32_t* d, const uint32_t* s, size_t n, uint32_t g) {
  for (size_t i = 0; i < n; ++i) d[i] = SilhouetteBlackPixel(s[i], d[i], g);
}
inline void SilhouetteColourRow(uint32_t* d, const uint32_t* s, size_t n, uint32_t e, uint32_t k) {
  for (size_t i = 0; i < n; ++i) d[i] = SilhouetteColourPixel(s[i], d[i], e, k);
}
// The four one-pixel offsets of an outline in one sweep of a destination
// row, in the order they are drawn: the source pixel to the left (mid[i - 1]),
// to the right (mid[i + 1]), below (down[i]) and above (up[i]). A null row is
// all clear; mid[-1] and mid[n] are read.
inline void SilhouetteEdgeBlackRow(uint32_t* d, const uint32_t* mid, const uint32_t* down, const uint32_t* up,
                                   size_t n, uint32_t g) {
  for (size_t i = 0; i < n; ++i) {
    uint32_t v = d[i];
    if (mid) v = SilhouetteBlackPixel(mid[i + 1], SilhouetteBlackPixel(mid[static_cast<ptrdiff_t>(i) - 1], v, g), g);
    if (down) v = SilhouetteBlackPixel(down[i], v, g);
    if (up) v = SilhouetteBlackPixel(up[i], v, g);
    d[i] = v;
  }
}
inline void SilhouetteEdgeColourRow(uint32_t* d, const uint32_t* mid, const uint32_t* down, const uint32_t* up,
                                    size_t n, uint32_t e, uint32_t k) {
  for (size_t i = 0; i < n; ++i) {
    uint32_t v = d[i];
    if (mid) v = SilhouetteColourPixel(mid[i + 1], SilhouetteColourPixel(mid[static_cast<ptrdiff_t>(i) - 1], v, e, k), e, k);
    if (down) v = SilhouetteColourPixel(down[i], v, e, k);
    if (up) v = SilhouetteColourPixel(up[i], v, e, k);
    d[i] = v;
  }
}
inline void ApplyMaskRow(uint32_t* d, const uint8_t* m, size_t n) {
  for (size_t i = 0; i < n; ++i) d[i] = ApplyMaskPixel(d[i], m[i]);
}
inline void BlendByMaskRow(uint32_t* d, const uint32_t* from, const uint32_t* to, const uint8_t* m,
                           size_t n) {
  for (size_t i = 0; i < n; ++i) d[i] = BlendByMaskPixel(from[i], to[i], d[i], m[i]);
}

}  // namespace blitref
