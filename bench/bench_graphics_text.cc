// DrawText of a 100-character Japanese line with a cold glyph cache (every
// glyph rasterised) and a warm one (every glyph cached), one tick of typing
// (layout of 50 characters, 2 drawn), against pixman compositing the same
// cached glyphs as a8 masks in a solid colour. The summary gives each figure as
// a share of the 40 ms engine tick.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <map>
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

void BM_DrawTextCold(benchmark::State& state) {
  const CTextStyle style = LineStyle();
  CSurface surface;
  surface.Create(kChars * 22, 30);
  for (auto _ : state) {
    state.PauseTiming();
    auto fonts = NewFonts();
    fonts->CreateFont(style.CreateStyleFont());  // the face is open, its cache empty
    state.ResumeTiming();
    int32_t x = 0, y = 0;
    DrawText(surface, style, fonts.get(), &x, &y, 0, kDrawWholeText);
    benchmark::DoNotOptimize(surface.Pixels());
    state.PauseTiming();
    fonts.reset();
    state.ResumeTiming();
  }
}

void BM_DrawTextWarm(benchmark::State& state) {
  const CTextStyle style = LineStyle();
  auto fonts = NewFonts();
  CSurface surface;
  surface.Create(kChars * 22, 30);
  const uint64_t before = [&] {
    int32_t x = 0, y = 0;
    DrawText(surface, style, fonts.get(), &x, &y, 0, kDrawWholeText);
    return fonts->RasterisedGlyphs();
  }();
  for (auto _ : state) {
    int32_t x = 0, y = 0;
    DrawText(surface, style, fonts.get(), &x, &y, 0, kDrawWholeText);
    benchmark::DoNotOptimize(surface.Pixels());
  }
  if (fonts->RasterisedGlyphs() != before) state.SkipWithError("glyphs were rasterised again");
}

// One tick of the message window: 50 characters shown, the next 2 typed.
void BM_TypingStep(benchmark::State& state) {
  const CTextStyle style = LineStyle();
  auto fonts = NewFonts();
  CSurface surface;
  surface.Create(kChars * 22, 30);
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
void BM_PixmanGlyphs(benchmark::State& state) {
  const CTextStyle style = LineStyle();
  auto fonts = NewFonts();
  auto font = fonts->CreateFont(style.CreateStyleFont());
  struct Mask {
    std::vector<uint8_t> bits;
    pixman_image_t* image = nullptr;
    int x = 0, y = 0;
  };
  std::vector<Mask> masks;
  CTextCursor cursor(style.Text(), style.size);
  for (; cursor.Character() != 0; cursor.Advance()) {
    const platform::GlyphBitmap* g = font->GetGlyph(cursor.Character());
    if (!g || g->blackBoxY == 0) continue;
    Mask m;
    m.bits.resize(g->bits.size());
    for (size_t k = 0; k < g->bits.size(); ++k) m.bits[k] = static_cast<uint8_t>(g->bits[k] ? 4 * g->bits[k] - 1 : 0);
    m.image = pixman_image_create_bits(PIXMAN_a8, static_cast<int>(g->pitch), static_cast<int>(g->blackBoxY),
                                       reinterpret_cast<uint32_t*>(m.bits.data()), static_cast<int>(g->pitch));
    m.x = cursor.Dx() + g->originX;
    m.y = cursor.Dy() - g->originY + font->Ascent() + 1;
    masks.push_back(std::move(m));
  }
  std::vector<uint32_t> bits(kChars * 22 * 30);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kChars * 22, 30, bits.data(), kChars * 22 * 4);
  pixman_color_t white = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  pixman_image_t* colour = pixman_image_create_solid_fill(&white);
  for (auto _ : state) {
    for (const Mask& m : masks)
      pixman_image_composite32(PIXMAN_OP_OVER, colour, m.image, dst, 0, 0, 0, 0, m.x, m.y,
                               pixman_image_get_width(m.image), pixman_image_get_height(m.image));
    benchmark::DoNotOptimize(bits.data());
  }
  for (Mask& m : masks) pixman_image_unref(m.image);
  pixman_image_unref(colour);
  pixman_image_unref(dst);
}

BENCHMARK(BM_DrawTextCold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawTextWarm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PixmanGlyphs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypingStep)->Unit(benchmark::kMicrosecond);

void PrintLine(const char* what, const char* ours, const char* peer) {
  auto& t = Timings();
  if (!t.count(ours)) return;
  std::printf("%-30s %9.1f us  %6.3f%% of a tick", what, t[ours], 100.0 * t[ours] * 1e-6 / kTickSeconds);
  if (peer && t.count(peer) && t[ours] > 0) std::printf("   vs pixman glyphs %5.2fx", t[peer] / t[ours]);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CTimingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n100-character line, per engine tick (40 ms); pixman ratio above 1 = faster:\n");
  PrintLine("DrawText, cold glyph cache", "BM_DrawTextCold", "BM_PixmanGlyphs");
  PrintLine("DrawText, warm glyph cache", "BM_DrawTextWarm", "BM_PixmanGlyphs");
  PrintLine("typing step (2 of 52)", "BM_TypingStep", nullptr);
  auto& t = Timings();
  if (t.count("BM_DrawTextCold") && t.count("BM_DrawTextWarm") && t["BM_DrawTextWarm"] > 0)
    std::printf("the glyph cache saves %.1fx\n", t["BM_DrawTextCold"] / t["BM_DrawTextWarm"]);
  benchmark::Shutdown();
  return 0;
}
