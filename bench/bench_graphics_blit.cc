// The surface blits over a full 800 x 600 surface against pixman's OVER
// (a8r8g8b8 onto a8r8g8b8, a solid mask carrying the opacity) on the same
// pixels, and against memcpy of the 1.92 MB as the bandwidth limit. The
// ratios are printed after the run: above 1 means faster than the peer.
//
// Two pictures: a scene layer (large transparent and opaque areas with soft
// edges, as sprites and text layers are) and noise (every alpha random), the
// worst case for the early exits.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/timing_reporter.h"
#include "graphics/blit.h"
#include "graphics/surface.h"

namespace {

constexpr int kW = 800, kH = 600;

enum class Content { kScene, kNoise };

void Paint(CSurface& s, Content content, uint32_t seed) {
  std::mt19937 rng(seed);
  s.Create(kW, kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint32_t colour = rng() & 0xFFFFFF, alpha;
      if (content == Content::kNoise) {
        alpha = rng() & 0xFF;
      } else {
        // Discs of opaque picture with a 6-pixel soft rim on a clear ground.
        double dx = (x % 200) - 100.0, dy = (y % 200) - 100.0;
        double r = std::sqrt(dx * dx + dy * dy);
        alpha = r < 70 ? 255 : r < 76 ? static_cast<uint32_t>((76 - r) * 42) : 0;
      }
      *s.PixelAddress(x, y) = (alpha << 24) | colour;
    }
}

struct Pictures {
  CSurface scene, noise, back;
  Pictures() {
    Paint(scene, Content::kScene, 1);
    Paint(noise, Content::kNoise, 2);
    Paint(back, Content::kNoise, 3);
    back.SetUseAlpha(false);
  }
};

Pictures& ThePictures() {
  static Pictures p;
  return p;
}

void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH * 4);
}

// ---- ours ----

enum class Blit { kBlendOver, kBlendLayer, kBlendAlpha, kCopyFaded, kSilhouette };

