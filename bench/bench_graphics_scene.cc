// ComposeFrame of a typical scene against pixman composing the same layer
// stack: an opaque background, two 32-bit characters with soft edges, a
// translucent message window with an outlined text layer, and a name plate.
// Measured with the whole screen dirty, with only the text area dirty (one
// tick of typing) and with nothing dirty (an idle tick, updates included).
// The summary gives each figure as a share of the 40 ms engine tick, and
// the ratios against pixman from paired rounds (see timing_reporter.h).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/timing_reporter.h"
#include "graphics/compositor.h"
#include "graphics/scene_object.h"
#include "platform/platform.h"

namespace {

constexpr int kW = 800, kH = 600;
constexpr double kTickSeconds = 0.040;
// "今日はいい天気ですね。" and more, three lines of message text.
constexpr char kMessage[] =
    "\x8D\xA1\x93\xFA\x82\xCD\x82\xA2\x82\xA2\x93\x56\x8B\x43\x82\xC5\x82\xB7\x82\xCB\x81\x42"
    "\x8E\x84\x82\xCD\x82\xA0\x82\xC8\x82\xBD\x82\xAA\x8D\x44\x82\xAB\x82\xBE\x82\xE6\x81\x42\n"
    "\x81\x75\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD\x81\x76\x82\xC6\x8C\xBE\x82\xC1\x82\xBD\x81\x42\n"
    "Velmora test line 3";
constexpr char kName[] = "\x96\xBC\x91\x4F";  // 名前

// A character picture: an upright ellipse with a soft edge, alpha 0 outside.
void PaintCharacter(CSurface& s, uint32_t colour) {
  // Fixed bench inputs: these cannot fail, and the loop measures only.
  static_cast<void>(s.Create(400, 560));
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x) {
      // The distance d is 1 on the rim of the ellipse. Alpha climbs from 0 there to full at d =
      // 0.975, so the soft band is 1/40 of each radius: about 4.5 pixels at the sides and 6.75 at
      // the top and bottom.
      const double dx = (x - 200) / 180.0, dy = (y - 280) / 270.0;
      const double d = std::sqrt(dx * dx + dy * dy);
      const double a = std::clamp((1.0 - d) * 40.0, 0.0, 1.0);
      // The mask drops the alpha byte of `colour`, so only the ellipse decides the alpha. The x ^
      // y term varies the low bits, so that the picture is not one flat colour.
      s.SetPixel((static_cast<uint32_t>(a * 255) << 24) | ((colour ^ static_cast<uint32_t>(x ^ y)) & 0xFFFFFF), x, y);
    }
}

// The objects point at `services`, which points at the font service, so a Scene must stay where it
// was built. The declaration order matters too: members are destroyed in reverse, so the objects
// go before the services and fonts they refer to.
struct Scene {
  std::unique_ptr<platform::IFontService> fonts;
  SceneServices services;
  std::array<CSceneObject, kSceneObjectCount> objects;
  CSurface back;

  Scene() {
    std::string error;
    fonts = platform::CreateFontService({}, &error);
    services.fonts = fonts.get();
    for (int i = 0; i < kSceneObjectCount; ++i) {
      // Ids start at 1 while the array starts at 0: objects[8], the message window, has id 9.
      objects[i].id = i + 1;
      objects[i].SetServices(&services);
    }
    static_cast<void>(back.Create(kW, kH));
    back.opacity = 255;
    back.SetUseAlpha(false);

    CSceneObject& bg = objects[0];
    bg.Reset(0);
    static_cast<void>(bg.Layer(0).Create(kW, kH));
    // Red grows from left to right and green from top to bottom, each from 0 to 254 (799 * 255 /
    // 800 = 254), with full alpha everywhere.
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) bg.Layer(0).SetPixel(0xFF000000u | static_cast<uint32_t>(x * 255 / kW) << 16 | static_cast<uint32_t>(y * 255 / kH) << 8 | 0x40u, x, y);
    bg.Layer(0).SetVisible(true);
    bg.SetOpacity(255);

    for (int c = 0; c < 2; ++c) {
      CSceneObject& chr = objects[1 + c];
      chr.Reset(0);
      PaintCharacter(chr.Layer(0), c ? 0xFFC08060 : 0xFF6080C0);
      chr.Layer(0).SetVisible(true);
      chr.SetOpacity(255);
      // The pictures are 400 wide, so at -20 and 420 one overhangs the left edge of the screen and
      // the other the right edge by 20 pixels. This brings clipping into the measurement.
      chr.MoveTo(c ? 420 : -20, 40);
    }

