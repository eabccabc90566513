/*
 * Combines rows of 32-bit pixels whose alpha is the top byte: fills, copies, blends, masks and
 * silhouettes. With SSE2 the kernels take four or eight pixels a step and hand what is left of the
 * row to a narrower kernel, ending in the one-pixel code of blitref, so the widths have to agree
 * in their arithmetic down to the rounding. Seven of the kernels come in variants gathered in a
 * table; InUse picks one variant at its first call and the public functions forward to it. The
 * other row functions are settled at build time. Without SSE2 the one-pixel kernels do the
 * blending.
 */
#include "graphics/blit.h"

#include <cstring>

#include "graphics/blit_reference.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace blit {

#if defined(__SSE2__)
namespace {

// Four pixels at a time, without any byte shuffles: the even bytes of each
// pixel (blue, red) and the odd bytes (green, alpha) are taken apart as
// 16-bit lanes, so every 8x8-bit product and every weighted sum (at most
// 255 * 256) fits a lane exactly, as in the one-pixel code. The alpha lane
// gets weights of its own: 0 for the source and 256 for the destination
// keeps the destination's alpha through the same multiply.

inline __m128i Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
// Unaligned like Load, so a row may start at any pixel.
inline void Store(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i Splat(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
// For the pixel 0x80402010 this gives 0x00400010, and Odd gives 0x00800020: each channel then has
// 8 empty bits above it to multiply into.
inline __m128i Even(__m128i v) { return _mm_and_si128(v, Splat(0x00FF00FFu)); }
// The shift runs in each 16-bit lane by itself, so blue and red drop out instead of moving into a
// neighbour.
inline __m128i Odd(__m128i v) { return _mm_srli_epi16(v, 8); }
// A per-pixel weight (0..256, low half of each 32-bit lane) in both halves.
inline __m128i Pair(__m128i w) { return _mm_or_si128(w, _mm_slli_epi32(w, 16)); }
// The high bytes of the even and odd sums put back together as pixels.
inline __m128i Join(__m128i evenSum, __m128i oddSum) {
  // The even sums move down by 8 to their places; the high bytes of the odd sums already sit where
  // green and alpha belong, so a mask is enough.
  return _mm_or_si128(_mm_srli_epi16(evenSum, 8), _mm_and_si128(oddSum, Splat(0xFF00FF00u)));
}
// Takes a where the mask is set and b elsewhere; mask lanes must be all ones or all zeros, as the
// compares deliver them.
inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}
// One bit per byte, so 0xFFFF means that all four pixels passed a test and 0 that none did.
inline int Bits(__m128i mask) { return _mm_movemask_epi8(mask); }
// v * w per pixel for 32-bit lanes holding values below 2^8 (so the
// product fits the low 16 bits and the high half stays 0).
inline __m128i Mul32(__m128i v, __m128i w) { return _mm_mullo_epi16(v, w); }
// Each pixel's weight byte as a 32-bit lane.
inline __m128i Weights(const uint8_t* m) {
  uint32_t w;
  // memcpy reads exactly four mask bytes at any alignment, so nothing past the group is touched.
  std::memcpy(&w, m, 4);
  const __m128i zero = _mm_setzero_si128();
  // Two unpacks against zero widen each byte first to 16 and then to 32 bits.
  return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(w)), zero), zero);
}
// (x.c * a + d.c * (255 - a)) >> 8 for the colour channels, d.A kept; a per
// pixel in 32-bit lanes. xOdd is Odd(x) (a constant for silhouettes).
inline __m128i Mix(__m128i xEven, __m128i xOdd, __m128i dv, __m128i a) {
  // Blue and red share the pixel's weight, so it is needed in both 16-bit halves.
  const __m128i wE = Pair(a);
  const __m128i iE = _mm_sub_epi16(Splat(0x00FF00FFu), wE);
  const __m128i iO = _mm_sub_epi16(Splat(0x010000FFu), a);  // 255 - a, and 256 for alpha
  // With x.c = 200, d.c = 100 and a = 128 the sum is 25600 + 12700 = 38300, and Join's shift by 8
  // leaves 149.
  __m128i eS = _mm_add_epi16(_mm_mullo_epi16(xEven, wE), _mm_mullo_epi16(Even(dv), iE));
  // The high half of a is 0, so x's alpha adds nothing, while d.A times 256 comes back unchanged
  // after the shift.
  __m128i oS = _mm_add_epi16(_mm_mullo_epi16(xOdd, a), _mm_mullo_epi16(Odd(dv), iO));
  return Join(eS, oS);
}

}  // namespace

// Eight pixels go out per round as two stores; up to seven left over are written singly.
void FillRow(uint32_t* d, size_t n, uint32_t v) {
  const __m128i vv = Splat(v);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    Store(d + i, vv);
    Store(d + i + 4, vv);
  }
  for (; i < n; ++i) d[i] = v;
}

// Only s.A = g = 255 copies the source, so below full opacity the copy
// test is left out of the loop.
template <bool kMayCopy>
void BlendOverImpl(uint32_t* d, const uint32_t* s, size_t n, uint32_t g) {
  const __m128i g32 = Splat(g);
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i sv = Load(s + i);
    // Opacity as a product, s.A * g. With g in 0..255 it is at most 65025, which the 16-bit
    // multiply holds.
    const __m128i p = Mul32(_mm_srli_epi32(sv, 24), g32);
    // Products below 256 leave d untouched. They cannot go through Mix: at weight 0 it computes
    // (d.c * 255) >> 8 and would turn 255 into 254.
    const __m128i keep = _mm_cmplt_epi32(p, Splat(256));
    const int keepBits = Bits(keep);
    // Four untouched pixels are skipped before d is even loaded.
    if (keepBits == 0xFFFF) continue;
    __m128i copy = _mm_setzero_si128();
    int copyBits = 0;
    if constexpr (kMayCopy) {
      // 65025 is reached only with both factors at 255. Those pixels are copied because Mix at
      // weight 255 would turn a source channel of 255 into 254.
      copy = _mm_cmpeq_epi32(p, Splat(255 * 255));
      copyBits = Bits(copy);
      if (copyBits == 0xFFFF) {
        Store(d + i, sv);
        continue;
      }
    }
    const __m128i dv = Load(d + i);
    // Scales the product back to a weight, rounding up: s.A = 100 and g = 128 give (12800 + 255)
    // >> 8 = 50. With g = 255 the result is s.A itself.
    const __m128i a = _mm_srli_epi32(_mm_add_epi32(p, Splat(255)), 8);
    __m128i r = Mix(Even(sv), Odd(sv), dv, a);
    if (kMayCopy && copyBits) r = Select(copy, sv, r);
    // Mix has worked on all four pixels, so those to be kept get their old value back before the
    // store.
    if (keepBits) r = Select(keep, dv, r);
    Store(d + i, r);
  }
  // The zero to three pixels that do not fill a register.
  blitref::BlendOverRow(d + i, s + i, n - i, g);
}

