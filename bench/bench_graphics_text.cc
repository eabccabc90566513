// DrawText of a 100-character Japanese line with a cold glyph cache (every
// glyph rasterised) and a warm one (every glyph cached), one tick of typing
// (layout of 50 characters, 2 drawn), against pixman compositing the same
// cached glyphs as a8 masks in a solid colour. The summary gives each figure as
// a share of the 40 ms engine tick, and the ratios against pixman from paired
// rounds (see timing_reporter.h).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/timing_reporter.h"
#include "graphics/text.h"
#include "platform/platform.h"

namespace {

constexpr double kTickSeconds = 0.040;
constexpr int kChars = 100;

// 100 characters of ordinary Japanese prose with some repeats, as messages
// have them.
std::string Line() {
  static const char* const pieces[] = {
      "\x8D\xA1\x93\xFA\x82\xCD",  // 今日は
      "\x82\xA2\x82\xA2\x93\x56\x8B\x43\x82\xC5\x82\xB7\x82\xCB\x81\x42",  // いい天気ですね。
      "\x8E\x84\x82\xCD",          // 私は
      "\x82\xA0\x82\xC8\x82\xBD\x82\xAA",  // あなたが
      "\x8D\x44\x82\xAB\x82\xBE\x81\x41",  // 好きだ、
      "\x81\x75\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD\x81\x76",  // 「こんにちは」
      "\x8A\x77\x8D\x5A\x82\xCC\x8B\x41\x82\xE8\x93\xB9",  // 学校の帰り道
  };
  std::string out;
  int chars = 0;
  for (int i = 0; chars < kChars; ++i) {
    const char* p = pieces[(i * 5) % 7];
    for (size_t k = 0; p[k] && chars < kChars; k += 2, ++chars) out.append(p + k, 2);
  }
  return out;
}

CTextStyle LineStyle() {
  CTextStyle style;
  style.SetText(Line().c_str());
  return style;
}

std::unique_ptr<platform::IFontService> NewFonts() {
  std::string error;
  return platform::CreateFontService({}, &error);
}

// The line drawn with a font service made afresh before each call (the face
// open, its cache empty), untimed.
PairedSide DrawCold() {
  struct State {
    CTextStyle style = LineStyle();
    std::unique_ptr<platform::IFontService> fonts;
    CSurface surface;
  };
  auto st = std::make_shared<State>();
  // Fixed bench inputs: these cannot fail, and the loop measures only.
  static_cast<void>(st->surface.Create(kChars * 22, 30));
  return {[st] {
            int32_t x = 0, y = 0;
            DrawText(st->surface, st->style, st->fonts.get(), &x, &y, 0, kDrawWholeText);
            benchmark::DoNotOptimize(st->surface.Pixels());
          },
          [st] {
            st->fonts.reset();
            st->fonts = NewFonts();
            st->fonts->CreateFont(st->style.CreateStyleFont());
          }};
}

// The line drawn from a warm cache; `rasterised` is set when a call had to
// rasterise a glyph again.
PairedSide DrawWarm(std::shared_ptr<bool> rasterised) {
  struct State {
    CTextStyle style = LineStyle();
    std::unique_ptr<platform::IFontService> fonts = NewFonts();
    CSurface surface;
    uint64_t before = 0;
  };
  auto st = std::make_shared<State>();
  static_cast<void>(st->surface.Create(kChars * 22, 30));
  int32_t x = 0, y = 0;
  DrawText(st->surface, st->style, st->fonts.get(), &x, &y, 0, kDrawWholeText);
  st->before = st->fonts->RasterisedGlyphs();
  return {[st, rasterised] {
    int32_t x = 0, y = 0;
    DrawText(st->surface, st->style, st->fonts.get(), &x, &y, 0, kDrawWholeText);
    benchmark::DoNotOptimize(st->surface.Pixels());
    if (st->fonts->RasterisedGlyphs() != st->before) *rasterised = true;
  }, {}};
}

void BM_DrawTextCold(benchmark::State& state) {
  const PairedSide side = DrawCold();
  for (auto _ : state) {
    state.PauseTiming();
    side.prepare();
    state.ResumeTiming();
    side.run();
  }
}

void BM_DrawTextWarm(benchmark::State& state) {
  auto rasterised = std::make_shared<bool>(false);
  const PairedSide side = DrawWarm(rasterised);
  for (auto _ : state) side.run();
  if (*rasterised) state.SkipWithError("glyphs were rasterised again");
}

// One tick of the message window: 50 characters shown, the next 2 typed.
void BM_TypingStep(benchmark::State& state) {
  const CTextStyle style = LineStyle();
  auto fonts = NewFonts();
  CSurface surface;
  static_cast<void>(surface.Create(kChars * 22, 30));
  int32_t x = 0, y = 0;
  DrawText(surface, style, fonts.get(), &x, &y, 0, kDrawWholeText);
  for (auto _ : state) {
    x = 0, y = 0;
    DrawText(surface, style, fonts.get(), &x, &y, 50, 52);
    benchmark::DoNotOptimize(surface.Pixels());
  }
}

// The peer: the same cached glyph bitmaps as a8 masks, composited OVER in
// a solid colour, at the same places.
class CPixmanGlyphs {
 public:
  CPixmanGlyphs() {
    const CTextStyle style = LineStyle();
    fonts_ = NewFonts();
    auto font = fonts_->CreateFont(style.CreateStyleFont());
    CTextCursor cursor(style.Text(), style.size);
    for (; cursor.Character() != 0; cursor.Advance()) {
      const platform::GlyphBitmap* g = font->GetGlyph(cursor.Character());
      if (!g || g->blackBoxY == 0) continue;
      Mask m;
      m.bits.resize(g->bits.size());
      for (size_t k = 0; k < g->bits.size(); ++k)
        m.bits[k] = static_cast<uint8_t>(g->bits[k] ? 4 * g->bits[k] - 1 : 0);
      m.image = pixman_image_create_bits(PIXMAN_a8, static_cast<int>(g->pitch), static_cast<int>(g->blackBoxY),
                                         reinterpret_cast<uint32_t*>(m.bits.data()), static_cast<int>(g->pitch));
      m.x = cursor.Dx() + g->originX;
      m.y = cursor.Dy() - g->originY + font->Ascent() + 1;
      masks_.push_back(std::move(m));
    }
    bits_.resize(kChars * 22 * 30);
    dst_ = pixman_image_create_bits(PIXMAN_a8r8g8b8, kChars * 22, 30, bits_.data(), kChars * 22 * 4);
    pixman_color_t white = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    colour_ = pixman_image_create_solid_fill(&white);
  }
  ~CPixmanGlyphs() {
    for (Mask& m : masks_) pixman_image_unref(m.image);
    pixman_image_unref(colour_);
    pixman_image_unref(dst_);
  }
  CPixmanGlyphs(const CPixmanGlyphs&) = delete;
  CPixmanGlyphs& operator=(const CPixmanGlyphs&) = delete;

