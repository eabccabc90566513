/*
 * Computes a fixed picture pixel by pixel and keeps one copy that window messages draw on and
 * present. The copy is made once, at construction, so click marks stay in it and later paints show
 * them again. Escape only posts WM_CLOSE, which destroys the window; the quit is posted on
 * WM_DESTROY.
 */
#include "app/test_picture.h"

#include <algorithm>

uint32_t TestPicturePixel(int x, int y) {
  // The corner marks are tested first because they lie over the bars and the ramps.
  if (x < 16 && y < 16) return 0xFFFFFFFFu;
  if (x >= kPictureWidth - 16 && y >= kPictureHeight - 16) return 0xFFFF0000u;
  if (y < kPictureHeight / 2) {
    static constexpr uint32_t kBars[8] = {0xFFC0C0C0u, 0xFFC0C000u, 0xFF00C0C0u, 0xFF00C000u,
                                          0xFFC000C0u, 0xFFC00000u, 0xFF0000C0u, 0xFF101010u};
    // Each bar is 100 pixels wide: x = 250 gives 2000 / 800 = 2, the third colour. The clamp keeps
    // an x outside the picture within the table.
    return kBars[std::clamp(x * 8 / kPictureWidth, 0, 7)];
  }
  // Ramps that differ in every channel, so that a swapped channel shows.
  const uint32_t r = static_cast<uint32_t>(x * 255 / (kPictureWidth - 1));
  // Row 300 gives 0 and row 599 gives 299 * 255 / 299 = 255, so the ramp spans the full range.
  const uint32_t g = static_cast<uint32_t>((y - kPictureHeight / 2) * 255 / (kPictureHeight / 2 - 1));
  const uint32_t b = 255 - r;
  return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// The pattern is not scaled to the given size: its positions come from kPictureWidth and
// kPictureHeight.
std::vector<uint32_t> MakeTestPicture(int width, int height) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    uint32_t* row = &pixels[static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width)];
    for (int x = 0; x < width; ++x) row[x] = TestPicturePixel(x, y);
  }
  return pixels;
}

CTestPictureShell::CTestPictureShell(platform::IPlatform& platform, platform::IWindow& window)
    : platform_(platform),
      window_(window),
      pixels_(MakeTestPicture(kPictureWidth, kPictureHeight)) {}

void CTestPictureShell::Present(const platform::PresentRect& r) {
  window_.Present(pixels_.data(), kPictureWidth, kPictureHeight, kPictureWidth, r);
}

void CTestPictureShell::WindowProc(const platform::Message& m) {
  using namespace platform;
  switch (m.message) {
    case WM_PAINT:
      Present({0, 0, kPictureWidth, kPictureHeight});
      break;
    case WM_LBUTTONDOWN: {
      const int cx = PointX(m.lParam), cy = PointY(m.lParam);
      // Right and bottom are exclusive: a click at (100, 100) marks 96 to 104 each way, and one at
      // (0, 0) only 0 to 4.
      PresentRect r{std::max(cx - 4, 0), std::max(cy - 4, 0), std::min(cx + 5, kPictureWidth),
                    std::min(cy + 5, kPictureHeight)};
      // A click outside the picture clips to nothing, such as left 896 against right 800 for x =
      // 900.
      if (r.left >= r.right || r.top >= r.bottom) break;
      for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
          pixels_[static_cast<size_t>(kPictureHeight - 1 - y) * kPictureWidth + x] = 0xFF000000u;
        }
      }
      Present(r);
      break;
    }
    case WM_KEYDOWN:
      // A full queue drops the key; Escape can be pressed again.
      if (m.wParam == VK_ESCAPE) static_cast<void>(platform_.Queue().Post(WM_CLOSE, 0, 0));
      if (m.wParam == VK_F1 + 10) {
        const bool full = (window_.GetStyle() & WS_POPUP) != 0;
        window_.SetStyle(full ? kWindowModeStyle : kFullScreenStyle);
        if (full) window_.SetClientSize(kPictureWidth, kPictureHeight);
      }
      break;
    case WM_CLOSE:
      window_.Destroy();
      break;
    case WM_DESTROY:
      platform_.Queue().PostQuit(0);
      break;
    default:
      break;
  }
}