namespace {

// g is the same for the whole row, so the choice is made once here and not inside the loop.
void BlendOverSse2(uint32_t* d, const uint32_t* s, size_t n, uint32_t g) {
  if (g == 255)
    BlendOverImpl<true>(d, s, n, g);
  else
    BlendOverImpl<false>(d, s, n, g);
}

}  // namespace

// The steps of BlendOverImpl, except that d's alpha is not kept but rises towards 255 with the
// source's weight, so a layer gathers coverage as things are drawn on it.
template <bool kMayCopy>
void BlendLayerImpl(uint32_t* d, const uint32_t* s, size_t n, uint32_t g) {
  const __m128i g32 = Splat(g);
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i sv = Load(s + i);
    const __m128i p = Mul32(_mm_srli_epi32(sv, 24), g32);
    const __m128i keep = _mm_cmplt_epi32(p, Splat(256));
    const int keepBits = Bits(keep);
    if (keepBits == 0xFFFF) continue;
    __m128i copy = _mm_setzero_si128();
    int copyBits = 0;
    if constexpr (kMayCopy) {
      copy = _mm_cmpeq_epi32(p, Splat(255 * 255));
      copyBits = Bits(copy);
      if (copyBits == 0xFFFF) {
        Store(d + i, sv);
        continue;
      }
    }
    const __m128i dv = Load(d + i);
    const __m128i a = _mm_srli_epi32(_mm_add_epi32(p, Splat(255)), 8);
    const __m128i wE = Pair(a);
    // The colour weights are those of Mix; the alpha lane alone differs.
    const __m128i iE = _mm_sub_epi16(Splat(0x00FF00FFu), wE);
    // Alpha: d.A + (((255 - d.A) * a) >> 8) = (255 * a + d.A * (256 - a)) >> 8,
    // so the alpha lane mixes 255 with d.A at weights a and 256 - a.
    const __m128i iO = _mm_sub_epi16(Splat(0x010000FFu), wE);
    // The source's alpha is replaced by 255, the value the mix moves towards. With d.A = 100 and a
    // = 128 the new alpha is (32640 + 12800) >> 8 = 177.
    const __m128i sO = _mm_or_si128(Odd(sv), Splat(0x00FF0000u));
    __m128i eS = _mm_add_epi16(_mm_mullo_epi16(Even(sv), wE), _mm_mullo_epi16(Even(dv), iE));
    // The largest alpha sum is 255 * 256 = 65280, so it still fits the unsigned 16-bit lane.
    __m128i oS = _mm_add_epi16(_mm_mullo_epi16(sO, wE), _mm_mullo_epi16(Odd(dv), iO));
    __m128i r = Join(eS, oS);
    if (kMayCopy && copyBits) r = Select(copy, sv, r);
    if (keepBits) r = Select(keep, dv, r);
    Store(d + i, r);
  }
  blitref::BlendLayerRow(d + i, s + i, n - i, g);
}

// Not part of the variant table: an SSE2 build uses this four-pixel version on every processor.
void BlendLayerRow(uint32_t* d, const uint32_t* s, size_t n, uint32_t g) {
  if (g == 255)
    BlendLayerImpl<true>(d, s, n, g);
  else
    BlendLayerImpl<false>(d, s, n, g);
}

namespace {

// The weight is s.A itself, with no factor g. This is not quite BlendOver at g = 255: there an
// alpha of 1 gives the product 255 and leaves d alone, while here it is blended.
void BlendAlphaSse2(uint32_t* d, const uint32_t* s, size_t n) {
  // Eight pixels a step: one test each for "all clear" and "all opaque".
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i s0 = Load(s + i), s1 = Load(s + i + 4);
    const __m128i a0 = _mm_srli_epi32(s0, 24), a1 = _mm_srli_epi32(s1, 24);
    const __m128i keep0 = _mm_cmpeq_epi32(a0, _mm_setzero_si128()), keep1 = _mm_cmpeq_epi32(a1, _mm_setzero_si128());
    const __m128i copy0 = _mm_cmpeq_epi32(a0, Splat(255)), copy1 = _mm_cmpeq_epi32(a1, Splat(255));
    // The signed pack narrows two masks of four pixels into one of eight lanes; all-ones and zero
    // lanes survive it, so a single movemask answers for all eight.
    const int keepBits = Bits(_mm_packs_epi32(keep0, keep1)), copyBits = Bits(_mm_packs_epi32(copy0, copy1));
    if (keepBits == 0xFFFF) continue;
    if (copyBits == 0xFFFF) {
      Store(d + i, s0);
      Store(d + i + 4, s1);
      continue;
    }
    const __m128i d0 = Load(d + i), d1 = Load(d + i + 4);
    __m128i r0 = Mix(Even(s0), Odd(s0), d0, a0);
    __m128i r1 = Mix(Even(s1), Odd(s1), d1, a1);
    // When neither kind occurs, all eight alphas lie in 1..254 and the mixed values stand as they
    // are.
    if (keepBits | copyBits) {
      // A pixel cannot be both clear and opaque, so the nesting order of the two selects does not
      // matter.
      r0 = Select(keep0, d0, Select(copy0, s0, r0));
      r1 = Select(keep1, d1, Select(copy1, s1, r1));
    }
    Store(d + i, r0);
    Store(d + i + 4, r1);
  }
  // Up to seven pixels remain here, as the loop steps by eight.
  blitref::BlendAlphaRow(d + i, s + i, n - i);
}

}  // namespace

