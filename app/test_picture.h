// A known picture and a small window procedure around it: what the program
// shows until a game runs in it, and what the window tests look for.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

constexpr int kPictureWidth = 800;
constexpr int kPictureHeight = 600;

// The test picture's pixel at (x, y) from the top-left, 0xFFRRGGBB: eight
// colour bars over the top half, grey ramps below, a white corner mark at
// the top left and a red one at the bottom right, so that a flipped or
// shifted copy never matches.
uint32_t TestPicturePixel(int x, int y);

// The picture as the back surface holds it: bottom-up rows.
std::vector<uint32_t> MakeTestPicture(int width, int height);

// Shows the test picture. A click leaves a mark where it landed (so pointer
// mapping can be seen), F11 switches full screen, Escape or the close box
// ends the program.
class CTestPictureShell {
 public:
  CTestPictureShell(platform::IPlatform& platform, platform::IWindow& window);
  void WindowProc(const platform::Message& m);
  // Bottom-up pixels as presented.
  const std::vector<uint32_t>& Pixels() const { return pixels_; }

 private:
  void Present(const platform::PresentRect& r);

  platform::IPlatform& platform_;
  platform::IWindow& window_;
  std::vector<uint32_t> pixels_;
};
