// The surface blits over a full 800 x 600 surface against what pixman does
// for the same result on the same pixels: OVER of a8r8g8b8 onto a8r8g8b8 (a
// solid mask carrying the opacity) for the blends, SRC of x8r8g8b8 and OVER
// of x8r8g8b8 through a solid mask for CopyFaded (an opaque copy, faded),
// pixman_fill for Fill; and against memcpy of the 1.92 MB as the bandwidth
// limit. Each ratio is measured in paired rounds (see timing_reporter.h).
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
#include <functional>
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
  // Fixed bench inputs: these cannot fail, and the loop measures only.
  static_cast<void>(s.Create(kW, kH));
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

// Each piece of work is one side: the plain benchmarks loop over it for
// absolute throughput, the paired ones alternate it with a peer's side.
void RunSide(benchmark::State& state, const PairedSide& side) {
  for (auto _ : state) side.run();
  SetBytes(state);
}

// ---- ours ----

enum class Blit { kBlendOver, kBlendLayer, kBlendAlpha, kCopyFaded, kSilhouette };

PairedSide OursBlit(Blit blit, Content content, uint8_t opacity, uint32_t colour) {
  Pictures& p = ThePictures();
  auto source = std::make_shared<CSurface>();
  source->CopyFrom(content == Content::kScene ? &p.scene : &p.noise);
  source->opacity = opacity;
  source->colour = colour;
  source->SetUseAlpha(blit != Blit::kCopyFaded);
  auto target = std::make_shared<CSurface>();
  target->CopyFrom(&p.back);
  target->SetUseAlpha(blit == Blit::kBlendLayer);
  return {[=] {
    const CRect all = source->FullRect();
    switch (blit) {
      case Blit::kBlendOver: target->BlendOver(*source, all, 0, 0); break;
      case Blit::kBlendLayer: target->BlendLayer(*source, all, 0, 0); break;
      case Blit::kBlendAlpha: target->BlendAlpha(*source, all, 0, 0); break;
      case Blit::kCopyFaded: target->CopyFaded(*source, all, 0, 0); break;
      case Blit::kSilhouette: target->Silhouette(*source, all, 0, 0); break;
    }
    benchmark::DoNotOptimize(target->Pixels());
    benchmark::ClobberMemory();
  }, {}};
}

PairedSide OursFill() {
  auto target = std::make_shared<CSurface>();
  static_cast<void>(target->Create(kW, kH));
  auto v = std::make_shared<uint32_t>(0);
  return {[=] {
    target->Fill((*v)++);
    benchmark::DoNotOptimize(target->Pixels());
    benchmark::ClobberMemory();
  }, {}};
}

std::shared_ptr<std::vector<uint8_t>> RandomMask() {
  auto mask = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(kW) * kH);
  std::mt19937 rng(4);
  for (auto& m : *mask) m = static_cast<uint8_t>(rng());
  return mask;
}

PairedSide OursBlendByMask() {
  Pictures& p = ThePictures();
  auto target = std::make_shared<CSurface>();
  target->CopyFrom(&p.back);
  auto mask = RandomMask();
  return {[=, &p] {
    target->BlendByMask(p.noise, mask->data(), mask->size(), p.scene);
    benchmark::DoNotOptimize(target->Pixels());
    benchmark::ClobberMemory();
  }, {}};
}

// Each instruction-set form of the kernels that have several, row by row
// over the same pictures, so that the narrower fallbacks stay measured too.
PairedSide OursVariantAlpha(const blit::KernelVariant* v, Content content) {
  Pictures& p = ThePictures();
  const CSurface* source = content == Content::kScene ? &p.scene : &p.noise;
  auto target = std::make_shared<std::vector<uint32_t>>(p.back.Pixels(), p.back.Pixels() + p.back.PixelCount());
  return {[=] {
    for (int y = 0; y < kH; ++y) v->blendAlphaRow(target->data() + y * kW, source->Pixels() + y * kW, kW);
    benchmark::DoNotOptimize(target->data());
    benchmark::ClobberMemory();
  }, {}};
}

PairedSide OursVariantByMask(const blit::KernelVariant* v) {
  Pictures& p = ThePictures();
  auto target = std::make_shared<std::vector<uint32_t>>(p.back.Pixels(), p.back.Pixels() + p.back.PixelCount());
  auto mask = RandomMask();
  return {[=, &p] {
    for (int y = 0; y < kH; ++y)
      v->blendByMaskRow(target->data() + y * kW, p.noise.Pixels() + y * kW, p.scene.Pixels() + y * kW,
                        mask->data() + y * kW, kW);
    benchmark::DoNotOptimize(target->data());
    benchmark::ClobberMemory();
  }, {}};
}