// Fades the source towards the colour k and ignores what d held: each channel becomes (s.c * g +
// k.c * (255 - g)) >> 8, with g in 0..255. For s.c = 200, k.c = 0 and g = 128 that is 100.
void CopyFadedRow(uint32_t* d, const uint32_t* s, size_t n, uint32_t g, uint32_t k) {
  const __m128i gPair = Splat(g | (g << 16));
  // k.c * (255 - g) is the same for every pixel.
  const __m128i inv = Splat((255 - g) | ((255 - g) << 16));
  // Worked out once before the loop, which leaves one multiply and one add per half for each group
  // of pixels.
  const __m128i kE = _mm_mullo_epi16(Even(Splat(k)), inv);
  const __m128i kO = _mm_mullo_epi16(Odd(Splat(k)), inv);
  const __m128i opaque = Splat(0xFF000000u);
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i sv = Load(s + i);
    __m128i eS = _mm_add_epi16(_mm_mullo_epi16(Even(sv), gPair), kE);
    __m128i oS = _mm_add_epi16(_mm_mullo_epi16(Odd(sv), gPair), kO);
    // Whatever came out in the alpha lane is overwritten by the OR, so the result is opaque
    // whatever alpha s or k had.
    Store(d + i, _mm_or_si128(Join(eS, oS), opaque));
  }
  blitref::CopyFadedRow(d + i, s + i, n - i, g, k);
}

namespace {

// One silhouette pixel step on four pixels, clear source pixels keeping d.
inline __m128i BlackStep(__m128i dv, __m128i sv, __m128i g32) {
  // Only the source's alpha matters here; its colours are never used.
  const __m128i sa = _mm_srli_epi32(sv, 24);
  // The share of d that remains: with s.A = 128 and g = 255 it is 255 - 127 = 128, which takes a
  // channel of 200 to 100. At full strength it is 1, and (255 * 1) >> 8 is 0.
  const __m128i m = _mm_sub_epi32(Splat(255), _mm_srli_epi32(Mul32(sa, g32), 8));
  const __m128i eS = _mm_mullo_epi16(Even(dv), Pair(m));
  const __m128i oS = _mm_mullo_epi16(Odd(dv), _mm_or_si128(m, Splat(0x01000000u)));  // alpha * 256
  // A clear source pixel would still multiply by 255 and take 200 down to 199, so it is replaced
  // by the old pixel.
  return Select(_mm_cmpeq_epi32(sa, _mm_setzero_si128()), dv, Join(eS, oS));
}
// Full weight (only e = 255 reaches it) gives k itself.
inline __m128i ColourStep(__m128i dv, __m128i sv, __m128i e32, __m128i kv) {
  // The weighting of BlendOverImpl, with k in the place of the source colour and e in the place of
  // g.
  const __m128i p = Mul32(_mm_srli_epi32(sv, 24), e32);
  const __m128i a = _mm_srli_epi32(_mm_add_epi32(p, Splat(255)), 8);
  // At full weight the whole of k is taken, its alpha byte included; the mixed pixels keep d's
  // alpha.
  const __m128i r = Select(_mm_cmpeq_epi32(p, Splat(255 * 255)), kv, Mix(Even(kv), Odd(kv), dv, a));
  return Select(_mm_cmplt_epi32(p, Splat(256)), dv, r);
}
// A null row reads as clear pixels, which BlackStep and ColourStep pass over without changing d.
inline __m128i LoadOrClear(const uint32_t* p, size_t i) { return p ? Load(p + i) : _mm_setzero_si128(); }
// Looks at the alpha bytes alone; colour left in a clear pixel does not count.
inline bool AllClear(__m128i v) { return Bits(_mm_cmpeq_epi32(_mm_srli_epi32(v, 24), _mm_setzero_si128())) == 0xFFFF; }
// Keeps a missing row null for the call that finishes the row, where an offset would make it look
// present.
inline const uint32_t* Advance(const uint32_t* p, size_t i) { return p ? p + i : nullptr; }

void SilhouetteBlackSse2(uint32_t* d, const uint32_t* s, size_t n, uint32_t g) {
  const __m128i g32 = Splat(g);
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i sv = Load(s + i);
    // Besides saving the work, this leaves the destination unwritten where nothing is drawn.
    if (AllClear(sv)) continue;
    Store(d + i, BlackStep(Load(d + i), sv, g32));
  }
  blitref::SilhouetteBlackRow(d + i, s + i, n - i, g);
}

// Lays the colour k over d wherever s has alpha; s gives the shape and none of its colours. The
// steps match ColourStep, with early exits added for groups that are all kept or all full.
template <bool kMayCopy>
void SilhouetteColourImpl(uint32_t* d, const uint32_t* s, size_t n, uint32_t e, uint32_t k) {
  const __m128i e32 = Splat(e);
  const __m128i kv = Splat(k);
  // k is split once here, as it does not change along the row.
  const __m128i kE = Even(kv), kO = Odd(kv);
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i sv = Load(s + i);
    const __m128i p = Mul32(_mm_srli_epi32(sv, 24), e32);
    const __m128i keep = _mm_cmplt_epi32(p, Splat(256));
    const int keepBits = Bits(keep);
    if (keepBits == 0xFFFF) continue;
    __m128i copy = _mm_setzero_si128();
    int copyBits = 0;
    if constexpr (kMayCopy) {
      copy = _mm_cmpeq_epi32(p, Splat(255 * 255));
      copyBits = Bits(copy);
      if (copyBits == 0xFFFF) {
        // Full weight stores k as it stands, alpha byte included.
        Store(d + i, kv);
        continue;
      }
    }
    const __m128i dv = Load(d + i);
    const __m128i a = _mm_srli_epi32(_mm_add_epi32(p, Splat(255)), 8);
    __m128i r = Mix(kE, kO, dv, a);
    if (kMayCopy && copyBits) r = Select(copy, kv, r);
    if (keepBits) r = Select(keep, dv, r);
    Store(d + i, r);
  }
  blitref::SilhouetteColourRow(d + i, s + i, n - i, e, k);
}

