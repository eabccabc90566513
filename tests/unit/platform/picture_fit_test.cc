// Placing the 800x600 picture in the output and mapping the pointer back.
#include <gtest/gtest.h>

#include "platform/picture_fit.h"

namespace {

using platform::CPictureFit;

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

}  // namespace