void RunBlit(benchmark::State& state, Blit blit, Content content, uint8_t opacity, uint32_t colour) {
  Pictures& p = ThePictures();
  CSurface source;
  source.CopyFrom(content == Content::kScene ? &p.scene : &p.noise);
  source.opacity = opacity;
  source.colour = colour;
  source.SetUseAlpha(blit != Blit::kCopyFaded);
  CSurface target;
  target.CopyFrom(&p.back);
  target.SetUseAlpha(blit == Blit::kBlendLayer);
  const CRect all = source.FullRect();
  for (auto _ : state) {
    switch (blit) {
      case Blit::kBlendOver: target.BlendOver(source, all, 0, 0); break;
      case Blit::kBlendLayer: target.BlendLayer(source, all, 0, 0); break;
      case Blit::kBlendAlpha: target.BlendAlpha(source, all, 0, 0); break;
      case Blit::kCopyFaded: target.CopyFaded(source, all, 0, 0); break;
      case Blit::kSilhouette: target.Silhouette(source, all, 0, 0); break;
    }
    benchmark::DoNotOptimize(target.Pixels());
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}

void BM_BlendOver_Scene(benchmark::State& s) { RunBlit(s, Blit::kBlendOver, Content::kScene, 128, 0); }
void BM_BlendOver_Noise(benchmark::State& s) { RunBlit(s, Blit::kBlendOver, Content::kNoise, 128, 0); }
void BM_BlendLayer_Scene(benchmark::State& s) { RunBlit(s, Blit::kBlendLayer, Content::kScene, 128, 0); }
void BM_BlendLayer_Noise(benchmark::State& s) { RunBlit(s, Blit::kBlendLayer, Content::kNoise, 128, 0); }
void BM_BlendAlpha_Scene(benchmark::State& s) { RunBlit(s, Blit::kBlendAlpha, Content::kScene, 255, 0); }
void BM_BlendAlpha_Noise(benchmark::State& s) { RunBlit(s, Blit::kBlendAlpha, Content::kNoise, 255, 0); }
void BM_CopyFaded_128(benchmark::State& s) { RunBlit(s, Blit::kCopyFaded, Content::kNoise, 128, 0xFF000000); }
void BM_CopyFaded_255(benchmark::State& s) { RunBlit(s, Blit::kCopyFaded, Content::kNoise, 255, 0xFF000000); }
void BM_SilhouetteBlack_Noise(benchmark::State& s) {
  RunBlit(s, Blit::kSilhouette, Content::kNoise, 128, 0xFF000000);
}
void BM_SilhouetteColour_Noise(benchmark::State& s) {
  RunBlit(s, Blit::kSilhouette, Content::kNoise, 200, 0xC0FFFFFF);
}

void BM_Fill(benchmark::State& state) {
  CSurface target;
  target.Create(kW, kH);
  uint32_t v = 0;
  for (auto _ : state) {
    target.Fill(v++);
    benchmark::DoNotOptimize(target.Pixels());
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}

void BM_BlendByMask(benchmark::State& state) {
  Pictures& p = ThePictures();
  CSurface target;
  target.CopyFrom(&p.back);
  std::vector<uint8_t> mask(static_cast<size_t>(kW) * kH);
  std::mt19937 rng(4);
  for (auto& m : mask) m = static_cast<uint8_t>(rng());
  for (auto _ : state) {
    target.BlendByMask(p.noise, mask.data(), mask.size(), p.scene);
    benchmark::DoNotOptimize(target.Pixels());
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}

// Each instruction-set form of the kernels that have several, row by row
// over the same pictures, so that the narrower fallbacks stay measured too.
void RunVariantAlpha(benchmark::State& state, const blit::KernelVariant* v, Content content) {
  Pictures& p = ThePictures();
  const CSurface& source = content == Content::kScene ? p.scene : p.noise;
  std::vector<uint32_t> target(p.back.Pixels(), p.back.Pixels() + p.back.PixelCount());
  for (auto _ : state) {
    for (int y = 0; y < kH; ++y) v->blendAlphaRow(target.data() + y * kW, source.Pixels() + y * kW, kW);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}

void RunVariantByMask(benchmark::State& state, const blit::KernelVariant* v) {
  Pictures& p = ThePictures();
  std::vector<uint32_t> target(p.back.Pixels(), p.back.Pixels() + p.back.PixelCount());
  std::vector<uint8_t> mask(static_cast<size_t>(kW) * kH);
  std::mt19937 rng(4);
  for (auto& m : mask) m = static_cast<uint8_t>(rng());
  for (auto _ : state) {
    for (int y = 0; y < kH; ++y)
      v->blendByMaskRow(target.data() + y * kW, p.noise.Pixels() + y * kW, p.scene.Pixels() + y * kW,
                        mask.data() + y * kW, kW);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}

std::string VariantName(const char* what, const blit::KernelVariant& v) { return std::string(what) + "/" + v.name; }

void RegisterVariants() {
  for (const blit::KernelVariant& v : blit::AvailableVariants()) {
    benchmark::RegisterBenchmark(VariantName("BM_BlendAlphaRows_Scene", v).c_str(), RunVariantAlpha, &v,
                                 Content::kScene)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(VariantName("BM_BlendAlphaRows_Noise", v).c_str(), RunVariantAlpha, &v,
                                 Content::kNoise)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(VariantName("BM_BlendByMaskRows", v).c_str(), RunVariantByMask, &v)
        ->Unit(benchmark::kMicrosecond);
  }
}

// ---- peers ----

struct PixmanPair {
  pixman_image_t* src;
  pixman_image_t* dst;
  std::vector<uint32_t> srcBits, dstBits;
  explicit PixmanPair(const CSurface& from) : srcBits(from.Pixels(), from.Pixels() + from.PixelCount()),
                                              dstBits(ThePictures().back.Pixels(),
                                                      ThePictures().back.Pixels() + ThePictures().back.PixelCount()) {
    src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, srcBits.data(), kW * 4);
    dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, dstBits.data(), kW * 4);
  }
  ~PixmanPair() {
    pixman_image_unref(src);
    pixman_image_unref(dst);
  }
};

void RunPixmanOver(benchmark::State& state, Content content, int opacity) {
  PixmanPair p(content == Content::kScene ? ThePictures().scene : ThePictures().noise);
  pixman_image_t* mask = nullptr;
  if (opacity < 255) {
    pixman_color_t c = {0, 0, 0, static_cast<uint16_t>(opacity * 257)};
    mask = pixman_image_create_solid_fill(&c);
  }
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, p.src, mask, p.dst, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::DoNotOptimize(p.dstBits.data());
    benchmark::ClobberMemory();
  }
  if (mask) pixman_image_unref(mask);
  SetBytes(state);
}

void BM_PixmanOverMasked_Scene(benchmark::State& s) { RunPixmanOver(s, Content::kScene, 128); }
void BM_PixmanOverMasked_Noise(benchmark::State& s) { RunPixmanOver(s, Content::kNoise, 128); }
void BM_PixmanOver_Scene(benchmark::State& s) { RunPixmanOver(s, Content::kScene, 255); }
void BM_PixmanOver_Noise(benchmark::State& s) { RunPixmanOver(s, Content::kNoise, 255); }

void BM_PixmanFill(benchmark::State& state) {
  std::vector<uint32_t> bits(static_cast<size_t>(kW) * kH);
  uint32_t v = 0;
  for (auto _ : state) {
    pixman_fill(bits.data(), kW, 32, 0, 0, kW, kH, v++);
    benchmark::DoNotOptimize(bits.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}

void BM_Memcpy(benchmark::State& state) {
  std::vector<uint32_t> from(ThePictures().noise.Pixels(), ThePictures().noise.Pixels() + kW * kH);
  std::vector<uint32_t> to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * 4);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}

#define VELMORA_BENCH_US(fn) BENCHMARK(fn)->Unit(benchmark::kMicrosecond)
VELMORA_BENCH_US(BM_BlendOver_Scene);
VELMORA_BENCH_US(BM_BlendOver_Noise);
VELMORA_BENCH_US(BM_BlendLayer_Scene);
VELMORA_BENCH_US(BM_BlendLayer_Noise);
VELMORA_BENCH_US(BM_BlendAlpha_Scene);
VELMORA_BENCH_US(BM_BlendAlpha_Noise);
VELMORA_BENCH_US(BM_CopyFaded_128);
VELMORA_BENCH_US(BM_CopyFaded_255);
VELMORA_BENCH_US(BM_SilhouetteBlack_Noise);
VELMORA_BENCH_US(BM_SilhouetteColour_Noise);
VELMORA_BENCH_US(BM_BlendByMask);
VELMORA_BENCH_US(BM_Fill);
VELMORA_BENCH_US(BM_PixmanOverMasked_Scene);
VELMORA_BENCH_US(BM_PixmanOverMasked_Noise);
VELMORA_BENCH_US(BM_PixmanOver_Scene);
VELMORA_BENCH_US(BM_PixmanOver_Noise);
VELMORA_BENCH_US(BM_PixmanFill);
VELMORA_BENCH_US(BM_Memcpy);

void PrintRatios(const char* what, const char* ours, const char* pixman) {
  auto& t = Timings();
  if (!t.count(ours) || t[ours] <= 0) return;
  std::printf("%-30s", what);
  if (t.count(pixman)) std::printf("  vs pixman %6.2fx", t[pixman] / t[ours]);
  if (t.count("BM_Memcpy")) std::printf("  vs memcpy %6.2fx", t["BM_Memcpy"] / t[ours]);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ThePictures();
  RegisterVariants();
  CTimingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nspeed relative to the peer on the same 800x600 pixels (above 1 = faster):\n");
  PrintRatios("BlendOver g=128, scene", "BM_BlendOver_Scene", "BM_PixmanOverMasked_Scene");
  PrintRatios("BlendOver g=128, noise", "BM_BlendOver_Noise", "BM_PixmanOverMasked_Noise");
  PrintRatios("BlendLayer g=128, scene", "BM_BlendLayer_Scene", "BM_PixmanOverMasked_Scene");
  PrintRatios("BlendLayer g=128, noise", "BM_BlendLayer_Noise", "BM_PixmanOverMasked_Noise");
  PrintRatios("BlendAlpha, scene", "BM_BlendAlpha_Scene", "BM_PixmanOver_Scene");
  PrintRatios("BlendAlpha, noise", "BM_BlendAlpha_Noise", "BM_PixmanOver_Noise");
  PrintRatios("CopyFaded g=128", "BM_CopyFaded_128", "BM_PixmanOverMasked_Noise");
  PrintRatios("CopyFaded g=255", "BM_CopyFaded_255", "BM_PixmanOver_Noise");
  PrintRatios("Silhouette black g=128", "BM_SilhouetteBlack_Noise", "BM_PixmanOverMasked_Noise");
  PrintRatios("Silhouette colour g=200", "BM_SilhouetteColour_Noise", "BM_PixmanOverMasked_Noise");
  PrintRatios("BlendByMask", "BM_BlendByMask", "BM_PixmanOverMasked_Noise");
  PrintRatios("Fill (whole surface)", "BM_Fill", "BM_PixmanFill");
  for (const blit::KernelVariant& v : blit::AvailableVariants()) {
    PrintRatios(VariantName("  BlendAlpha rows, scene", v).c_str(), VariantName("BM_BlendAlphaRows_Scene", v).c_str(),
                "BM_PixmanOver_Scene");
    PrintRatios(VariantName("  BlendAlpha rows, noise", v).c_str(), VariantName("BM_BlendAlphaRows_Noise", v).c_str(),
                "BM_PixmanOver_Noise");
    PrintRatios(VariantName("  BlendByMask rows", v).c_str(), VariantName("BM_BlendByMaskRows", v).c_str(),
                "BM_PixmanOverMasked_Noise");
  }
  benchmark::Shutdown();
  return 0;
}