// The product can reach 65025 only when e is 255, so the copy test is compiled out for the rest.
void SilhouetteColourSse2(uint32_t* d, const uint32_t* s, size_t n, uint32_t e, uint32_t k) {
  if (e == 255)
    SilhouetteColourImpl<true>(d, s, n, e, k);
  else
    SilhouetteColourImpl<false>(d, s, n, e, k);
}

// An outline touches few pixels of a text layer, so four pixels whose four
// neighbours are all clear are passed over after one test.
void SilhouetteEdgeBlackSse2(uint32_t* d, const uint32_t* mid, const uint32_t* down, const uint32_t* up, size_t n,
                             uint32_t g) {
  const __m128i g32 = Splat(g);
  size_t i = 0;
  // Without a middle row there are no left and right neighbours, so two steps replace four.
  if (mid) {
    for (; i + 4 <= n; i += 4) {
      // The left and right neighbours are the middle row shifted by one pixel, so mid[-1] through
      // mid[n] must be readable.
      const __m128i l = Load(mid + i - 1), r = Load(mid + i + 1), b = LoadOrClear(down, i), t = LoadOrClear(up, i);
      if (AllClear(_mm_or_si128(_mm_or_si128(l, r), _mm_or_si128(b, t)))) continue;
      // Left, right, below and above are applied in turn, each to the result of the one before:
      // two neighbours that each halve a channel take 200 to 100 and then to 50. As each step
      // rounds down, changing the order can change the result.
      Store(d + i, BlackStep(BlackStep(BlackStep(BlackStep(Load(d + i), l, g32), r, g32), b, g32), t, g32));
    }
  } else {
    for (; i + 4 <= n; i += 4) {
      const __m128i b = LoadOrClear(down, i), t = LoadOrClear(up, i);
      if (AllClear(_mm_or_si128(b, t))) continue;
      Store(d + i, BlackStep(BlackStep(Load(d + i), b, g32), t, g32));
    }
  }
  // The pointers move on by i together, so the one-pixel code still finds mid[-1] and mid[n]
  // around its part of the row.
  blitref::SilhouetteEdgeBlackRow(d + i, Advance(mid, i), Advance(down, i), Advance(up, i), n - i, g);
}

// Draws an outline in the colour k: d is blended towards k once for each of its four neighbours
// that has enough alpha.
void SilhouetteEdgeColourSse2(uint32_t* d, const uint32_t* mid, const uint32_t* down, const uint32_t* up, size_t n,
                              uint32_t e, uint32_t k) {
  const __m128i e32 = Splat(e), kv = Splat(k);
  size_t i = 0;
  if (mid) {
    for (; i + 4 <= n; i += 4) {
      const __m128i l = Load(mid + i - 1), r = Load(mid + i + 1), b = LoadOrClear(down, i), t = LoadOrClear(up, i);
      // The OR of the four rows has alpha 0 only where each of them has, so one test covers
      // sixteen neighbour pixels.
      if (AllClear(_mm_or_si128(_mm_or_si128(l, r), _mm_or_si128(b, t)))) continue;
      // The steps are chained, so a neighbour at full weight sets the pixel to k, and those after
      // it blend k into that.
      Store(d + i,
            ColourStep(ColourStep(ColourStep(ColourStep(Load(d + i), l, e32, kv), r, e32, kv), b, e32, kv), t, e32, kv));
    }
  } else {
    for (; i + 4 <= n; i += 4) {
      const __m128i b = LoadOrClear(down, i), t = LoadOrClear(up, i);
      if (AllClear(_mm_or_si128(b, t))) continue;
      Store(d + i, ColourStep(ColourStep(Load(d + i), b, e32, kv), t, e32, kv));
    }
  }
  blitref::SilhouetteEdgeColourRow(d + i, Advance(mid, i), Advance(down, i), Advance(up, i), n - i, e, k);
}

}  // namespace

// Scales d's colours by a mask of one byte per pixel and keeps its alpha, except that a mask of 0
// clears the pixel altogether. A channel of 200 under a mask of 128 becomes 100.
void ApplyMaskRow(uint32_t* d, const uint8_t* m, size_t n) {
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i w = Weights(m + i);
    // 255 means unchanged. The multiply would give (255 * 255) >> 8 = 254, so these pixels are
    // kept by selection.
    const __m128i keep = _mm_cmpeq_epi32(w, Splat(255));
    const int keepBits = Bits(keep);
    if (keepBits == 0xFFFF) continue;
    const __m128i clear = _mm_cmpeq_epi32(w, _mm_setzero_si128());
    const __m128i dv = Load(d + i);
    __m128i eS = _mm_mullo_epi16(Even(dv), Pair(w));
    __m128i oS = _mm_mullo_epi16(Odd(dv), _mm_or_si128(w, Splat(0x01000000u)));  // alpha * 256
    // Without this a masked-out pixel would be black but still carry its old alpha, which the odd
    // weight of 256 preserves.
    __m128i r = _mm_andnot_si128(clear, Join(eS, oS));
    Store(d + i, Select(keep, dv, r));
  }
  blitref::ApplyMaskRow(d + i, m + i, n - i);
}