    CSceneObject& meswin = objects[8];
    meswin.Reset(CSceneObject::kKindMessageWindow);
    static_cast<void>(meswin.Layer(0).Create(760, 150));
    meswin.Layer(0).Fill(0xC0202040);
    meswin.Layer(0).SetVisible(true);
    meswin.SetTextArea(CRect(24, 16, 736, 136));
    meswin.RenderText(kMessage);
    meswin.SetOpacity(255);
    // Set after the object-wide SetOpacity so that 200 is the value that stands for this layer.
    // Together with the pixel alpha of 0xC0 the window covers at about 192 * 200 / 255 = 150 of
    // 255.
    meswin.Layer(0).opacity = 200;
    meswin.MoveTo(20, 430);

    CSceneObject& plate = objects[9];
    CTextStyle style;
    style.SetText(kName);
    plate.MakeTextLabel(style, 2, 2, 0, true, 0);
    plate.MoveTo(40, 396);

    // Composes once so that the marks left by building the scene are used up. The idle bench
    // relies on this: it treats any composed frame as an error.
    ComposeFrame(objects, back, false);
  }
};

// One scene shared by all benches and by the pixman copy. The benches only mark layers dirty,
// update and compose, so none may move or repaint an object without changing what the others
// measure.
Scene& TheScene() {
  static Scene scene;
  return scene;
}

void BM_ComposeFullScreen(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) {
    // The background covers the screen, so marking it makes the whole screen dirty. It has to be
    // marked again in each iteration, because a compose with nothing marked returns false and ends
    // the bench with an error.
    s.objects[0].MarkDirty();
    if (!ComposeFrame(s.objects, s.back, false)) state.SkipWithError("nothing composed");
    benchmark::DoNotOptimize(s.back.Pixels());
  }
}

void BM_ComposeTextArea(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) {
    s.objects[8].Layer(CSceneObject::kTextLayer).MarkDirty();
    if (!ComposeFrame(s.objects, s.back, false)) state.SkipWithError("nothing composed");
    benchmark::DoNotOptimize(s.back.Pixels());
  }
}

// An idle tick: every object updated, nothing changed, nothing composed.
void BM_IdleTick(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) {
    bool busy = false;
    // The |= operator does not short-circuit, so every object is updated even once one has
    // reported busy.
    for (CSceneObject& o : s.objects) busy |= o.Update();
    // The test is the reverse of the other benches: here a composed frame is the failure.
    if (ComposeFrame(s.objects, s.back, false)) state.SkipWithError("an idle tick composed");
    benchmark::DoNotOptimize(busy);
  }
}

// The same stack through pixman (premultiplied copies of the same pixels):
// SRC for the background, OVER for the rest, the window through a solid mask.
struct PixmanScene {
  // `image` uses the storage of `bits` without copying it. Moving a Layer keeps that storage at
  // its address, but a copy would have an image that still points at the original's pixels.
  struct Layer {
    std::vector<uint32_t> bits;
    pixman_image_t* image = nullptr;
    int x = 0, y = 0, w = 0, h = 0;
    uint8_t opacity = 255;
  };
  std::vector<Layer> layers;
  std::vector<uint32_t> backBits = std::vector<uint32_t>(kW * kH);
  // Must stay declared after backBits, whose data pointer it takes during initialisation.
  pixman_image_t* back = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, backBits.data(), kW * 4);

  // Takes a snapshot of the created and visible layers in object and layer order, which becomes
  // the painting order, bottom first. Later changes to the scene are not followed.
  PixmanScene() {
    Scene& s = TheScene();
    for (const CSceneObject& o : s.objects)
      for (int i = 0; i < CSceneObject::kLayerCount; ++i) {
        const CSurface& l = o.Layer(i);
        if (!l.IsCreated() || !l.Visible()) continue;
        Layer p;
        p.w = l.Width(), p.h = l.Height(), p.x = o.x + l.x, p.y = o.y + l.y, p.opacity = l.opacity;
        p.bits.resize(l.PixelCount());
        for (size_t k = 0; k < p.bits.size(); ++k) {
          const uint32_t v = l.Pixels()[k], a = v >> 24;
          // pixman's OVER expects colours already multiplied by alpha. The window fill 0xC0202040
          // has a = 192, so 0x20 becomes 32 * 192 / 255 = 24 and 0x40 becomes 48, giving
          // 0xC0181830.
          auto pm = [&](int shift) { return (((v >> shift) & 0xFF) * a / 255) << shift; };
          p.bits[k] = (a << 24) | pm(16) | pm(8) | pm(0);
        }
        p.image = pixman_image_create_bits(PIXMAN_a8r8g8b8, p.w, p.h, p.bits.data(), p.w * 4);
        layers.push_back(std::move(p));
      }
  }
  ~PixmanScene() {
    for (Layer& l : layers) pixman_image_unref(l.image);
    pixman_image_unref(back);
  }
  // Clips each layer to the given area and skips those outside it. For the character at x = -20
  // and a full-screen area, x0 is 0, the source starts at column 20 and 380 columns are drawn. The
  // first layer drawn replaces what is in `back`, so it must cover the whole area, as the
  // background does.
  void Compose(int left, int top, int right, int bottom) {
    bool first = true;
    for (Layer& l : layers) {
      const int x0 = std::max(left, l.x), y0 = std::max(top, l.y);
      const int x1 = std::min(right, l.x + l.w), y1 = std::min(bottom, l.y + l.h);
      if (x0 >= x1 || y0 >= y1) continue;
      pixman_image_t* mask = nullptr;
      if (l.opacity < 255) {
        // Multiplying by 257 widens 8 bits to 16 exactly: 255 becomes 65535 and 200 becomes 51400.
        // Only the alpha of the mask counts here.
        pixman_color_t c = {0, 0, 0, static_cast<uint16_t>(l.opacity * 257)};
        mask = pixman_image_create_solid_fill(&c);
      }
      pixman_image_composite32(first ? PIXMAN_OP_SRC : PIXMAN_OP_OVER, l.image, mask, back, x0 - l.x, y0 - l.y, 0, 0,
                               x0, y0, x1 - x0, y1 - y0);
      if (mask) pixman_image_unref(mask);
      first = false;
    }
  }
};

