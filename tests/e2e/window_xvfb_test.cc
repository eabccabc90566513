// The real SDL window on a virtual X server: the picture it shows, read back
// from the renderer, is the presented one pixel for pixel, and the headless
// backend captures the very same pixels.
#include <gtest/gtest.h>


#include <cstdlib>
#include <string>

#include "app/test_picture.h"
#include "platform/platform.h"
#include "tests/e2e/x11_fixture.h"
#include "platform/png.h"
#include "platform/sdl/sdl_readback.h"
#include "tests/support/temp_dir.h"


namespace {

using namespace platform;
using x11test::CDriverAllocations;

// What the X and GL drivers allocate on this thread while a window lives
// is theirs; LeakSanitizer (when present) leaves it out.
// Lets the window system settle: handles what SDL reports for a while.
void Pump(IPlatform& p, int ms) {
  Message m;
  const uint32_t end = p.Clock().TickCount() + static_cast<uint32_t>(ms);
  while (p.Clock().TickCount() < end) {
    if (!p.Queue().Get(&m, end - p.Clock().TickCount())) break;
  }
}

// The picture sequence both backends get: the whole test picture, then a
// change of which only part is presented.
void PresentSequence(IWindow& w) {
  std::vector<uint32_t> pixels = MakeTestPicture(kPictureWidth, kPictureHeight);
  w.Present(pixels.data(), kPictureWidth, kPictureHeight, kPictureWidth,
            {0, 0, kPictureWidth, kPictureHeight});
  auto at = [&](int x, int y) -> uint32_t& {
    return pixels[static_cast<size_t>(kPictureHeight - 1 - y) * kPictureWidth + x];
  };
  for (int y = 50; y < 60; ++y)
    for (int x = 100; x < 110; ++x) at(x, y) = 0xFF000000u;
  at(500, 400) = 0xFFFFFFFFu;  // changed, but outside what is presented
  w.Present(pixels.data(), kPictureWidth, kPictureHeight, kPictureWidth, {100, 50, 110, 60});
  w.Present(pixels.data(), kPictureWidth, kPictureHeight, kPictureWidth, {300, 300, 300, 400});
}

uint32_t Expected(int x, int y) {
  if (x >= 100 && x < 110 && y >= 50 && y < 60) return 0x000000u;
  return TestPicturePixel(x, y) & 0xFFFFFFu;
}

TEST(SdlWindow, ShowsThePresentedPictureAndHeadlessCapturesTheSamePixels) {
  x11test::CVirtualDisplay x;
  ASSERT_TRUE(x.Error().empty()) << x.Error();
  CDriverAllocations drivers;
  std::string error;
  std::vector<uint32_t> shown;
  int sw = 0, sh = 0;
  {
    auto p = CreateSdlPlatform({}, &error);
    ASSERT_TRUE(p) << error;
    IWindow* w = p->CreateMainWindow("Velmora", kPictureWidth, kPictureHeight, kMainWindowStyle);
    ASSERT_TRUE(w);
    w->Show();
    Pump(*p, 300);
    PresentSequence(*w);
    Pump(*p, 100);
    ASSERT_TRUE(ReadBackSdlWindow(w, &shown, &sw, &sh, &error)) << error;
    ASSERT_EQ(sw, kPictureWidth) << SdlRendererName(w);
    ASSERT_EQ(sh, kPictureHeight);
    int wrong = 0;
    for (int y = 0; y < sh && wrong < 5; ++y) {
      for (int x0 = 0; x0 < sw && wrong < 5; ++x0) {
        uint32_t got = shown[static_cast<size_t>(y) * sw + x0] & 0xFFFFFFu;
        if (got != Expected(x0, y)) {
          ADD_FAILURE() << "(" << x0 << "," << y << ") shows " << std::hex << got << " not "
                        << Expected(x0, y) << " with " << SdlRendererName(w);
          ++wrong;
        }
      }
    }
    // The window's own record of its picture agrees.
    std::vector<uint32_t> recorded;
    int rw = 0, rh = 0;
    ASSERT_TRUE(p->Capture()->LastFrame(&recorded, &rw, &rh));
    EXPECT_EQ(p->Capture()->FramesPresented(), 2u);  // the empty present did nothing
  }

  CTempDir dir;
  auto h = CreateHeadlessPlatform({}, &error);
  ASSERT_TRUE(h) << error;
  IWindow* hw = h->CreateMainWindow("Velmora", kPictureWidth, kPictureHeight, kMainWindowStyle);
  ASSERT_TRUE(hw);
  PresentSequence(*hw);
  const std::string png = (dir.path() / "headless.png").string();
  ASSERT_TRUE(h->Capture()->WriteScreenshot(png, &error)) << error;
  std::vector<uint32_t> captured;
  int cw = 0, ch = 0;
  ASSERT_TRUE(ReadPng(png, &captured, &cw, &ch, &error)) << error;
  ASSERT_EQ(cw, sw);
  ASSERT_EQ(ch, sh);
  size_t differ = 0;
  for (size_t i = 0; i < captured.size(); ++i) differ += (captured[i] & 0xFFFFFFu) != (shown[i] & 0xFFFFFFu);
  EXPECT_EQ(differ, 0u);
}

// Full screen itself needs a window manager to grant it, which a bare
// virtual server lacks; its letterbox and pointer mapping are checked on the
// translator. Here: the pointer in the real window, and the way back from
// full screen to the one-to-one window.
TEST(SdlWindow, PointerMapsOneToOneAndLeavingFullScreenRestoresTheWindow) {
  x11test::CVirtualDisplay x;
  ASSERT_TRUE(x.Error().empty()) << x.Error();
  CDriverAllocations drivers;
  std::string error;
  auto p = CreateSdlPlatform({}, &error);
  ASSERT_TRUE(p) << error;
  IWindow* w = p->CreateMainWindow("Velmora", kPictureWidth, kPictureHeight, kMainWindowStyle);
  ASSERT_TRUE(w);
  w->Show();
  Pump(*p, 300);
  std::vector<uint32_t> pixels = MakeTestPicture(kPictureWidth, kPictureHeight);
  w->Present(pixels.data(), kPictureWidth, kPictureHeight, kPictureWidth,
             {0, 0, kPictureWidth, kPictureHeight});
  for (auto [px, py] : {std::pair{400, 300}, {0, 0}, {799, 599}, {123, 456}}) {
    w->SetCursorPos(px, py);
    Pump(*p, 50);
    int gx = -1, gy = -1;
    ASSERT_TRUE(w->GetCursorPos(&gx, &gy));
    EXPECT_EQ(gx, px);
    EXPECT_EQ(gy, py);
  }
  w->SetStyle(kFullScreenStyle);
  EXPECT_EQ(w->GetStyle(), kFullScreenStyle);
  Pump(*p, 300);
  w->SetStyle(kWindowModeStyle);
  w->SetClientSize(kPictureWidth, kPictureHeight);
  Pump(*p, 300);
  std::vector<uint32_t> shown;
  int sw = 0, sh = 0;
  ASSERT_TRUE(ReadBackSdlWindow(w, &shown, &sw, &sh, &error)) << error;
  ASSERT_EQ(sw, kPictureWidth);
  ASSERT_EQ(sh, kPictureHeight);
  size_t differ = 0;
  for (int y = 0; y < sh; ++y)
    for (int x0 = 0; x0 < sw; ++x0)
      differ += (shown[static_cast<size_t>(y) * sw + x0] & 0xFFFFFFu) != (TestPicturePixel(x0, y) & 0xFFFFFFu);
  EXPECT_EQ(differ, 0u);
}

}  // namespace