namespace {

// A channel value c in the high byte of a 16-bit lane times a weight w in
// the low byte: the high half of the product is exactly (c * w) >> 8, so
// each of the two separately shifted products of a mask blend is one
// multiply.
void BlendByMaskSse2(uint32_t* d, const uint32_t* from, const uint32_t* to, const uint8_t* m, size_t n) {
  // Picks out green and alpha in the high byte of their lanes, where mulhi needs them; blue and
  // red are shifted up there instead.
  const __m128i high = Splat(0xFF00FF00u);
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i w = Weights(m + i);
    const __m128i useFrom = _mm_cmpeq_epi32(w, Splat(255));
    const __m128i useTo = _mm_cmpeq_epi32(w, _mm_setzero_si128());
    const int fromBits = Bits(useFrom), toBits = Bits(useTo);
    // Read before the tests because the first shortcut stores it; the other two rows are loaded
    // only when needed.
    const __m128i fv = Load(from + i);
    if (fromBits == 0xFFFF) {
      // A pure pixel brings its own alpha along, whereas a blended one keeps the alpha d had.
      Store(d + i, fv);
      continue;
    }
    const __m128i tv = Load(to + i);
    if (toBits == 0xFFFF) {
      Store(d + i, tv);
      continue;
    }
    const __m128i dv = Load(d + i);
    // (from * m >> 8) + (to * (255 - m) >> 8); the odd weights are 0 in the
    // alpha lane, which takes d.A afterwards.
    const __m128i wE = Pair(w), iE = _mm_sub_epi16(Splat(0x00FF00FFu), wE);
    // w fills only the low half of each lane, so subtracting it leaves the alpha weight at 0.
    const __m128i iO = _mm_sub_epi16(Splat(0x000000FFu), w);
    // Both products are rounded down before they are added: with both channels at 255 and m = 128
    // the result is 127 + 126 = 253, where one shift of the joint sum would give 254.
    const __m128i e = _mm_add_epi16(_mm_mulhi_epu16(_mm_slli_epi16(fv, 8), wE),
                                    _mm_mulhi_epu16(_mm_slli_epi16(tv, 8), iE));
    const __m128i o = _mm_add_epi16(_mm_mulhi_epu16(_mm_and_si128(fv, high), w),
                                    _mm_mulhi_epu16(_mm_and_si128(tv, high), iO));
    // The odd results sit in the low bytes and move up by 8; their alpha byte is 0, so d's alpha
    // can simply be ORed in.
    __m128i r = _mm_or_si128(_mm_or_si128(e, _mm_slli_epi16(o, 8)), _mm_and_si128(dv, Splat(0xFF000000u)));
    // Brings the pure pixels of a mixed group back to exact copies of from or to.
    if (fromBits | toBits) r = Select(useFrom, fv, Select(useTo, tv, r));
    Store(d + i, r);
  }
  blitref::BlendByMaskRow(d + i, from + i, to + i, m + i, n - i);
}

}  // namespace

#if defined(__x86_64__) || defined(__i386__)
// Left undefined on other processors, where the #if tests read it as 0.
#define VELMORA_BLIT_AVX2 1
#endif

#if VELMORA_BLIT_AVX2
// Eight pixels a register, the same lane layout and arithmetic as the SSE2
// kernels; only these functions use AVX2 and they run only once the
// processor has been seen to have it.
namespace {

// Lets single functions use AVX2 while the rest of the file is built without it. Helpers called
// from them carry it too, as AVX2 intrinsics need it in the function that uses them.
#define VELMORA_AVX2 __attribute__((target("avx2")))

VELMORA_AVX2 inline __m256i Load8(const uint32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
VELMORA_AVX2 inline void Store8(uint32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
VELMORA_AVX2 inline __m256i Splat8(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }

VELMORA_AVX2 void BlendAlphaAvx2(uint32_t* d, const uint32_t* s, size_t n) {
  // Byte shuffles that put each pixel's alpha under its blue and red (the
  // even weights) and under its green alone (the odd weights; the alpha
  // lane gets 0 from the source and 256 from the destination).
  const __m256i toEven = _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1,
                                          3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1);
  // The byte shuffle works inside each 128-bit half, so the same sixteen indices appear twice; an
  // index of -1 writes a zero byte.
  const __m256i toOdd = _mm256_setr_epi8(3, -1, -1, -1, 7, -1, -1, -1, 11, -1, -1, -1, 15, -1, -1, -1,
                                         3, -1, -1, -1, 7, -1, -1, -1, 11, -1, -1, -1, 15, -1, -1, -1);
  const __m256i lowBytes = Splat8(0x00FF00FFu), highBytes = Splat8(0xFF00FF00u);
  const __m256i evenFull = Splat8(0x00FF00FFu), oddFull = Splat8(0x010000FFu);
  const __m256i zero = _mm256_setzero_si256(), opaque = Splat8(255);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i sv = Load8(s + i);
    // This leaves the alpha alone in each 32-bit lane, so it serves both the two compares and the
    // green weight.
    const __m256i a = _mm256_shuffle_epi8(sv, toOdd);
    const __m256i keep = _mm256_cmpeq_epi32(a, zero), copy = _mm256_cmpeq_epi32(a, opaque);
    const int keepBits = _mm256_movemask_epi8(keep), copyBits = _mm256_movemask_epi8(copy);
    // The 32 mask bits fill the whole int, so "all eight" reads as -1 here and not as 0xFFFF.
    if (keepBits == -1) continue;
    if (copyBits == -1) {
      Store8(d + i, sv);
      continue;
    }
    const __m256i dv = Load8(d + i);
    const __m256i wE = _mm256_shuffle_epi8(sv, toEven);
    const __m256i iE = _mm256_sub_epi16(evenFull, wE), iO = _mm256_sub_epi16(oddFull, a);
    const __m256i eS = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(sv, lowBytes), wE),
                                        _mm256_mullo_epi16(_mm256_and_si256(dv, lowBytes), iE));
    const __m256i oS = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(sv, 8), a),
                                        _mm256_mullo_epi16(_mm256_srli_epi16(dv, 8), iO));
    __m256i r = _mm256_or_si256(_mm256_srli_epi16(eS, 8), _mm256_and_si256(oS, highBytes));
    // blendv takes its second argument where the mask is set: the inner call puts in copied
    // pixels, the outer one kept pixels.
    if (keepBits | copyBits) r = _mm256_blendv_epi8(_mm256_blendv_epi8(r, sv, copy), dv, keep);
    Store8(d + i, r);
  }
  // At most seven pixels are left, fewer than a step of the SSE2 loop, so they pass straight
  // through to the one-pixel code.
  BlendAlphaSse2(d + i, s + i, n - i);
}

