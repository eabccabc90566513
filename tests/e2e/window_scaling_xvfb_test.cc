// The scaled SDL window on a virtual X server: a window started at twice
// the picture's size shows it doubled, a window resized to an odd size
// letterboxes it, the pointer in the window lands on the right picture
// coordinate, and the game's client area stays the picture's size.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/test_picture.h"
#include "platform/picture_fit.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_readback.h"
#include "tests/e2e/x11_fixture.h"


namespace {

using namespace platform;
using x11test::CDriverAllocations;

// How long a window may take to show a change: generous, since the tests
// share the machine with others (and sanitizers); a wait ends as soon as
// the change is there.
constexpr int kPatienceMs = 10000;

// Handles what SDL reports until `done` holds or `ms` have passed; the
// messages that came are kept in *seen. True when `done` held.
bool PumpUntil(IPlatform& p, int ms, const std::function<bool()>& done,
               std::vector<Message>* seen = nullptr) {
  Message m;
  const uint32_t end = p.Clock().TickCount() + static_cast<uint32_t>(ms);
  while (!done()) {
    const uint32_t now = p.Clock().TickCount();
    if (now >= end) return false;
    if (p.Queue().Get(&m, std::min<uint32_t>(end - now, 20)) && seen) seen->push_back(m);
  }
  return true;
}

void Pump(IPlatform& p, int ms) {
  PumpUntil(p, ms, [] { return false; });
}

SdlWindowGeometry GeometryOf(IWindow* w) {
  SdlWindowGeometry g;
  EXPECT_TRUE(GetSdlWindowGeometry(w, &g));
  return g;
}

bool WindowIs(IWindow* w, int width, int height) {
  SdlWindowGeometry g;
  return GetSdlWindowGeometry(w, &g) && g.windowWidth == width && g.windowHeight == height &&
         g.outputWidth == width && g.outputHeight == height;
}

void PresentTestPicture(IWindow* w) {
  std::vector<uint32_t> pixels = MakeTestPicture(kPictureWidth, kPictureHeight);
  w->Present(pixels.data(), kPictureWidth, kPictureHeight, kPictureWidth,
             {0, 0, kPictureWidth, kPictureHeight});
}

SdlOptions Scaled(int factor, bool fit, ScaleFilter filter) {
  SdlOptions o;
  o.scale.factor = factor;
  o.scale.fit = fit;
  o.scale.filter = filter;
  o.controllers = false;
  return o;
}

TEST(SdlScaledWindow, DoubledWindowShowsThePictureDoubledAndLetterboxesWhenResized) {
  x11test::CVirtualDisplay x("2048x1536x24");  // room for a 2x window
  ASSERT_TRUE(x.Error().empty()) << x.Error();
  CDriverAllocations drivers;
  std::string error;
  auto p = CreateSdlPlatform(Scaled(2, false, ScaleFilter::kNearest), &error);
  ASSERT_TRUE(p) << error;
  IWindow* w = p->CreateMainWindow("Velmora", kPictureWidth, kPictureHeight, kMainWindowStyle);
  ASSERT_TRUE(w);
  w->Show();
  ASSERT_TRUE(PumpUntil(*p, kPatienceMs, [&] { return WindowIs(w, 1600, 1200); }))
      << GeometryOf(w).windowWidth << "x" << GeometryOf(w).windowHeight;
  int cw = 0, ch = 0;
  w->GetClientSize(&cw, &ch);
  EXPECT_EQ(cw, kPictureWidth);  // the game's client area is the picture
  EXPECT_EQ(ch, kPictureHeight);

  // Every picture pixel is a sharp 2x2 square.
  PresentTestPicture(w);
  Pump(*p, 100);
  std::vector<uint32_t> shown;
  int sw = 0, sh = 0;
  ASSERT_TRUE(ReadBackSdlWindow(w, &shown, &sw, &sh, &error)) << error;
  ASSERT_EQ(sw, 1600) << SdlRendererName(w);
  ASSERT_EQ(sh, 1200);
  int wrong = 0;
  for (int y = 0; y < sh && wrong < 5; ++y) {
    for (int x0 = 0; x0 < sw && wrong < 5; ++x0) {
      const uint32_t got = shown[static_cast<size_t>(y) * sw + x0] & 0xFFFFFFu;
      const uint32_t want = TestPicturePixel(x0 / 2, y / 2) & 0xFFFFFFu;
      if (got != want) {
        ADD_FAILURE() << "(" << x0 << "," << y << ") shows " << std::hex << got << " not " << want
                      << " with " << SdlRendererName(w);
        ++wrong;
      }
    }
  }

  // The desktop makes the window 1001x677: too small for 2x, so 1x in the
  // middle, (100, 38) to (900, 638), with black bars around.
  SDL_SetWindowSize(NativeSdlWindow(w), 1001, 677);
  ASSERT_TRUE(PumpUntil(*p, kPatienceMs, [&] { return WindowIs(w, 1001, 677); }));
  const SdlWindowGeometry g = GeometryOf(w);
  EXPECT_EQ(g.fit.x, 100);
  EXPECT_EQ(g.fit.y, 38);
  EXPECT_EQ(g.fit.width, 800);
  EXPECT_EQ(g.fit.height, 600);
  std::vector<uint32_t> out;
  int ow = 0, oh = 0;
  ASSERT_TRUE(ReadBackSdlOutput(w, &out, &ow, &oh, &error)) << error;
  ASSERT_EQ(ow, 1001);
  ASSERT_EQ(oh, 677);
  size_t badBar = 0, badPicture = 0;
  for (int y = 0; y < oh; ++y) {
    for (int x0 = 0; x0 < ow; ++x0) {
      const uint32_t got = out[static_cast<size_t>(y) * ow + x0] & 0xFFFFFFu;
      const bool inPicture = x0 >= 100 && x0 < 900 && y >= 38 && y < 638;
      if (!inPicture) {
        badBar += got != 0;
      } else {
        badPicture += got != (TestPicturePixel(x0 - 100, y - 38) & 0xFFFFFFu);
      }
    }
  }
  EXPECT_EQ(badBar, 0u);
  EXPECT_EQ(badPicture, 0u);

  // The pointer at window points: on the picture, and on a bar (outside
  // the picture, as outside a window's client area).
  struct Point {
    int wx, wy, x, y;
  } points[] = {{500, 338, 400, 300}, {100, 38, 0, 0}, {899, 637, 799, 599}, {50, 338, -50, 300}};
  for (const Point& pt : points) {
    std::vector<Message> seen;
    SDL_WarpMouseInWindow(NativeSdlWindow(w), pt.wx, pt.wy);
    const intptr_t want = MakePointLParam(pt.x, pt.y);
    EXPECT_TRUE(PumpUntil(
        *p, 2000,
        [&] {
          for (const Message& m : seen)
            if (m.message == WM_MOUSEMOVE && m.lParam == want) return true;
          return false;
        },
        &seen))
        << "no WM_MOUSEMOVE at " << pt.x << "," << pt.y << " for window point " << pt.wx << ","
        << pt.wy;
    int cx = 0, cy = 0;
    ASSERT_TRUE(w->GetCursorPos(&cx, &cy));
    EXPECT_EQ(cx, pt.x);
    EXPECT_EQ(cy, pt.y);
  }

  // A game asking for another client size gets it, and the window becomes
  // that picture at the scale it started with; asking for the size it has
  // leaves the window as the player made it.
  w->SetClientSize(640, 480);
  w->GetClientSize(&cw, &ch);
  EXPECT_EQ(cw, 640);
  EXPECT_EQ(ch, 480);
  EXPECT_TRUE(PumpUntil(*p, kPatienceMs, [&] { return WindowIs(w, 1280, 960); }));
  SDL_SetWindowSize(NativeSdlWindow(w), 1001, 677);
  ASSERT_TRUE(PumpUntil(*p, kPatienceMs, [&] { return WindowIs(w, 1001, 677); }));
  w->SetClientSize(640, 480);
  Pump(*p, 200);
  EXPECT_TRUE(WindowIs(w, 1001, 677));
}

TEST(SdlScaledWindow, FitStartsAtTheLargestWindowTheDesktopHolds) {
  x11test::CVirtualDisplay x("2048x1536x24");  // room for a 2x window
  ASSERT_TRUE(x.Error().empty()) << x.Error();
  CDriverAllocations drivers;
  struct Case {
    ScaleFilter filter;
    int width, height;
  } cases[] = {
      {ScaleFilter::kNearest, 1600, 1200},  // 2.56x is not whole: 2x
      {ScaleFilter::kLinear, 2048, 1536},   // all of it
  };
  for (const Case& c : cases) {
    std::string error;
    auto p = CreateSdlPlatform(Scaled(1, true, c.filter), &error);
    ASSERT_TRUE(p) << error;
    IWindow* w = p->CreateMainWindow("Velmora", kPictureWidth, kPictureHeight, kMainWindowStyle);
    ASSERT_TRUE(w);
    w->Show();
    // With many virtual servers starting at once, SDL now and then reports
    // a usable area other than this screen's; the window must fit what SDL
    // reports.
    SDL_Rect usable{};
    SDL_GetDisplayUsableBounds(0, &usable);
    int width = c.width, height = c.height;
    if (usable.w != 2048 || usable.h != 1536)
      ScaledWindowSize(Scaled(1, true, c.filter).scale, kPictureWidth, kPictureHeight, usable.w, usable.h, &width,
                       &height);
    EXPECT_TRUE(PumpUntil(*p, kPatienceMs, [&] { return WindowIs(w, width, height); }))
        << GeometryOf(w).windowWidth << "x" << GeometryOf(w).windowHeight << " filter "
        << static_cast<int>(c.filter) << ", usable " << usable.w << "x" << usable.h;
  }
}

TEST(SdlScaledWindow, LinearFillsAnOddWindowSmoothly) {
  x11test::CVirtualDisplay x("2048x1536x24");  // room for a 2x window
  ASSERT_TRUE(x.Error().empty()) << x.Error();
  CDriverAllocations drivers;
  std::string error;
  auto p = CreateSdlPlatform(Scaled(1, false, ScaleFilter::kLinear), &error);
  ASSERT_TRUE(p) << error;
  IWindow* w = p->CreateMainWindow("Velmora", kPictureWidth, kPictureHeight, kMainWindowStyle);
  ASSERT_TRUE(w);
  w->Show();
  ASSERT_TRUE(PumpUntil(*p, kPatienceMs, [&] { return WindowIs(w, 800, 600); }));
  PresentTestPicture(w);
  SDL_SetWindowSize(NativeSdlWindow(w), 1000, 700);
  ASSERT_TRUE(PumpUntil(*p, kPatienceMs, [&] { return WindowIs(w, 1000, 700); }));
  // 933x700 at (33, 0): bars of 33 and 34 pixels left and right.
  const SdlWindowGeometry g = GeometryOf(w);
  EXPECT_EQ(g.fit.x, 33);
  EXPECT_EQ(g.fit.width, 933);
  EXPECT_EQ(g.fit.height, 700);
  std::vector<uint32_t> out;
  int ow = 0, oh = 0;
  ASSERT_TRUE(ReadBackSdlOutput(w, &out, &ow, &oh, &error)) << error;
  ASSERT_EQ(ow, 1000);
  ASSERT_EQ(oh, 700);
  auto at = [&](int x0, int y) { return out[static_cast<size_t>(y) * ow + x0] & 0xFFFFFFu; };
  for (int y : {0, 350, 699}) {
    EXPECT_EQ(at(0, y), 0u);
    EXPECT_EQ(at(32, y), 0u);
    EXPECT_EQ(at(966, y), 0u);
    EXPECT_EQ(at(999, y), 0u);
  }
  // Inside a colour bar the colour is the bar's; where two bars meet the
  // filter blends them.
  const uint32_t first = TestPicturePixel(50, 150) & 0xFFFFFFu;
  const uint32_t second = TestPicturePixel(150, 150) & 0xFFFFFFu;
  EXPECT_EQ(at(33 + 58, 175), first);   // picture (50, 150)
  EXPECT_EQ(at(33 + 175, 175), second);  // picture (150, 150)
  int blended = 0;
  for (int x0 = 33 + 110; x0 < 33 + 124; ++x0) {
    const uint32_t c = at(x0, 175);
    blended += c != first && c != second;
  }
  EXPECT_GT(blended, 0) << "no smoothing with " << SdlRendererName(w);
}

}  // namespace