  void Draw() {
    for (const Mask& m : masks_)
      pixman_image_composite32(PIXMAN_OP_OVER, colour_, m.image, dst_, 0, 0, 0, 0, m.x, m.y,
                               pixman_image_get_width(m.image), pixman_image_get_height(m.image));
    benchmark::DoNotOptimize(bits_.data());
  }

 private:
  struct Mask {
    std::vector<uint8_t> bits;
    pixman_image_t* image = nullptr;
    int x = 0, y = 0;
  };
  std::unique_ptr<platform::IFontService> fonts_;
  std::vector<Mask> masks_;
  std::vector<uint32_t> bits_;
  pixman_image_t* dst_ = nullptr;
  pixman_image_t* colour_ = nullptr;
};

PairedSide PixmanGlyphs() {
  auto p = std::make_shared<CPixmanGlyphs>();
  return {[p] { p->Draw(); }, {}};
}

void BM_PixmanGlyphs(benchmark::State& state) {
  const PairedSide side = PixmanGlyphs();
  for (auto _ : state) side.run();
}

BENCHMARK(BM_DrawTextCold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawTextWarm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PixmanGlyphs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypingStep)->Unit(benchmark::kMicrosecond);

void RegisterPairs() {
  RegisterPaired("DrawTextCold", [] { return PairedSides{DrawCold(), PixmanGlyphs(), {}}; });
  RegisterPaired("DrawTextWarm", [] {
    auto rasterised = std::make_shared<bool>(false);
    return PairedSides{DrawWarm(rasterised), PixmanGlyphs(),
                       [rasterised] { return std::string(*rasterised ? "glyphs were rasterised again" : ""); }};
  });
}

void PrintLine(const char* what, const char* ours) {
  auto& t = Timings();
  if (!t.count(ours)) return;
  std::printf("%-30s %9.1f us  %6.3f%% of a tick\n", what, t[ours], 100.0 * t[ours] * 1e-6 / kTickSeconds);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RegisterPairs();
  CTimingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n100-character line, per engine tick (40 ms):\n");
  PrintLine("DrawText, cold glyph cache", "BM_DrawTextCold");
  PrintLine("DrawText, warm glyph cache", "BM_DrawTextWarm");
  PrintLine("typing step (2 of 52)", "BM_TypingStep");
  auto& t = Timings();
  if (t.count("BM_DrawTextCold") && t.count("BM_DrawTextWarm") && t["BM_DrawTextWarm"] > 0)
    std::printf("the glyph cache saves %.1fx\n", t["BM_DrawTextCold"] / t["BM_DrawTextWarm"]);
  PrintPairedHeading("the same cached glyphs composited by pixman");
  PrintPaired("DrawText, cold glyph cache", "DrawTextCold", "pixman glyphs");
  PrintPaired("DrawText, warm glyph cache", "DrawTextWarm", "pixman glyphs");
  benchmark::Shutdown();
  return 0;
}