// ---- peers ----

// One pixman composite of a whole picture onto a copy of the back: `op` of a
// source in `format` through a solid mask of `opacity` (none at 255).
struct PixmanPair {
  pixman_image_t* src = nullptr;
  pixman_image_t* dst = nullptr;
  pixman_image_t* mask = nullptr;
  std::vector<uint32_t> srcBits, dstBits;
  PixmanPair(const CSurface& from, pixman_format_code_t format, int opacity)
      : srcBits(from.Pixels(), from.Pixels() + from.PixelCount()),
        dstBits(ThePictures().back.Pixels(), ThePictures().back.Pixels() + ThePictures().back.PixelCount()) {
    src = pixman_image_create_bits(format, kW, kH, srcBits.data(), kW * 4);
    dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, dstBits.data(), kW * 4);
    if (opacity < 255) {
      pixman_color_t c = {0, 0, 0, static_cast<uint16_t>(opacity * 257)};
      mask = pixman_image_create_solid_fill(&c);
    }
  }
  ~PixmanPair() {
    pixman_image_unref(src);
    pixman_image_unref(dst);
    if (mask) pixman_image_unref(mask);
  }
};

PairedSide PixmanComposite(pixman_op_t op, Content content, pixman_format_code_t format, int opacity) {
  auto p = std::make_shared<PixmanPair>(content == Content::kScene ? ThePictures().scene : ThePictures().noise,
                                        format, opacity);
  return {[=] {
    pixman_image_composite32(op, p->src, p->mask, p->dst, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::DoNotOptimize(p->dstBits.data());
    benchmark::ClobberMemory();
  }, {}};
}

// Per-pixel alpha over the back, with and without the opacity as a mask.
PairedSide PixmanOverMasked(Content c) { return PixmanComposite(PIXMAN_OP_OVER, c, PIXMAN_a8r8g8b8, 128); }
PairedSide PixmanOver(Content c) { return PixmanComposite(PIXMAN_OP_OVER, c, PIXMAN_a8r8g8b8, 255); }
// CopyFaded's work: an opaque picture copied, or laid over the back
// through the opacity (x8r8g8b8 has no per-pixel alpha to weigh).
PairedSide PixmanSrcOpaque() { return PixmanComposite(PIXMAN_OP_SRC, Content::kNoise, PIXMAN_x8r8g8b8, 255); }
PairedSide PixmanOverOpaqueMasked() { return PixmanComposite(PIXMAN_OP_OVER, Content::kNoise, PIXMAN_x8r8g8b8, 128); }

PairedSide PixmanFill() {
  auto bits = std::make_shared<std::vector<uint32_t>>(static_cast<size_t>(kW) * kH);
  auto v = std::make_shared<uint32_t>(0);
  return {[=] {
    pixman_fill(bits->data(), kW, 32, 0, 0, kW, kH, (*v)++);
    benchmark::DoNotOptimize(bits->data());
    benchmark::ClobberMemory();
  }, {}};
}

PairedSide Memcpy() {
  auto from = std::make_shared<std::vector<uint32_t>>(ThePictures().noise.Pixels(),
                                                      ThePictures().noise.Pixels() + kW * kH);
  auto to = std::make_shared<std::vector<uint32_t>>(from->size());
  return {[=] {
    std::memcpy(to->data(), from->data(), from->size() * 4);
    benchmark::DoNotOptimize(to->data());
    benchmark::ClobberMemory();
  }, {}};
}

// ---- the table ----

// A row: our work, its pixman peer (what pixman does for the same result),
// and memcpy of the surface beside it.
struct Case {
  std::string key, what, peerName;
  std::function<PairedSide()> ours, peer;
};

std::vector<Case>& Cases() {
  static std::vector<Case> cases;
  return cases;
}

void AddCase(const std::string& key, const std::string& what, const std::string& peerName,
             std::function<PairedSide()> ours, std::function<PairedSide()> peer) {
  Cases().push_back({key, what, peerName, std::move(ours), std::move(peer)});
}

void RegisterCases() {
  const char* const kOverMasked = "pixman OVER a8r8g8b8+m";
  const char* const kOver = "pixman OVER a8r8g8b8";
  using C = Content;
  AddCase("BlendOver_Scene", "BlendOver g=128, scene", kOverMasked,
          [] { return OursBlit(Blit::kBlendOver, C::kScene, 128, 0); }, [] { return PixmanOverMasked(C::kScene); });
  AddCase("BlendOver_Noise", "BlendOver g=128, noise", kOverMasked,
          [] { return OursBlit(Blit::kBlendOver, C::kNoise, 128, 0); }, [] { return PixmanOverMasked(C::kNoise); });
  AddCase("BlendLayer_Scene", "BlendLayer g=128, scene", kOverMasked,
          [] { return OursBlit(Blit::kBlendLayer, C::kScene, 128, 0); }, [] { return PixmanOverMasked(C::kScene); });
  AddCase("BlendLayer_Noise", "BlendLayer g=128, noise", kOverMasked,
          [] { return OursBlit(Blit::kBlendLayer, C::kNoise, 128, 0); }, [] { return PixmanOverMasked(C::kNoise); });
  AddCase("BlendAlpha_Scene", "BlendAlpha, scene", kOver,
          [] { return OursBlit(Blit::kBlendAlpha, C::kScene, 255, 0); }, [] { return PixmanOver(C::kScene); });
  AddCase("BlendAlpha_Noise", "BlendAlpha, noise", kOver,
          [] { return OursBlit(Blit::kBlendAlpha, C::kNoise, 255, 0); }, [] { return PixmanOver(C::kNoise); });
  AddCase("CopyFaded_128", "CopyFaded g=128", "pixman OVER x8r8g8b8+m",
          [] { return OursBlit(Blit::kCopyFaded, C::kNoise, 128, 0xFF000000); }, PixmanOverOpaqueMasked);
  AddCase("CopyFaded_255", "CopyFaded g=255", "pixman SRC x8r8g8b8",
          [] { return OursBlit(Blit::kCopyFaded, C::kNoise, 255, 0xFF000000); }, PixmanSrcOpaque);
  AddCase("SilhouetteBlack_Noise", "Silhouette black g=128", kOverMasked,
          [] { return OursBlit(Blit::kSilhouette, C::kNoise, 128, 0xFF000000); },
          [] { return PixmanOverMasked(C::kNoise); });
  AddCase("SilhouetteColour_Noise", "Silhouette colour g=200", kOverMasked,
          [] { return OursBlit(Blit::kSilhouette, C::kNoise, 200, 0xC0FFFFFF); },
          [] { return PixmanOverMasked(C::kNoise); });
  AddCase("BlendByMask", "BlendByMask", kOverMasked, OursBlendByMask, [] { return PixmanOverMasked(C::kNoise); });
  AddCase("Fill", "Fill (whole surface)", "pixman_fill", OursFill, PixmanFill);
  for (const blit::KernelVariant& v : blit::AvailableVariants()) {
    const blit::KernelVariant* pv = &v;
    const std::string name = std::string("/") + v.name;
    AddCase("BlendAlphaRows_Scene" + name, "  BlendAlpha rows, scene" + name, kOver,
            [pv] { return OursVariantAlpha(pv, C::kScene); }, [] { return PixmanOver(C::kScene); });
    AddCase("BlendAlphaRows_Noise" + name, "  BlendAlpha rows, noise" + name, kOver,
            [pv] { return OursVariantAlpha(pv, C::kNoise); }, [] { return PixmanOver(C::kNoise); });
    AddCase("BlendByMaskRows" + name, "  BlendByMask rows" + name, kOverMasked,
            [pv] { return OursVariantByMask(pv); }, [] { return PixmanOverMasked(C::kNoise); });
  }

  // Absolute throughput of ours, then each pair against its peer and memcpy.
  for (const Case& c : Cases())
    benchmark::RegisterBenchmark(("BM_" + c.key).c_str(), [&c](benchmark::State& s) { RunSide(s, c.ours()); })
        ->Unit(benchmark::kMicrosecond);
  for (const Case& c : Cases()) {
    RegisterPaired(c.key + "/peer", [&c] { return PairedSides{c.ours(), c.peer(), {}}; });
    RegisterPaired(c.key + "/memcpy", [&c] { return PairedSides{c.ours(), Memcpy(), {}}; });
  }
}

void PrintCases() {
  for (const Case& c : Cases()) {
    PrintPaired(c.what.c_str(), c.key + "/peer", c.peerName.c_str());
    PrintPaired("", c.key + "/memcpy", "memcpy");
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ThePictures();
  RegisterCases();
  CTimingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintPairedHeading("the same 800x600 pixels");
  PrintCases();
  benchmark::Shutdown();
  return 0;
}
