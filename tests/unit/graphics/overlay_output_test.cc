// The program's own pictures laid over the presented frames: the window
// sees them, the picture that was handed in never does, frames pass
// straight through while nothing is laid over, and taking a picture away
// asks for exactly the area it covered.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/display.h"
#include "graphics/surface.h"

namespace {

// A window: the picture as it stands after every Present, top-down.
class CWindowPicture : public platform::IDisplayOutput {
 public:
  void Present(const uint32_t* pixels, int width, int height, int pitch, const platform::PresentRect& dirty) override {
    ++calls;
    last = pixels;
    rect = dirty;
    if (shown.empty()) {
      w = width;
      h = height;
      shown.assign(static_cast<size_t>(width) * height, 0);
    }
    for (int y = dirty.top; y < dirty.bottom; ++y)
      for (int x = dirty.left; x < dirty.right; ++x) shown[y * w + x] = pixels[(height - 1 - y) * pitch + x];
  }
  uint32_t At(int x, int y) const { return shown[y * w + x]; }

  int calls = 0;
  const uint32_t* last = nullptr;
  platform::PresentRect rect;
  int w = 0, h = 0;
  std::vector<uint32_t> shown;
};

constexpr uint32_t kGame = 0xFF102030u;
constexpr uint32_t kOpaque = 0xFFF0E0D0u;

struct Scene {
  Scene() {
    EXPECT_TRUE(back.Create(64, 48));
    back.Fill(kGame);
    // An overlay: opaque on its left half, clear on its right half.
    EXPECT_TRUE(overlay.Create(10, 6));
    CRect left(0, 0, 5, 6);
    overlay.Fill(kOpaque, &left);
    overlay.x = 20;
    overlay.y = 10;
  }
  void PresentAll() { back.Present(&output); }

  CSurface back, overlay;
  CWindowPicture window;
  COverlayOutput output{&window};
};

TEST(OverlayOutput, FramesPassStraightThroughWhileNothingIsLaidOver) {
  Scene s;
  s.PresentAll();
  EXPECT_EQ(s.window.calls, 1);
  EXPECT_EQ(s.window.last, s.back.Pixels());
  EXPECT_FALSE(s.output.Shown());
}

TEST(OverlayOutput, TheWindowShowsTheOverlayAndTheGamesPictureStaysAsItWas) {
  Scene s;
  s.PresentAll();
  const CRect area = s.output.SetLayer(0, &s.overlay);
  EXPECT_EQ(area, CRect(20, 10, 30, 16));
  s.back.Present(&s.output, &area);
  EXPECT_NE(s.window.last, s.back.Pixels());
  EXPECT_EQ(s.window.At(20, 10), kOpaque);
  EXPECT_EQ(s.window.At(24, 15), kOpaque);
  EXPECT_EQ(s.window.At(25, 10), kGame);  // its clear half shows the game
  EXPECT_EQ(s.window.At(19, 10), kGame);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(s.back.GetPixel(x, y), kGame) << x << "," << y;

  // A frame changing under the overlay keeps it on top; one changing
  // elsewhere is copied as it is.
  CRect changed(0, 0, 64, 12);
  s.back.Fill(0xFF00FF00u, &changed);
  s.back.Present(&s.output, &changed);
  EXPECT_EQ(s.window.At(22, 11), kOpaque);
  EXPECT_EQ(s.window.At(22, 12), kOpaque);
  EXPECT_EQ(s.window.At(27, 11), 0xFF00FF00u);
  EXPECT_EQ(s.window.At(0, 0), 0xFF00FF00u);
  EXPECT_EQ(s.window.rect.bottom, 12);  // only what changed went to the window
}

TEST(OverlayOutput, TakingTheOverlayAwayGivesBackTheAreaItCovered) {
  Scene s;
  s.PresentAll();
  const CRect shownArea = s.output.SetLayer(1, &s.overlay);
  s.back.Present(&s.output, &shownArea);
  ASSERT_EQ(s.window.At(21, 11), kOpaque);

  // Moved: both the old and the new place must be given again.
  CRect moved = s.output.SetLayer(1, nullptr);
  s.overlay.x = 40;
  moved.Union(s.output.SetLayer(1, &s.overlay));
  EXPECT_EQ(moved, CRect(20, 10, 50, 16));
  s.back.Present(&s.output, &moved);
  EXPECT_EQ(s.window.At(21, 11), kGame);
  EXPECT_EQ(s.window.At(41, 11), kOpaque);

  const CRect gone = s.output.SetLayer(1, nullptr);
  EXPECT_EQ(gone, CRect(40, 10, 50, 16));
  EXPECT_FALSE(s.output.Shown());
  s.back.Present(&s.output, &gone);
  EXPECT_EQ(s.window.At(41, 11), kGame);
  EXPECT_EQ(s.window.last, s.back.Pixels());  // straight through again
  EXPECT_EQ(s.output.SetLayer(COverlayOutput::kLayerCount, &s.overlay), CRect());
}

TEST(OverlayOutput, LayersAreDrawnInOrder) {
  Scene s;
  CSurface top;
  ASSERT_TRUE(top.Create(2, 2));
  top.Fill(0xFF0000FFu);
  top.x = 21;
  top.y = 11;
  s.output.SetLayer(1, &top);
  s.output.SetLayer(0, &s.overlay);
  s.PresentAll();
  EXPECT_EQ(s.window.At(21, 11), 0xFF0000FFu);
  EXPECT_EQ(s.window.At(20, 10), kOpaque);
}

}  // namespace