// The arithmetic of BlendByMaskSse2 on twice the pixels, with the same two separate shifts so that
// both give equal results.
VELMORA_AVX2 void BlendByMaskAvx2(uint32_t* d, const uint32_t* from, const uint32_t* to, const uint8_t* m,
                                  size_t n) {
  const __m256i high = Splat8(0xFF00FF00u), alpha = Splat8(0xFF000000u);
  const __m256i evenFull = Splat8(0x00FF00FFu), oddFull = Splat8(0x000000FFu);
  const __m256i zero = _mm256_setzero_si256(), full = Splat8(255);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    // Reads exactly eight mask bytes and widens each to a 32-bit lane, as Weights does for four.
    const __m256i w = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(m + i)));
    const __m256i useFrom = _mm256_cmpeq_epi32(w, full), useTo = _mm256_cmpeq_epi32(w, zero);
    const int fromBits = _mm256_movemask_epi8(useFrom), toBits = _mm256_movemask_epi8(useTo);
    const __m256i fv = Load8(from + i);
    if (fromBits == -1) {
      Store8(d + i, fv);
      continue;
    }
    const __m256i tv = Load8(to + i);
    if (toBits == -1) {
      Store8(d + i, tv);
      continue;
    }
    const __m256i dv = Load8(d + i);
    const __m256i wE = _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
    const __m256i iE = _mm256_sub_epi16(evenFull, wE), iO = _mm256_sub_epi16(oddFull, w);
    const __m256i e = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_slli_epi16(fv, 8), wE),
                                       _mm256_mulhi_epu16(_mm256_slli_epi16(tv, 8), iE));
    const __m256i o = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_and_si256(fv, high), w),
                                       _mm256_mulhi_epu16(_mm256_and_si256(tv, high), iO));
    __m256i r = _mm256_or_si256(_mm256_or_si256(e, _mm256_slli_epi16(o, 8)), _mm256_and_si256(dv, alpha));
    if (fromBits | toBits) r = _mm256_blendv_epi8(_mm256_blendv_epi8(r, tv, useTo), fv, useFrom);
    Store8(d + i, r);
  }
  // The SSE2 kernel can take four more of the up to seven pixels before the one-pixel code ends
  // the row.
  BlendByMaskSse2(d + i, from + i, to + i, m + i, n - i);
}

// Turns blendv's argument order round to match Select: a where the mask is set.
VELMORA_AVX2 inline __m256i Select8(__m256i mask, __m256i a, __m256i b) { return _mm256_blendv_epi8(b, a, mask); }
VELMORA_AVX2 inline __m256i LoadOrClear8(const uint32_t* p, size_t i) {
  return p ? Load8(p + i) : _mm256_setzero_si256();
}
// testz is true when no bit of the alpha mask is set in v, that is, when all eight alphas are 0.
VELMORA_AVX2 inline bool AllClear8(__m256i v) { return _mm256_testz_si256(v, Splat8(0xFF000000u)); }

// The SSE2 steps eight pixels at a time.
VELMORA_AVX2 inline __m256i BlackStep8(__m256i dv, __m256i sv, __m256i g32) {
  const __m256i sa = _mm256_srli_epi32(sv, 24);
  // The 16-bit multiply is enough, as both factors are at most 255 and the upper half of each lane
  // stays 0.
  const __m256i m = _mm256_sub_epi32(Splat8(255), _mm256_srli_epi32(_mm256_mullo_epi16(sa, g32), 8));
  const __m256i eS = _mm256_mullo_epi16(_mm256_and_si256(dv, Splat8(0x00FF00FFu)),
                                        _mm256_or_si256(m, _mm256_slli_epi32(m, 16)));
  // The alpha lane is multiplied by 256 and so keeps d's alpha.
  const __m256i oS = _mm256_mullo_epi16(_mm256_srli_epi16(dv, 8), _mm256_or_si256(m, Splat8(0x01000000u)));
  const __m256i r = _mm256_or_si256(_mm256_srli_epi16(eS, 8), _mm256_and_si256(oS, Splat8(0xFF00FF00u)));
  return Select8(_mm256_cmpeq_epi32(sa, _mm256_setzero_si256()), dv, r);
}
VELMORA_AVX2 inline __m256i ColourStep8(__m256i dv, __m256i sv, __m256i e32, __m256i kv) {
  const __m256i p = _mm256_mullo_epi16(_mm256_srli_epi32(sv, 24), e32);
  const __m256i a = _mm256_srli_epi32(_mm256_add_epi32(p, Splat8(255)), 8);
  const __m256i wE = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
  const __m256i iE = _mm256_sub_epi16(Splat8(0x00FF00FFu), wE);
  const __m256i iO = _mm256_sub_epi16(Splat8(0x010000FFu), a);  // 255 - a, and 256 for alpha
  const __m256i lowBytes = Splat8(0x00FF00FFu);
  const __m256i eS = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(kv, lowBytes), wE),
                                      _mm256_mullo_epi16(_mm256_and_si256(dv, lowBytes), iE));
  const __m256i oS = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(kv, 8), a),
                                      _mm256_mullo_epi16(_mm256_srli_epi16(dv, 8), iO));
  __m256i r = _mm256_or_si256(_mm256_srli_epi16(eS, 8), _mm256_and_si256(oS, Splat8(0xFF00FF00u)));
  // Full and kept pixels exclude each other (65025 against less than 256), so the two selects can
  // follow in either order.
  r = Select8(_mm256_cmpeq_epi32(p, Splat8(255 * 255)), kv, r);
  // Written as 256 > p because AVX2 offers only the greater-than compare; it is the p < 256 test
  // of the SSE2 step.
  return Select8(_mm256_cmpgt_epi32(Splat8(256), p), dv, r);
}

