// Placing the 800x600 picture in the output and mapping the pointer back.
#include <gtest/gtest.h>

#include "platform/picture_fit.h"

namespace {

using platform::CPictureFit;
using platform::CWindowPixels;
using platform::ScaleFilter;
using platform::ScaleOptions;
constexpr ScaleFilter kNearest = ScaleFilter::kNearest;
constexpr ScaleFilter kLinear = ScaleFilter::kLinear;

TEST(PictureFit, PlacesOneToOneInAWindowAndLetterboxesInFullScreen) {
  struct Case {
    int outW, outH;
    bool scale;
    int x, y, w, h;
  } cases[] = {
      {800, 600, false, 0, 0, 800, 600},     // window: one to one at the origin
      {1024, 768, false, 0, 0, 800, 600},    // larger client area: still one to one
      {800, 600, true, 0, 0, 800, 600},      // same size: nothing to scale
      {1024, 768, true, 0, 0, 1024, 768},    // same aspect: fills the screen
      {1920, 1080, true, 240, 0, 1440, 1080},  // wide screen: bars left and right
      {1280, 1024, true, 0, 32, 1280, 960},    // 5:4: bars above and below
      {640, 480, true, 0, 0, 640, 480},        // smaller than the picture
      {2560, 1440, true, 320, 0, 1920, 1440},
  };
  for (const Case& c : cases) {
    CPictureFit f = CPictureFit::Place(c.outW, c.outH, 800, 600, c.scale);
    EXPECT_EQ(f.x, c.x) << c.outW << "x" << c.outH;
    EXPECT_EQ(f.y, c.y) << c.outW << "x" << c.outH;
    EXPECT_EQ(f.width, c.w) << c.outW << "x" << c.outH;
    EXPECT_EQ(f.height, c.h) << c.outW << "x" << c.outH;
  }
}

TEST(PictureFit, MapsOutputPixelsBackToPictureCoordinates) {
  CPictureFit f = CPictureFit::Place(1920, 1080, 800, 600, true);  // 1.8x, x from 240
  struct Case {
    int ox, oy, px, py;
  } cases[] = {
      {240, 0, 0, 0},           // top-left corner of the picture
      {1679, 1079, 799, 599},   // bottom-right corner
      {960, 540, 400, 300},     // centre
      {239, 0, -1, 0},          // just left of the picture, on the bar
      {0, 0, -134, 0},          // far left on the bar stays outside
      {1680, 1079, 800, 599},   // just right of it
      {241, 1, 0, 0},           // inside the first scaled cell
      {242, 2, 1, 1},
  };
  for (const Case& c : cases) {
    int px = 0, py = 0;
    f.ToPicture(c.ox, c.oy, &px, &py);
    EXPECT_EQ(px, c.px) << c.ox << "," << c.oy;
    EXPECT_EQ(py, c.py) << c.ox << "," << c.oy;
  }
}

TEST(PictureFit, OutputPointOfEveryPictureCoordinateMapsBackToIt) {
  // Scaled up (or not at all), every picture cell owns an output pixel.
  for (auto [w, h] : {std::pair{1920, 1080}, {1280, 1024}, {1024, 768}, {800, 600}}) {
    for (bool scale : {false, true}) {
      CPictureFit f = CPictureFit::Place(w, h, 800, 600, scale);
      for (int y = 0; y < 600; y += 7) {
        for (int x = 0; x < 800; x += 7) {
          int ox = 0, oy = 0, px = 0, py = 0;
          f.ToOutput(x, y, &ox, &oy);
          f.ToPicture(ox, oy, &px, &py);
          ASSERT_EQ(px, x) << w << "x" << h << " scale " << scale;
          ASSERT_EQ(py, y) << w << "x" << h << " scale " << scale;
        }
      }
    }
  }
}

// Resizable windows and full screens place the picture by the filter.
TEST(PictureFit, NearestTakesWholeStepsAndLinearFillsKeepingTheAspect) {
  struct Case {
    int outW, outH;
    ScaleFilter filter;
    int x, y, w, h;
  } cases[] = {
      {800, 600, kNearest, 0, 0, 800, 600},
      {1600, 1200, kNearest, 0, 0, 1600, 1200},     // 2x exactly
      {1920, 1080, kNearest, 560, 240, 800, 600},   // 1.8x is not a whole step: 1x
      {2560, 1440, kNearest, 480, 120, 1600, 1200},
      {1000, 700, kNearest, 100, 50, 800, 600},     // an odd window: 1x, centred
      {640, 480, kNearest, 0, 0, 640, 480},         // too small: scaled down to fit
      {801, 599, kNearest, 1, 0, 799, 599},         // one row short is too small too
      {700, 700, kNearest, 0, 87, 700, 525},
      {800, 600, kLinear, 0, 0, 800, 600},
      {1600, 1200, kLinear, 0, 0, 1600, 1200},
      {1920, 1080, kLinear, 240, 0, 1440, 1080},
      {1000, 700, kLinear, 33, 0, 933, 700},
      {640, 480, kLinear, 0, 0, 640, 480},
      {0, 0, kNearest, 0, 0, 800, 600},  // no output yet: the picture's own size
  };
  for (const Case& c : cases) {
    CPictureFit f = CPictureFit::Place(c.outW, c.outH, 800, 600, c.filter);
    const std::string what = std::to_string(c.outW) + "x" + std::to_string(c.outH) +
                             (c.filter == kNearest ? " nearest" : " linear");
    EXPECT_EQ(f.x, c.x) << what;
    EXPECT_EQ(f.y, c.y) << what;
    EXPECT_EQ(f.width, c.w) << what;
    EXPECT_EQ(f.height, c.h) << what;
    EXPECT_EQ(f.pictureWidth, 800) << what;
    EXPECT_EQ(f.pictureHeight, 600) << what;
  }
}

// A pointer at a window point -> the drawable's pixel -> the picture, for
// ordinary (points = pixels) and 2x high-DPI windows.
TEST(PictureFit, PointerInWindowPointsMapsToThePicture) {
  struct Case {
    const char* what;
    CWindowPixels window;
    ScaleFilter filter;
    int pointX, pointY;  // in the window
    int x, y;            // on the picture
  } cases[] = {
      {"2x", {1600, 1200, 1600, 1200}, kNearest, 0, 0, 0, 0},
      {"2x", {1600, 1200, 1600, 1200}, kNearest, 1, 1, 0, 0},
      {"2x", {1600, 1200, 1600, 1200}, kNearest, 2, 3, 1, 1},
      {"2x", {1600, 1200, 1600, 1200}, kNearest, 1599, 1199, 799, 599},
      {"odd 1x", {1000, 700, 1000, 700}, kNearest, 100, 50, 0, 0},
      {"odd 1x", {1000, 700, 1000, 700}, kNearest, 500, 350, 400, 300},
      {"odd 1x", {1000, 700, 1000, 700}, kNearest, 899, 649, 799, 599},
      {"odd 1x", {1000, 700, 1000, 700}, kNearest, 99, 350, -1, 300},   // on the left bar
      {"odd 1x", {1000, 700, 1000, 700}, kNearest, 50, 10, -50, -40},
      {"odd 1x", {1000, 700, 1000, 700}, kNearest, 950, 690, 850, 640},  // right, below
      {"odd linear", {1000, 700, 1000, 700}, kLinear, 33, 0, 0, 0},
      {"odd linear", {1000, 700, 1000, 700}, kLinear, 965, 699, 799, 599},
      {"odd linear", {1000, 700, 1000, 700}, kLinear, 32, 0, -1, 0},
      {"odd linear", {1000, 700, 1000, 700}, kLinear, 500, 350, 400, 300},
      {"small", {640, 480, 640, 480}, kNearest, 0, 0, 0, 0},
      {"small", {640, 480, 640, 480}, kNearest, 320, 240, 400, 300},
      {"small", {640, 480, 640, 480}, kNearest, 639, 479, 799, 599},
      // High-DPI: two pixels a point. 800x600 points are 1600x1200 pixels,
      // where the picture is 2x: each point is one picture pixel.
      {"hidpi", {800, 600, 1600, 1200}, kNearest, 0, 0, 0, 0},
      {"hidpi", {800, 600, 1600, 1200}, kNearest, 400, 300, 400, 300},
      {"hidpi", {800, 600, 1600, 1200}, kNearest, 799, 599, 799, 599},
      {"hidpi", {800, 600, 1600, 1200}, kLinear, 123, 456, 123, 456},
      // 1000x700 points, 2000x1400 pixels: 2x at (200, 100) pixels, which
      // is (100, 50) in points.
      {"hidpi odd", {1000, 700, 2000, 1400}, kNearest, 100, 50, 0, 0},
      {"hidpi odd", {1000, 700, 2000, 1400}, kNearest, 500, 350, 400, 300},
      {"hidpi odd", {1000, 700, 2000, 1400}, kNearest, 99, 50, -1, 0},
      {"hidpi odd", {1000, 700, 2000, 1400}, kLinear, 500, 350, 400, 300},
  };
  for (const Case& c : cases) {
    const CPictureFit f = CPictureFit::Place(c.window.pixelsWidth, c.window.pixelsHeight, 800,
                                             600, c.filter);
    int x = 0, y = 0;
    c.window.ToPicture(f, c.pointX, c.pointY, &x, &y);
    EXPECT_EQ(x, c.x) << c.what << " at " << c.pointX << "," << c.pointY;
    EXPECT_EQ(y, c.y) << c.what << " at " << c.pointX << "," << c.pointY;
  }
}

// The pointer put at a picture coordinate (SetCursorPos) is read back at
// the same coordinate, however the window is scaled, wherever a picture
// pixel is at least a window point large.
TEST(PictureFit, PictureCoordinateThroughWindowPointsComesBack) {
  struct Case {
    CWindowPixels window;
    ScaleFilter filter;
  } cases[] = {
      {{800, 600, 800, 600}, kNearest},      {{1600, 1200, 1600, 1200}, kNearest},
      {{1000, 700, 1000, 700}, kLinear},     {{1920, 1080, 1920, 1080}, kLinear},
      {{800, 600, 1600, 1200}, kNearest},    {{1000, 700, 2000, 1400}, kLinear},
      {{1280, 720, 1920, 1080}, kLinear},    // 1.5 pixels a point
  };
  for (const Case& c : cases) {
    const CPictureFit f = CPictureFit::Place(c.window.pixelsWidth, c.window.pixelsHeight, 800,
                                             600, c.filter);
    for (int y = 0; y < 600; ++y) {
      for (int x = 0; x < 800; ++x) {
        int wx = 0, wy = 0, bx = 0, by = 0;
        c.window.FromPicture(f, x, y, &wx, &wy);
        c.window.ToPicture(f, wx, wy, &bx, &by);
        ASSERT_EQ(bx, x) << c.window.pointsWidth << "x" << c.window.pointsHeight << " in "
                         << c.window.pixelsWidth << "x" << c.window.pixelsHeight;
        ASSERT_EQ(by, y) << c.window.pointsWidth << "x" << c.window.pointsHeight << " in "
                         << c.window.pixelsWidth << "x" << c.window.pixelsHeight;
      }
    }
  }
}

TEST(PictureFit, StartingWindowSizeFollowsTheFactorOrFitsTheDesktop) {
  struct Case {
    int factor;
    bool fit;
    ScaleFilter filter;
    int usableW, usableH;
    int w, h;
  } cases[] = {
      {1, false, kNearest, 1920, 1040, 800, 600},
      {2, false, kNearest, 1920, 1040, 1600, 1200},  // as asked, even if larger
      {3, false, kLinear, 0, 0, 2400, 1800},
      {0, false, kNearest, 0, 0, 800, 600},          // below 1: 1
      {99, false, kNearest, 0, 0, 12800, 9600},      // at most 16
      {1, true, kNearest, 1920, 1040, 800, 600},     // 1.73x: one whole step
      {1, true, kNearest, 2560, 1400, 1600, 1200},
      {1, true, kNearest, 3840, 2100, 2400, 1800},
      {1, true, kNearest, 700, 500, 667, 500},       // a small desktop: scaled down
      {1, true, kLinear, 1920, 1040, 1387, 1040},
      {1, true, kLinear, 2560, 1400, 1867, 1400},
      {1, true, kLinear, 0, 0, 800, 600},            // usable area unknown
  };
  for (const Case& c : cases) {
    ScaleOptions o;
    o.factor = c.factor;
    o.fit = c.fit;
    o.filter = c.filter;
    int w = 0, h = 0;
    platform::ScaledWindowSize(o, 800, 600, c.usableW, c.usableH, &w, &h);
    EXPECT_EQ(w, c.w) << c.factor << " fit " << c.fit << " in " << c.usableW << "x" << c.usableH;
    EXPECT_EQ(h, c.h) << c.factor << " fit " << c.fit << " in " << c.usableW << "x" << c.usableH;
  }
}

}  // namespace

// --scale never asks for a window larger than the usable screen: 2 on a
// 1280 x 1024 screen would put a 1600 x 1200 window's title bar out of reach.
TEST(PictureFit, ScaleFallsBackToTheLargestThatFitsTheUsableArea) {
  struct Case {
    int factor, usableWidth, usableHeight, expected;
  } cases[] = {
      {2, 1280, 1024, 1}, {2, 1600, 1200, 2}, {3, 2560, 1440, 2}, {4, 3840, 2160, 3},
      {2, 0, 0, 2},       // no screen known: as asked
      {1, 640, 480, 1},   // never below 1, even when the picture itself does not fit
      {99, 99999, 99999, platform::kMaxScaleFactor},  // as high as a scale goes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.factor << " on " << c.usableWidth << "x" << c.usableHeight);
    EXPECT_EQ(platform::FittingScaleFactor(c.factor, 800, 600, c.usableWidth, c.usableHeight), c.expected);
  }
}