void BM_PixmanFullScreen(benchmark::State& state) {
  PixmanScene p;
  for (auto _ : state) {
    p.Compose(0, 0, kW, kH);
    benchmark::DoNotOptimize(p.backBits.data());
  }
}

void BM_PixmanTextArea(benchmark::State& state) {
  PixmanScene p;
  const CSceneObject& meswin = TheScene().objects[8];
  // Read once before timing. It is the rectangle of the layer that the other bench marks dirty, so
  // both sides cover the same area.
  const CRect text = meswin.ScreenBounds(CSceneObject::kTextLayer);
  for (auto _ : state) {
    p.Compose(text.left, text.top, text.right, text.bottom);
    benchmark::DoNotOptimize(p.backBits.data());
  }
}

BENCHMARK(BM_ComposeFullScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PixmanFullScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComposeTextArea)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PixmanTextArea)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleTick)->Unit(benchmark::kMicrosecond);

// Ours marks what a tick marks and composes; an empty compose voids the pair.
PairedSides ComposePair(bool textOnly) {
  // Shared between the timed closure and the final check, so the check sees what any of the runs
  // recorded.
  auto composedNothing = std::make_shared<bool>(false);
  auto pixman = std::make_shared<PixmanScene>();
  const CRect area = textOnly ? TheScene().objects[8].ScreenBounds(CSceneObject::kTextLayer) : CRect(0, 0, kW, kH);
  PairedSide ours{[textOnly, composedNothing] {
    Scene& s = TheScene();
    if (textOnly) s.objects[8].Layer(CSceneObject::kTextLayer).MarkDirty();
    else s.objects[0].MarkDirty();
    if (!ComposeFrame(s.objects, s.back, false)) *composedNothing = true;
    benchmark::DoNotOptimize(s.back.Pixels());
  }, {}};
  PairedSide peer{[pixman, area] {
    pixman->Compose(area.left, area.top, area.right, area.bottom);
    benchmark::DoNotOptimize(pixman->backBits.data());
  }, {}};
  return {ours, peer, [composedNothing] { return std::string(*composedNothing ? "nothing composed" : ""); }};
}

// Timings are in microseconds: 400 us is 1% of the 40 ms tick. The count test skips benches that
// were filtered out, and keeps operator[] from adding an empty entry for them.
void PrintLine(const char* what, const char* ours) {
  auto& t = Timings();
  if (!t.count(ours)) return;
  std::printf("%-28s %9.1f us  %6.3f%% of a tick\n", what, t[ours], 100.0 * t[ours] * 1e-6 / kTickSeconds);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Builds the scene now, so that its cost does not fall into the first bench that asks for it.
  TheScene();
  RegisterPaired("ComposeFullScreen", [] { return ComposePair(false); });
  RegisterPaired("ComposeTextArea", [] { return ComposePair(true); });
  CTimingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nper engine tick (40 ms):\n");
  PrintLine("full recompose", "BM_ComposeFullScreen");
  PrintLine("text area recompose", "BM_ComposeTextArea");
  PrintLine("idle tick", "BM_IdleTick");
  PrintPairedHeading("the same layer stack composed by pixman");
  PrintPaired("full recompose", "ComposeFullScreen", "pixman");
  PrintPaired("text area recompose", "ComposeTextArea", "pixman");
  benchmark::Shutdown();
  return 0;
}