// BlendOverImpl at eight pixels a step. The thresholds of 256 and 255 * 255 and the rounding of
// the weight must stay equal to the SSE2 ones, since that kernel finishes the same row.
template <bool kMayCopy>
VELMORA_AVX2 void BlendOverAvx2Impl(uint32_t* d, const uint32_t* s, size_t n, uint32_t g) {
  const __m256i g32 = Splat8(g), lowBytes = Splat8(0x00FF00FFu), highBytes = Splat8(0xFF00FF00u);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i sv = Load8(s + i);
    const __m256i p = _mm256_mullo_epi16(_mm256_srli_epi32(sv, 24), g32);
    const __m256i keep = _mm256_cmpgt_epi32(Splat8(256), p);
    const int keepBits = _mm256_movemask_epi8(keep);
    if (keepBits == -1) continue;
    __m256i copy = _mm256_setzero_si256();
    int copyBits = 0;
    if constexpr (kMayCopy) {
      copy = _mm256_cmpeq_epi32(p, Splat8(255 * 255));
      copyBits = _mm256_movemask_epi8(copy);
      if (copyBits == -1) {
        Store8(d + i, sv);
        continue;
      }
    }
    const __m256i dv = Load8(d + i);
    const __m256i a = _mm256_srli_epi32(_mm256_add_epi32(p, Splat8(255)), 8);
    const __m256i wE = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
    // The byte mask doubles as a 255 in each 16-bit lane, so this is 255 - a for blue and red.
    const __m256i iE = _mm256_sub_epi16(lowBytes, wE);
    const __m256i iO = _mm256_sub_epi16(Splat8(0x010000FFu), a);  // 255 - a, and 256 for alpha
    const __m256i eS = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(sv, lowBytes), wE),
                                        _mm256_mullo_epi16(_mm256_and_si256(dv, lowBytes), iE));
    const __m256i oS = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(sv, 8), a),
                                        _mm256_mullo_epi16(_mm256_srli_epi16(dv, 8), iO));
    __m256i r = _mm256_or_si256(_mm256_srli_epi16(eS, 8), _mm256_and_si256(oS, highBytes));
    if (kMayCopy && copyBits) r = Select8(copy, sv, r);
    if (keepBits) r = Select8(keep, dv, r);
    Store8(d + i, r);
  }
  // The SSE2 entry chooses its own copy or no-copy form from g again.
  BlendOverSse2(d + i, s + i, n - i, g);
}

VELMORA_AVX2 void BlendOverAvx2(uint32_t* d, const uint32_t* s, size_t n, uint32_t g) {
  if (g == 255)
    BlendOverAvx2Impl<true>(d, s, n, g);
  else
    BlendOverAvx2Impl<false>(d, s, n, g);
}

VELMORA_AVX2 void SilhouetteBlackAvx2(uint32_t* d, const uint32_t* s, size_t n, uint32_t g) {
  const __m256i g32 = Splat8(g);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i sv = Load8(s + i);
    if (AllClear8(sv)) continue;
    Store8(d + i, BlackStep8(Load8(d + i), sv, g32));
  }
  SilhouetteBlackSse2(d + i, s + i, n - i, g);
}

// Has no separate form for e = 255: ColourStep8 settles full and kept pixels by selection, and
// only groups without any alpha are skipped.
VELMORA_AVX2 void SilhouetteColourAvx2(uint32_t* d, const uint32_t* s, size_t n, uint32_t e, uint32_t k) {
  const __m256i e32 = Splat8(e), kv = Splat8(k);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i sv = Load8(s + i);
    if (AllClear8(sv)) continue;
    Store8(d + i, ColourStep8(Load8(d + i), sv, e32, kv));
  }
  SilhouetteColourSse2(d + i, s + i, n - i, e, k);
}

VELMORA_AVX2 void SilhouetteEdgeBlackAvx2(uint32_t* d, const uint32_t* mid, const uint32_t* down, const uint32_t* up,
                                          size_t n, uint32_t g) {
  const __m256i g32 = Splat8(g);
  size_t i = 0;
  if (mid) {
    for (; i + 8 <= n; i += 8) {
      // Reaches from mid[i - 1] to mid[i + 8], so the margin needed is the same single pixel on
      // each side as in the SSE2 kernel.
      const __m256i l = Load8(mid + i - 1), r = Load8(mid + i + 1), b = LoadOrClear8(down, i), t = LoadOrClear8(up, i);
      if (AllClear8(_mm256_or_si256(_mm256_or_si256(l, r), _mm256_or_si256(b, t)))) continue;
      Store8(d + i, BlackStep8(BlackStep8(BlackStep8(BlackStep8(Load8(d + i), l, g32), r, g32), b, g32), t, g32));
    }
  } else {
    for (; i + 8 <= n; i += 8) {
      const __m256i b = LoadOrClear8(down, i), t = LoadOrClear8(up, i);
      if (AllClear8(_mm256_or_si256(b, t))) continue;
      Store8(d + i, BlackStep8(BlackStep8(Load8(d + i), b, g32), t, g32));
    }
  }
  // Advance keeps null rows null, so the SSE2 kernel takes the same branch for a missing middle
  // row.
  SilhouetteEdgeBlackSse2(d + i, Advance(mid, i), Advance(down, i), Advance(up, i), n - i, g);
}

