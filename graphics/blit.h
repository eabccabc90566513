// The row kernels behind the surface blits, fills and masks, vectorised with
// SSE2 (the x86-64 baseline, so no processor check is needed; the busiest
// ones also with AVX2 where the processor has it) and falling back to the
// one-pixel versions of blit_reference.h elsewhere. Each kernel
// gives exactly the bytes of its reference; d may not overlap s, from or to
// except where noted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace blit {

void FillRow(uint32_t* d, size_t n, uint32_t v);
// d and s may be the same row.
void CopyRow(uint32_t* d, const uint32_t* s, size_t n);
void BlendOverRow(uint32_t* d, const uint32_t* s, size_t n, uint32_t g);
void BlendLayerRow(uint32_t* d, const uint32_t* s, size_t n, uint32_t g);
void BlendAlphaRow(uint32_t* d, const uint32_t* s, size_t n);
// 0 < g < 255; g = 0 and g = 255 are a fill and a copy.
void CopyFadedRow(uint32_t* d, const uint32_t* s, size_t n, uint32_t g, uint32_t k);
void SilhouetteBlackRow(uint32_t* d, const uint32_t* s, size_t n, uint32_t g);
void SilhouetteColourRow(uint32_t* d, const uint32_t* s, size_t n, uint32_t e, uint32_t k);
// The four one-pixel offsets of an outline at once, per destination pixel in
// drawing order: mid[i - 1], mid[i + 1], down[i], up[i] (blitref has the
// definition). A null row is all clear; mid[-1] and mid[n] must be readable.
void SilhouetteEdgeBlackRow(uint32_t* d, const uint32_t* mid, const uint32_t* down, const uint32_t* up, size_t n,
                            uint32_t g);
void SilhouetteEdgeColourRow(uint32_t* d, const uint32_t* mid, const uint32_t* down, const uint32_t* up, size_t n,
                             uint32_t e, uint32_t k);
void ApplyMaskRow(uint32_t* d, const uint8_t* m, size_t n);
void BlendByMaskRow(uint32_t* d, const uint32_t* from, const uint32_t* to, const uint8_t* m, size_t n);

// The kernels that also have a wider (AVX2) form. The entry points above use
// the widest form the processor runs, picked once on first use; every form
// listed here runs on this processor and gives the same bytes.
struct KernelVariant {
  const char* name;
  void (*blendOverRow)(uint32_t* d, const uint32_t* s, size_t n, uint32_t g);
  void (*blendAlphaRow)(uint32_t* d, const uint32_t* s, size_t n);
  void (*blendByMaskRow)(uint32_t* d, const uint32_t* from, const uint32_t* to, const uint8_t* m, size_t n);
  void (*silhouetteBlackRow)(uint32_t* d, const uint32_t* s, size_t n, uint32_t g);
  void (*silhouetteColourRow)(uint32_t* d, const uint32_t* s, size_t n, uint32_t e, uint32_t k);
  void (*silhouetteEdgeBlackRow)(uint32_t* d, const uint32_t* mid, const uint32_t* down, const uint32_t* up, size_t n,
                                 uint32_t g);
  void (*silhouetteEdgeColourRow)(uint32_t* d, const uint32_t* mid, const uint32_t* down, const uint32_t* up,
                                  size_t n, uint32_t e, uint32_t k);
};
// Narrowest first; the last one is the one in use.
std::span<const KernelVariant> AvailableVariants();

}  // namespace blit
