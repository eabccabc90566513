// The vectorised kernels and CSurface::Draw against the one-pixel reference,
// bit for bit, on random rows, surfaces, opacities and rectangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "graphics/blit.h"
#include "graphics/blit_reference.h"
#include "graphics/surface.h"
#include "graphics_fixture.h"

namespace {

// Pixels whose alpha is often exactly 0 or 255, as in real pictures.
uint32_t RandomPixel(std::mt19937& rng) {
  uint32_t v = rng();
  // A quarter of the pixels become fully clear, a quarter fully opaque, and the other half keep
  // whatever alpha was drawn.
  switch (rng() % 4) {
    case 0: return v & 0x00FFFFFFu;
    case 1: return v | 0xFF000000u;
    default: return v;
  }
}

std::vector<uint32_t> RandomRow(std::mt19937& rng, size_t n) {
  std::vector<uint32_t> v(n);
  for (auto& p : v) p = RandomPixel(rng);
  return v;
}

// Both ends of the range with their neighbours, and the values around the middle, where rounding
// and special cases are likeliest to differ.
const uint32_t kOpacities[] = {0, 1, 2, 127, 128, 129, 200, 254, 255};

TEST(BlitKernels, EveryAlphaAndOpacityPairMatchesTheReference) {
  // One row holds all 256 x 256 (source alpha, opacity) pairs for each kernel
  // taking an opacity; colours are random.
  std::mt19937 rng(1);
  std::vector<uint32_t> src(256), dst(256);
  for (uint32_t g = 0; g < 256; ++g) {
    // The index is the alpha, so src[128] is 0x80 followed by a random colour; the outer loop
    // supplies the opacity g.
    for (uint32_t a = 0; a < 256; ++a) src[a] = (a << 24) | (rng() & 0xFFFFFF);
    for (auto& d : dst) d = rng();
    // Both kernels start from their own copy of dst, so no check sees the output of an earlier
    // one. A failed ASSERT_EQ leaves only this lambda, and the remaining kernels are still
    // compared.
    auto check = [&](const char* what, auto fast, auto ref) {
      std::vector<uint32_t> x = dst, y = dst;
      fast(x.data());
      ref(y.data());
      ASSERT_EQ(x, y) << what << " g=" << g;
    };
    const uint32_t k = (g << 24) | (rng() & 0xFFFFFF);
    // The weight comes from the reference and goes to both sides, so the colour kernels are
    // compared on equal input and the weight formula itself is not under test here.
    const uint32_t e = blitref::SilhouetteWeight(k, g);
    check("over", [&](uint32_t* d) { blit::BlendOverRow(d, src.data(), 256, g); },
          [&](uint32_t* d) { blitref::BlendOverRow(d, src.data(), 256, g); });
    check("layer", [&](uint32_t* d) { blit::BlendLayerRow(d, src.data(), 256, g); },
          [&](uint32_t* d) { blitref::BlendLayerRow(d, src.data(), 256, g); });
    check("black", [&](uint32_t* d) { blit::SilhouetteBlackRow(d, src.data(), 256, g); },
          [&](uint32_t* d) { blitref::SilhouetteBlackRow(d, src.data(), 256, g); });
    check("colour", [&](uint32_t* d) { blit::SilhouetteColourRow(d, src.data(), 256, e, k); },
          [&](uint32_t* d) { blitref::SilhouetteColourRow(d, src.data(), 256, e, k); });
    // Outlines: every alpha in each of the four neighbours, the rows shuffled
    // so that each pixel meets a different mix.
    std::vector<uint32_t> mid(258), down = src, up = src;
    // 7 and 256 share no factor, so 256 consecutive entries still contain each alpha once; entry
    // 37, for example, is src[259 % 256] = src[3]. The two extra entries are the neighbours left
    // of the first pixel and right of the last, which is why mid.data() + 1 is passed below.
    for (size_t i = 0; i < mid.size(); ++i) mid[i] = src[(i * 7) % 256];
    std::shuffle(down.begin(), down.end(), rng);
    std::shuffle(up.begin(), up.end(), rng);
    check("edge black", [&](uint32_t* d) { blit::SilhouetteEdgeBlackRow(d, mid.data() + 1, down.data(), up.data(), 256, g); },
          [&](uint32_t* d) { blitref::SilhouetteEdgeBlackRow(d, mid.data() + 1, down.data(), up.data(), 256, g); });
    check("edge colour",
          [&](uint32_t* d) { blit::SilhouetteEdgeColourRow(d, mid.data() + 1, down.data(), up.data(), 256, e, k); },
          [&](uint32_t* d) { blitref::SilhouetteEdgeColourRow(d, mid.data() + 1, down.data(), up.data(), 256, e, k); });
    // The faded copy is compared only for opacities 1 to 254. RefDraw treats 0 as a plain fill and
    // 255 as a plain copy, without calling it.
    if (g > 0 && g < 255)
      check("faded", [&](uint32_t* d) { blit::CopyFadedRow(d, src.data(), 256, g, k); },
            [&](uint32_t* d) { blitref::CopyFadedRow(d, src.data(), 256, g, k); });
    // Weights: every mask value against random pictures.
    std::vector<uint8_t> mask(256);
    // The mask value equals the index, as the alpha in src does. The mask and alpha kernels take
    // no opacity, so for them each round of g only brings new colours.
    for (uint32_t m = 0; m < 256; ++m) mask[m] = static_cast<uint8_t>(m);
    std::vector<uint32_t> to = RandomRow(rng, 256);
    check("mask", [&](uint32_t* d) { blit::ApplyMaskRow(d, mask.data(), 256); },
          [&](uint32_t* d) { blitref::ApplyMaskRow(d, mask.data(), 256); });
    check("by mask", [&](uint32_t* d) { blit::BlendByMaskRow(d, src.data(), to.data(), mask.data(), 256); },
          [&](uint32_t* d) { blitref::BlendByMaskRow(d, src.data(), to.data(), mask.data(), 256); });
    check("alpha", [&](uint32_t* d) { blit::BlendAlphaRow(d, src.data(), 256); },
          [&](uint32_t* d) { blitref::BlendAlphaRow(d, src.data(), 256); });
  }
}

TEST(BlitKernels, RandomRowsOfEveryLengthAndAlignment) {
  std::mt19937 rng(2);
  for (int round = 0; round < 400; ++round) {
    // Lengths run from 0 to 39, so empty rows and rows shorter than a vector occur. The offset is
    // in pixels, at most 3, and the buffers have n + 4 entries to leave room for it.
    const size_t n = rng() % 40, offset = rng() % 4;
    std::vector<uint32_t> srcBuf = RandomRow(rng, n + 4), dstBuf = RandomRow(rng, n + 4), toBuf = RandomRow(rng, n + 4);
    std::vector<uint8_t> mask(n + 4);
    // About a third of the mask bytes are forced to 0 or 255; the others are arbitrary.
    for (auto& m : mask) m = static_cast<uint8_t>(rng() % 3 == 0 ? (rng() & 1) * 255 : rng());
    const uint32_t* s = srcBuf.data() + offset;
    const uint32_t g = kOpacities[rng() % std::size(kOpacities)];
    const uint32_t k = rng() % 3 == 0 ? CSurface::kBlack : rng();
    const uint32_t e = blitref::SilhouetteWeight(k, g);
    // The whole buffer is returned, not just the row, so a kernel that writes before the offset or
    // past n pixels also fails the comparison.
    auto run = [&](auto kernel) {
      std::vector<uint32_t> d = dstBuf;
      kernel(d.data() + offset);
      return d;
    };
    const uint32_t* to = toBuf.data() + offset;
    const uint8_t* m = mask.data() + offset;
    EXPECT_EQ(run([&](uint32_t* d) { blit::FillRow(d, n, k); }), run([&](uint32_t* d) { blitref::FillRow(d, n, k); }));
    EXPECT_EQ(run([&](uint32_t* d) { blit::CopyRow(d, s, n); }), run([&](uint32_t* d) { blitref::CopyRow(d, s, n); }));
    EXPECT_EQ(run([&](uint32_t* d) { blit::BlendOverRow(d, s, n, g); }),
              run([&](uint32_t* d) { blitref::BlendOverRow(d, s, n, g); }));
    EXPECT_EQ(run([&](uint32_t* d) { blit::BlendLayerRow(d, s, n, g); }),
              run([&](uint32_t* d) { blitref::BlendLayerRow(d, s, n, g); }));
    EXPECT_EQ(run([&](uint32_t* d) { blit::BlendAlphaRow(d, s, n); }),
              run([&](uint32_t* d) { blitref::BlendAlphaRow(d, s, n); }));
    if (g > 0 && g < 255) {
      EXPECT_EQ(run([&](uint32_t* d) { blit::CopyFadedRow(d, s, n, g, k); }),
                run([&](uint32_t* d) { blitref::CopyFadedRow(d, s, n, g, k); }));
    }
    EXPECT_EQ(run([&](uint32_t* d) { blit::SilhouetteBlackRow(d, s, n, g); }),
              run([&](uint32_t* d) { blitref::SilhouetteBlackRow(d, s, n, g); }));
    EXPECT_EQ(run([&](uint32_t* d) { blit::SilhouetteColourRow(d, s, n, e, k); }),
              run([&](uint32_t* d) { blitref::SilhouetteColourRow(d, s, n, e, k); }));
    // The outline rows read one pixel either side of mid; any row may be missing.
    const uint32_t* mid = rng() % 4 ? srcBuf.data() + 1 + offset % 3 : nullptr;
    // Each of the three rows is null in about a quarter of the rounds, independently, and both
    // kernels must then treat it alike.
    const uint32_t* down = rng() % 4 ? toBuf.data() + offset : nullptr;
    const uint32_t* up = rng() % 4 ? srcBuf.data() + (offset + 1) % 4 : nullptr;
    // mid starts at index 1, 2 or 3 of a buffer of n + 4, so the reads at mid[-1] and mid[n] stay
    // inside it.
    EXPECT_EQ(run([&](uint32_t* d) { blit::SilhouetteEdgeBlackRow(d, mid, down, up, n, g); }),
              run([&](uint32_t* d) { blitref::SilhouetteEdgeBlackRow(d, mid, down, up, n, g); }));
    EXPECT_EQ(run([&](uint32_t* d) { blit::SilhouetteEdgeColourRow(d, mid, down, up, n, e, k); }),
              run([&](uint32_t* d) { blitref::SilhouetteEdgeColourRow(d, mid, down, up, n, e, k); }));
    EXPECT_EQ(run([&](uint32_t* d) { blit::ApplyMaskRow(d, m, n); }),
              run([&](uint32_t* d) { blitref::ApplyMaskRow(d, m, n); }));
    EXPECT_EQ(run([&](uint32_t* d) { blit::BlendByMaskRow(d, s, to, m, n); }),
              run([&](uint32_t* d) { blitref::BlendByMaskRow(d, s, to, m, n); }));
  }
}

// The over blend, silhouette and outline forms of variant v on
// src[at, at + n) against the reference, silhouettes black and coloured, at an
// opacity and colour drawn from rng;
// the outline's other rows are src shifted and reversed, so they share its
// runs of clear and opaque pixels, and each may be missing. src and dst hold
// at least at + n + 1 pixels.
void CheckOpacityKernels(const blit::KernelVariant& v, std::mt19937& rng, const std::vector<uint32_t>& src,
                      const std::vector<uint32_t>& dst, size_t at, size_t n) {
  const uint32_t g = kOpacities[rng() % std::size(kOpacities)];
  const uint32_t k = rng() % 2 ? (0xFF000000u | (rng() & 0xFFFFFF)) : rng();
  const uint32_t e = blitref::SilhouetteWeight(k, g);
  std::vector<uint32_t> shifted(src.size()), reversed(src.rbegin(), src.rend());
  // The shift wraps round, so shifted[0] is src[3] and the last three entries come from the start
  // of src.
  for (size_t i = 0; i < src.size(); ++i) shifted[i] = src[(i + 3) % src.size()];
  const uint32_t* s = src.data() + at;
  // The edge kernels read mid[-1] and mid[n], so a caller has to pass an `at` of at least 1.
  const uint32_t* mid = rng() % 4 ? s : nullptr;
  const uint32_t* down = rng() % 4 ? shifted.data() + at : nullptr;
  const uint32_t* up = rng() % 4 ? reversed.data() + at : nullptr;
  auto check = [&](const char* what, auto fast, auto ref) {
    std::vector<uint32_t> x = dst, y = dst;
    fast(x.data() + at);
    ref(y.data() + at);
    ASSERT_EQ(x, y) << what << " n=" << n << " at=" << at << " g=" << g << " k=" << k;
  };
  check("over", [&](uint32_t* d) { v.blendOverRow(d, s, n, g); },
        [&](uint32_t* d) { blitref::BlendOverRow(d, s, n, g); });
  check("black", [&](uint32_t* d) { v.silhouetteBlackRow(d, s, n, g); },
        [&](uint32_t* d) { blitref::SilhouetteBlackRow(d, s, n, g); });
  check("colour", [&](uint32_t* d) { v.silhouetteColourRow(d, s, n, e, k); },
        [&](uint32_t* d) { blitref::SilhouetteColourRow(d, s, n, e, k); });
  check("edge black", [&](uint32_t* d) { v.silhouetteEdgeBlackRow(d, mid, down, up, n, g); },
        [&](uint32_t* d) { blitref::SilhouetteEdgeBlackRow(d, mid, down, up, n, g); });
  check("edge colour", [&](uint32_t* d) { v.silhouetteEdgeColourRow(d, mid, down, up, n, e, k); },
        [&](uint32_t* d) { blitref::SilhouetteEdgeColourRow(d, mid, down, up, n, e, k); });
}

// Every instruction-set form this processor runs, not only the one in use:
// all alpha and weight values, every length and alignment around the
// vector widths, and runs of clear, opaque, from-only and to-only pixels
// long enough to take each early exit, mixed with pixels that need the
// blend.
TEST(BlitKernels, EveryVariantMatchesTheReference) {
  const auto variants = blit::AvailableVariants();
  // An empty list would let the loop below pass without comparing anything.
  ASSERT_FALSE(variants.empty());
  std::mt19937 rng(5);
  for (const blit::KernelVariant& v : variants) {
    // Puts the variant's name on each failure reported in this pass, including those from
    // CheckOpacityKernels, whose own messages do not carry it.
    SCOPED_TRACE(v.name);
    // Whole rows of each alpha and each weight, and a row holding them all.
    for (uint32_t value = 0; value <= 256; ++value) {
      // 67 is 64 + 3, so loops over 4, 8 or 16 pixels at a time leave a tail of three.
      const size_t n = 67;
      std::vector<uint32_t> src(n), from = RandomRow(rng, n), to = RandomRow(rng, n), dst = RandomRow(rng, n);
      std::vector<uint8_t> mask(n);
      for (size_t i = 0; i < n; ++i) {
        // Values 0 to 255 give a uniform row. The extra round, 256, gives a mixed one in steps of
        // four: pixel 63 gets 252 and pixel 64 wraps back to 0.
        const uint32_t a = value == 256 ? static_cast<uint32_t>(i * 4) & 0xFF : value;
        src[i] = (a << 24) | (rng() & 0xFFFFFF);
        mask[i] = static_cast<uint8_t>(a);
      }
      std::vector<uint32_t> x = dst, y = dst;
      v.blendAlphaRow(x.data(), src.data(), n);
      blitref::BlendAlphaRow(y.data(), src.data(), n);
      ASSERT_EQ(x, y) << "alpha " << value;
      x = dst;
      y = dst;
      v.blendByMaskRow(x.data(), from.data(), to.data(), mask.data(), n);
      blitref::BlendByMaskRow(y.data(), from.data(), to.data(), mask.data(), n);
      ASSERT_EQ(x, y) << "weight " << value;
      // Starting at 1 with n - 2 pixels leaves one pixel on each side of the row for the outline's
      // neighbour reads.
      CheckOpacityKernels(v, rng, src, dst, 1, n - 2);
    }
    for (int round = 0; round < 2000; ++round) {
      const size_t n = rng() % 70, offset = rng() % 8;
      std::vector<uint32_t> src(n + 8), from = RandomRow(rng, n + 8), to = RandomRow(rng, n + 8),
                                       dst = RandomRow(rng, n + 8);
      std::vector<uint8_t> mask(n + 8);
      // Runs of 1 to 16 equal-kind pixels: 0, 255 or anything.
      for (size_t i = 0; i < src.size();) {
        const uint32_t kind = rng() % 3;
        // The inner loop advances i for the outer one, which has no step of its own, and a run is
        // cut short where the buffer ends.
        for (size_t run = 1 + rng() % 16; run > 0 && i < src.size(); --run, ++i) {
          const uint32_t a = kind == 0 ? 0 : kind == 1 ? 255 : rng() & 0xFF;
          src[i] = (a << 24) | (rng() & 0xFFFFFF);
          // The mask repeats the alpha, so the runs also drive the mask blend, where 0 and 255 are
          // the one-sided cases.
          mask[i] = static_cast<uint8_t>(a);
        }
      }
      std::vector<uint32_t> x = dst, y = dst;
      v.blendAlphaRow(x.data() + offset, src.data() + offset, n);
      blitref::BlendAlphaRow(y.data() + offset, src.data() + offset, n);
      ASSERT_EQ(x, y) << "alpha round " << round;
      // x and y now hold blended pixels, so both go back to dst before the next kernel.
      x = dst;
      y = dst;
      v.blendByMaskRow(x.data() + offset, from.data() + offset, to.data() + offset, mask.data() + offset, n);
      blitref::BlendByMaskRow(y.data() + offset, from.data() + offset, to.data() + offset, mask.data() + offset, n);
      ASSERT_EQ(x, y) << "mask round " << round;
      // Maps offsets 0 to 7 onto starts 1 to 7. The start is then never 0, and at + n + 1 is at
      // most n + 8, the buffer size.
      CheckOpacityKernels(v, rng, src, dst, 1 + offset % 7, n);
    }
  }
}

// ---------------------------------------------------------------------------
// Draw as a plain per-pixel loop over top-down coordinates.
// ---------------------------------------------------------------------------

struct RefSurface {
  int w = 0, h = 0;
  std::vector<uint32_t> px;  // top-down
  CRect dirty;
  // Does no bounds check, so callers test the coordinates first. With w = 10, the pixel (3, 2) is
  // px[23].
  uint32_t& at(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
};

// Reads through GetPixel, so the copy is top-down however the surface stores its rows. The dirty
// rectangle comes along because RefDraw adds to it.
RefSurface FromSurface(const CSurface& s) {
  RefSurface r;
  r.w = s.Width();
  r.h = s.Height();
  for (int y = 0; y < r.h; ++y)
    for (int x = 0; x < r.w; ++x) r.px.push_back(s.GetPixel(x, y));
  r.dirty = s.dirty;
  return r;
}

// Works in a fixed order: cut the picture to the destination and clip, mark it dirty, lay down
// outline and shadow, then put the picture on top. dstAlpha is passed in because RefSurface keeps
// no flags; a null clip means the whole destination.
void RefDraw(RefSurface& d, bool dstAlpha, const CSurface& s, int px, int py, const CRect* clip) {
  const uint32_t g = s.opacity, k = s.colour;
  // Only a source that uses alpha disappears at opacity 0. Without alpha, 0 means a solid fill
  // with the colour, handled at the end.
  if (s.UseAlpha() && g == 0) return;
  CRect D(0, 0, d.w, d.h);
  if (clip) D.Intersect(*clip);
  CRect A(px + s.x, py + s.y, px + s.x + s.Width(), py + s.y + s.Height());
  A.Intersect(D);
  if (A.IsEmpty()) return;
  // Done after the empty test, so a draw that misses leaves the dirty rectangle as it was.
  d.dirty.Union(A);
  // With px = 10 and s.x = -2, ox is 8, and destination column 12 reads source column 4.
  const int ox = px + s.x, oy = py + s.y;  // source (0, 0) lands here
  auto silhouette = [&](int shiftX, int shiftY, uint32_t gg) {
    const uint32_t e = blitref::SilhouetteWeight(k, gg);
    for (int y = A.top; y < A.bottom; ++y)
      for (int x = A.left; x < A.right; ++x) {
        int tx = x + shiftX, ty = y + shiftY;
        // The shifted pixel is tested against the surface and not against D. Only the visible part
        // A casts a silhouette, but that silhouette may fall outside the clip.
        if (tx < 0 || ty < 0 || tx >= d.w || ty >= d.h) continue;
        uint32_t sp = s.GetPixel(x - ox, y - oy);
        d.at(tx, ty) = k == CSurface::kBlack ? blitref::SilhouetteBlackPixel(sp, d.at(tx, ty), gg)
                                              : blitref::SilhouetteColourPixel(sp, d.at(tx, ty), e, k);
      }
  };
  if (s.Edge()) {
    // Each pass blends over what the previous one left, so where silhouettes overlap the result
    // can depend on this order: right, left, up, down.
    silhouette(1, 0, g);
    silhouette(-1, 0, g);
    silhouette(0, -1, g);
    silhouette(0, 1, g);
    // Not cut to the surface: if A starts at column 0, the dirty rectangle reaches -1, and Draw
    // has to report the same.
    CRect grown = A;
    grown.Inflate(1);
    d.dirty.Union(grown);
  }
  if (s.Shadow()) {
    // The shadow has a fixed opacity of 128, whatever the source's own opacity, and lies four
    // pixels right and down.
    silhouette(4, 4, 128);
    CRect moved = A;
    moved.Offset(4, 4);
    d.dirty.Union(moved);
  }
  for (int y = A.top; y < A.bottom; ++y)
    for (int x = A.left; x < A.right; ++x) {
      uint32_t sp = s.GetPixel(x - ox, y - oy);
      uint32_t& dp = d.at(x, y);
      if (s.UseAlpha()) {
        // A destination with alpha takes the layer blend at every opacity. Otherwise a full
        // opacity of 255 has its own formula, and smaller ones use the over blend.
        if (dstAlpha)
          dp = blitref::BlendLayerPixel(sp, dp, g);
        else if (g < 255)
          dp = blitref::BlendOverPixel(sp, dp, g);
        else
          dp = blitref::BlendAlphaPixel(sp, dp);
      } else {
        dp = g == 0 ? k : g == 255 ? sp : blitref::CopyFadedPixel(sp, g, k);
      }
    }
}

std::unique_ptr<CSurface> RandomSurface(std::mt19937& rng, int maxSide) {
  auto s = std::make_unique<CSurface>();
  EXPECT_TRUE(s->Create(1 + static_cast<int>(rng() % maxSide), 1 + static_cast<int>(rng() % maxSide)));
  for (size_t i = 0; i < s->PixelCount(); ++i) s->Pixels()[i] = RandomPixel(rng);
  // Half the surfaces start with a dirty rectangle already set, which shows whether Draw extends
  // it or replaces it.
  s->dirty = rng() % 2 ? CRect() : CRect(1, 1, 3, 3);
  return s;
}

TEST(BlitDraw, RandomSurfacesMatchThePerPixelDefinition) {
  std::mt19937 rng(3);
  for (int round = 0; round < 3000; ++round) {
    auto dst = RandomSurface(rng, 48);
    auto src = RandomSurface(rng, 40);
    dst->flags = rng() % 2 ? CSurface::kFlagUseAlpha : 0;
    // Only the upper four flag bits vary, so the drawing modes among them meet in random
    // combinations.
    src->flags = static_cast<uint8_t>(rng() & 0xF0);
    src->opacity = static_cast<uint8_t>(rng() % 2 ? kOpacities[rng() % std::size(kOpacities)] : rng());
    src->colour = rng() % 2 ? CSurface::kBlack : RandomPixel(rng);
    src->x = static_cast<int>(rng() % 11) - 5;
    src->y = static_cast<int>(rng() % 11) - 5;
    // Positions from -40 to 39, plus a source offset of -5 to 5, give complete misses as well as
    // draws cut at any side.
    const int px = static_cast<int>(rng() % 80) - 40, py = static_cast<int>(rng() % 80) - 40;
    // Left and top reach 49 while right and bottom may be as low as 0, so inverted, empty clips
    // occur too.
    CRect clip(static_cast<int>(rng() % 60) - 10, static_cast<int>(rng() % 60) - 10, static_cast<int>(rng() % 60),
               static_cast<int>(rng() % 60));
    const bool useClip = rng() % 2;
    // The copy is taken before Draw changes dst, so both versions start from the same pixels and
    // dirty rectangle.
    RefSurface expect = FromSurface(*dst);
    RefDraw(expect, dst->UseAlpha(), *src, px, py, useClip ? &clip : nullptr);
    dst->Draw(*src, px, py, useClip ? &clip : nullptr);
    RefSurface got = FromSurface(*dst);
    ASSERT_EQ(got.px, expect.px) << "round " << round;
    ASSERT_EQ(got.dirty, expect.dirty) << "round " << round;
  }
}

}  // namespace