VELMORA_AVX2 void SilhouetteEdgeColourAvx2(uint32_t* d, const uint32_t* mid, const uint32_t* down,
                                           const uint32_t* up, size_t n, uint32_t e, uint32_t k) {
  const __m256i e32 = Splat8(e), kv = Splat8(k);
  size_t i = 0;
  if (mid) {
    for (; i + 8 <= n; i += 8) {
      const __m256i l = Load8(mid + i - 1), r = Load8(mid + i + 1), b = LoadOrClear8(down, i), t = LoadOrClear8(up, i);
      if (AllClear8(_mm256_or_si256(_mm256_or_si256(l, r), _mm256_or_si256(b, t)))) continue;
      // The neighbour order is that of the SSE2 kernel; as each step rounds, another order could
      // make the two variants differ.
      Store8(d + i, ColourStep8(ColourStep8(ColourStep8(ColourStep8(Load8(d + i), l, e32, kv), r, e32, kv), b, e32, kv),
                                t, e32, kv));
    }
  } else {
    for (; i + 8 <= n; i += 8) {
      const __m256i b = LoadOrClear8(down, i), t = LoadOrClear8(up, i);
      if (AllClear8(_mm256_or_si256(b, t))) continue;
      Store8(d + i, ColourStep8(ColourStep8(Load8(d + i), b, e32, kv), t, e32, kv));
    }
  }
  SilhouetteEdgeColourSse2(d + i, Advance(mid, i), Advance(down, i), Advance(up, i), n - i, e, k);
}

#undef VELMORA_AVX2

}  // namespace
#endif  // VELMORA_BLIT_AVX2

namespace {

// The order matters: AvailableVariants hands out the first entries by count and InUse takes the
// last of them, so a variant with higher demands belongs further down. Entries are filled by
// position and must follow the field order of KernelVariant.
const KernelVariant kVariants[] = {
    {"sse2", BlendOverSse2, BlendAlphaSse2, BlendByMaskSse2, SilhouetteBlackSse2, SilhouetteColourSse2, SilhouetteEdgeBlackSse2,
     SilhouetteEdgeColourSse2},
#if VELMORA_BLIT_AVX2
    {"avx2", BlendOverAvx2, BlendAlphaAvx2, BlendByMaskAvx2, SilhouetteBlackAvx2, SilhouetteColourAvx2, SilhouetteEdgeBlackAvx2,
     SilhouetteEdgeColourAvx2},
#endif
};

}  // namespace

std::span<const KernelVariant> AvailableVariants() {
  // The processor is asked once, at the first call, and the answer is kept for the rest of the
  // run.
  static const size_t count = [] {
#if VELMORA_BLIT_AVX2
    // Has to come before __builtin_cpu_supports, which reads the data gathered here.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return size_t{2};
#endif
    return size_t{1};
  }();
  // The span ends before the AVX2 entry when the processor lacks it, so a caller going through the
  // span cannot reach that code.
  return {kVariants, count};
}

#else  // no SSE2: the one-pixel kernels

void FillRow(uint32_t* d, size_t n, uint32_t v) { blitref::FillRow(d, n, v); }
void BlendLayerRow(uint32_t* d, const uint32_t* s, size_t n, uint32_t g) { blitref::BlendLayerRow(d, s, n, g); }
void CopyFadedRow(uint32_t* d, const uint32_t* s, size_t n, uint32_t g, uint32_t k) {
  blitref::CopyFadedRow(d, s, n, g, k);
}
void ApplyMaskRow(uint32_t* d, const uint8_t* m, size_t n) { blitref::ApplyMaskRow(d, m, n); }

// A table of one, so InUse and the forwarding functions work the same with and without SSE2.
const KernelVariant kPortable[] = {{"portable", blitref::BlendOverRow, blitref::BlendAlphaRow, blitref::BlendByMaskRow,
                                    blitref::SilhouetteBlackRow, blitref::SilhouetteColourRow,
                                    blitref::SilhouetteEdgeBlackRow, blitref::SilhouetteEdgeColourRow}};
std::span<const KernelVariant> AvailableVariants() { return kPortable; }

#endif

namespace {
const KernelVariant& InUse() {
  // Binds to an entry of a static table, so the reference stays valid; it is chosen at the first
  // call and does not change afterwards.
  static const KernelVariant& chosen = AvailableVariants().back();
  return chosen;
}
}  // namespace

// This and the forwarding functions below go through one indirect call per row, not per pixel, so
// the choice of variant costs little.
void BlendOverRow(uint32_t* d, const uint32_t* s, size_t n, uint32_t g) { InUse().blendOverRow(d, s, n, g); }
void BlendAlphaRow(uint32_t* d, const uint32_t* s, size_t n) { InUse().blendAlphaRow(d, s, n); }
void BlendByMaskRow(uint32_t* d, const uint32_t* from, const uint32_t* to, const uint8_t* m, size_t n) {
  InUse().blendByMaskRow(d, from, to, m, n);
}
void SilhouetteBlackRow(uint32_t* d, const uint32_t* s, size_t n, uint32_t g) { InUse().silhouetteBlackRow(d, s, n, g); }
void SilhouetteColourRow(uint32_t* d, const uint32_t* s, size_t n, uint32_t e, uint32_t k) {
  InUse().silhouetteColourRow(d, s, n, e, k);
}
void SilhouetteEdgeBlackRow(uint32_t* d, const uint32_t* mid, const uint32_t* down, const uint32_t* up, size_t n,
                            uint32_t g) {
  InUse().silhouetteEdgeBlackRow(d, mid, down, up, n, g);
}
void SilhouetteEdgeColourRow(uint32_t* d, const uint32_t* mid, const uint32_t* down, const uint32_t* up, size_t n,
                             uint32_t e, uint32_t k) {
  InUse().silhouetteEdgeColourRow(d, mid, down, up, n, e, k);
}

void CopyRow(uint32_t* d, const uint32_t* s, size_t n) {
  // memmove allows the two rows to overlap. A row copied onto itself, or an empty one, returns
  // without touching memory.
  if (d != s && n) std::memmove(d, s, n * sizeof(uint32_t));
}

}  // namespace blit
