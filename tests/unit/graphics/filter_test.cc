/*
 * Runs ApplyFilter on small surfaces and compares the pixels read back with values worked out by
 * hand or by a slow reference sum. The call takes a type and four byte parameters, changes the
 * surface in place and leaves the type and parameters on it, unless the filter had nothing to do.
 * Types 1 to 5 change each pixel on its own, 6 clears borders, 7 blurs, 8 resizes and 9 ramps the
 * alpha at the edges. A test that still needs the old picture has to copy it first.
 */
#include "graphics/filter.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "graphics/surface.h"
#include "graphics_fixture.h"

namespace {

// records tells whether the filter should leave its type and parameters on the surface. recorded
// holds the parameters as stored, which can differ from p: brightness puts its first one in all
// four places.
struct PixelFilterCase {
  const char* what;
  int type;
  uint8_t p[4];
  uint32_t in, out;
  bool records;
  uint8_t recorded[4];
};

TEST(Filter, PixelFiltersGiveTheListedValues) {
  // The tone results fit a ramp from black through the given colour at luminance 128 to white.
  // Blue 190 has luminance 113, and 100 * 113 / 128 = 88. Grey 128 has 131, so a channel of 0
  // rises by 255 * 3 / 128 = 5. A saturation gain of 255 acts as 255 / 256, hence 152 becomes 151.
  const PixelFilterCase cases[] = {
      {"tone black", 1, {0, 255, 0, 0}, Argb(255, 0, 0, 0), Argb(255, 0, 0, 0), true, {0, 255, 0, 0}},
      {"tone grey to red", 1, {0, 255, 0, 0}, Argb(0x40, 128, 128, 128), Argb(0x40, 255, 5, 5), true, {0, 255, 0, 0}},
      {"tone white almost white", 1, {0, 255, 0, 0}, Argb(255, 255, 255, 255), Argb(255, 255, 253, 253), true, {0, 255, 0, 0}},
      {"tone dark half", 1, {9, 100, 200, 40}, Argb(255, 0, 0, 190), Argb(255, 88, 176, 35), true, {9, 100, 200, 40}},
      {"saturation 0 is grey", 2, {0, 255, 255, 255}, Argb(255, 0, 0, 255), Argb(255, 151, 151, 151), true, {0, 255, 255, 255}},
      {"saturation floors below L", 2, {255, 255, 255, 255}, Argb(255, 0, 0, 255), Argb(255, 0, 0, 253), true, {255, 255, 255, 255}},
      {"saturation red gain halves", 2, {255, 128, 255, 255}, Argb(9, 255, 255, 255), Argb(9, 127, 254, 254), true, {255, 128, 255, 255}},
      {"negative 128", 3, {128, 1, 2, 3}, Argb(255, 0, 255, 0), Argb(255, 128, 127, 128), true, {128, 1, 2, 3}},
      {"negative 255 is xor", 3, {255, 0, 0, 0}, 0x12345678, 0x12CBA987, true, {255, 0, 0, 0}},
      {"negative 0 does nothing", 3, {0, 5, 5, 5}, 0x12345678, 0x12345678, false, {}},
      {"fade alpha", 4, {128, 0, 0, 0}, Argb(200, 1, 2, 3), Argb(100, 1, 2, 3), true, {128, 0, 0, 0}},
      {"brightness 64", 5, {64, 9, 9, 9}, Argb(7, 200, 255, 0), Argb(7, 100, 128, 0), true, {64, 64, 64, 64}},
      {"brightness 192", 5, {192, 0, 0, 0}, Argb(7, 0, 255, 100), Argb(7, 128, 255, 177), true, {192, 192, 192, 192}},
      {"brightness 0", 5, {0, 0, 0, 0}, Argb(7, 10, 255, 100), Argb(7, 0, 0, 0), true, {0, 0, 0, 0}},
      {"brightness 255", 5, {255, 0, 0, 0}, Argb(7, 10, 0, 100), Argb(7, 255, 255, 255), true, {255, 255, 255, 255}},
      {"brightness 128 does nothing", 5, {128, 0, 0, 0}, Argb(7, 10, 0, 100), Argb(7, 10, 0, 100), false, {}},
      {"unknown type", 10, {1, 2, 3, 4}, 0x12345678, 0x12345678, false, {}},
      {"type 0", 0, {1, 2, 3, 4}, 0x12345678, 0x12345678, false, {}},
  };
  for (const auto& c : cases) {
    auto s = SolidSurface(3, 2, c.in);
    // A filter that does nothing has to leave this marker in place; 42 is none of the listed
    // types.
    s->filterType = 42;
    s->ApplyFilter(c.type, c.p[0], c.p[1], c.p[2], c.p[3]);
    EXPECT_EQ(s->GetPixel(2, 1), c.out) << c.what << std::hex << " got " << s->GetPixel(2, 1);
    EXPECT_EQ(s->filterType, c.records ? c.type : 42) << c.what;
    if (c.records) {
      for (int i = 0; i < 4; ++i) EXPECT_EQ(s->filterParams[i], c.recorded[i]) << c.what << " p" << i + 1;
    }
  }
  CSurface none;
  none.ApplyFilter(3, 255, 0, 0, 0);
  EXPECT_EQ(none.filterType, 0);
}

TEST(Filter, LuminanceOfPureBlueIs152) {
  EXPECT_EQ(FilterLuminance(Argb(0, 0, 0, 255)), 152u);
  EXPECT_EQ(FilterLuminance(0xFFFFFFFF), 255u);  // 261 capped
}

TEST(Filter, CutBordersClearsEachEdge) {
  auto s = SolidSurface(6, 5, 0xFFFFFFFF);
  s->ApplyFilter(6, 1, 2, 0, 1);  // left 1, top 2, right 0, bottom 1
  std::vector<std::string> rows;
  for (int y = 0; y < 5; ++y) {
    std::string row;
    for (int x = 0; x < 6; ++x) row += s->GetPixel(x, y) ? '#' : '.';
    rows.push_back(row);
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"......", "......", ".#####", ".#####", "......"}));
  EXPECT_EQ(s->filterParams[1], 2);
}

// The window is cut at the picture's edges and the sum divided by the cells left in it: 255 / 9 =
// 28 in the middle, 255 / 6 = 42 beside the corner and 255 / 4 = 63 in it.
TEST(Filter, BoxBlurSpreadsAWhitePixel) {
  struct Case {
    const char* what;
    int wx, wy;  // the white pixel
    std::vector<std::pair<std::pair<int, int>, uint32_t>> expect;
  };
  const Case cases[] = {
      {"middle", 3, 3, {{{3, 3}, 28}, {{2, 2}, 28}, {{4, 3}, 28}, {{4, 4}, 28}, {{5, 3}, 0}, {{0, 0}, 0}}},
      {"top-left corner", 0, 0, {{{0, 0}, 63}, {{1, 0}, 42}, {{0, 1}, 42}, {{1, 1}, 28}, {{2, 0}, 0}}},
  };
  for (const auto& c : cases) {
    auto s = SolidSurface(7, 7, 0x00000000);
    *s->PixelAddress(c.wx, c.wy) = 0x00FFFFFF;  // alpha 0: the result is opaque anyway
    s->ApplyFilter(7, 1, 0, 0, 0);
    for (const auto& [pos, v] : c.expect)
      EXPECT_EQ(s->GetPixel(pos.first, pos.second), 0xFF000000u | v * 0x010101u)
          << c.what << " at " << pos.first << "," << pos.second;
    EXPECT_EQ(s->filterParams[3], 1) << c.what;
  }
}

TEST(Filter, BoxBlurEqualsTheDirectSumOnRandomPictures) {
  std::mt19937 rng(5);
  // Radius 0 keeps the colours. Radius 40 reaches past any picture here, as sides are 30 at most,
  // so each pixel becomes the average of the whole.
  for (int r : {0, 1, 2, 5, 40}) {
    CSurface s;
    ASSERT_TRUE(s.Create(1 + static_cast<int>(rng() % 30), 1 + static_cast<int>(rng() % 30)));
    for (size_t i = 0; i < s.PixelCount(); ++i) s.Pixels()[i] = rng();
    CSurface before;
    before.CopyFrom(&s);
    s.ApplyFilter(7, static_cast<uint8_t>(r), 0, 0, 0);
    for (int y = 0; y < s.Height(); ++y)
      for (int x = 0; x < s.Width(); ++x) {
        uint32_t sum[3] = {0, 0, 0}, cells = 0;
        for (int j = y - r; j <= y + r; ++j)
          for (int i = x - r; i <= x + r; ++i) {
            if (i < 0 || j < 0 || i >= s.Width() || j >= s.Height()) continue;
            uint32_t v = before.GetPixel(i, j);
            for (int k = 0; k < 3; ++k) sum[k] += (v >> (8 * k)) & 0xFF;
            ++cells;
          }
        uint32_t expect = 0xFF000000u | (sum[2] / cells) << 16 | (sum[1] / cells) << 8 | sum[0] / cells;
        ASSERT_EQ(s.GetPixel(x, y), expect) << "r=" << r << " at " << x << "," << y;
      }
  }
}

TEST(Filter, ScaleHalvesTheScreenKeepingItsFields) {
  CSurface s;
  ASSERT_TRUE(s.Create(800, 600));
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) *s.PixelAddress(x, y) = Coord(x, y);
  s.opacity = 77;
  s.x = 5;
  s.y = -6;
  s.SetName("bg\\x.bmp");
  // Emptied so that the full rectangle expected below has to come from the filter. The fields set
  // above show that resizing keeps what belongs to the layer.
  s.dirty.SetEmpty();
  s.ApplyFilter(8, 50, 50, 9, 9);
  ASSERT_EQ(s.Width(), 400);
  ASSERT_EQ(s.Height(), 300);
  EXPECT_EQ(s.Header()->biWidth, 400);
  EXPECT_EQ(s.Header()->biSizeImage, 400u * 300 * 4);
  // Every second pixel and stored row: stored rows 0, 2, ... are screen rows
  // 599, 597, ..., so screen row y of the result is old row 2y + 1.
  for (int y = 0; y < 300; y += 37)
    for (int x = 0; x < 400; x += 41) ASSERT_EQ(s.GetPixel(x, y), Coord(2 * x, 2 * y + 1)) << x << "," << y;
  EXPECT_EQ(s.opacity, 77);
  EXPECT_EQ(s.x, 5);
  EXPECT_EQ(s.y, -6);
  EXPECT_STREQ(s.Name(), "bg\\x.bmp");
  EXPECT_TRUE(s.Visible());
  EXPECT_EQ(s.dirty, CRect(0, 0, 400, 300));
  EXPECT_EQ(s.filterParams[2], 0);
  EXPECT_EQ(s.filterParams[3], 0);
}

TEST(Filter, ScaleThatCannotBeMadeKeepsThePicture) {
  struct Case {
    int w, h;
    uint8_t p1, p2;
  };
  // The first two would give a side of 0, from 10 * 0 / 100 and 10 * 9 / 100 rounded down, and the
  // third a picture of 10444 x 2611. In each case the pixels stay but the surface is hidden.
  const Case cases[] = {{10, 10, 0, 50}, {10, 10, 50, 9}, {4096, 1024, 255, 255}};
  for (const auto& c : cases) {
    auto s = SolidSurface(c.w, c.h, 0xFF112233);
    s->ApplyFilter(8, c.p1, c.p2, 0, 0);
    EXPECT_EQ(s->Width(), c.w);
    EXPECT_EQ(s->Height(), c.h);
    EXPECT_EQ(s->GetPixel(0, 0), 0xFF112233u);
    EXPECT_FALSE(s->Visible());
    EXPECT_EQ(s->filterType, 8);  // recorded, so a restored layer does the same
  }
}

TEST(Filter, EdgeFadeRampsTheAlpha) {
  auto s = SolidSurface(20, 4, Argb(255, 10, 20, 30));
  s->ApplyFilter(9, 10, 0, 0, 0);
  // Alpha rises as x * 255 / 10 over the first ten columns: 5 gives 127, 9 gives 229, and from 10
  // on the old 255 stays.
  const std::pair<int, uint32_t> columns[] = {{0, 0}, {5, 127}, {9, 229}, {10, 255}, {19, 255}};
  for (const auto& [x, alpha] : columns) EXPECT_EQ(s->GetPixel(x, 2), Argb(alpha, 10, 20, 30)) << x;
  // Bottom and top: b counts from the bottom row; top wins where both apply.
  auto v = SolidSurface(2, 4, Argb(255, 1, 1, 1));
  // The second parameter is the height of the bottom ramp and the fourth that of the top one, the
  // reverse of the border filter's order. At b = 3 the bottom rule alone would give 3 * 255 / 4 =
  // 191.
  v->ApplyFilter(9, 0, 4, 0, 2);
  EXPECT_EQ(v->GetPixel(0, 0) >> 24, 127u);  // b = 3: both apply, top rule (4 - 3) * 255 / 2
  EXPECT_EQ(v->GetPixel(0, 1) >> 24, 127u);  // b = 2: bottom rule 2 * 255 / 4
  EXPECT_EQ(v->GetPixel(0, 2) >> 24, 63u);   // b = 1
  EXPECT_EQ(v->GetPixel(1, 3), Argb(0, 1, 1, 1));  // b = 0
  // Larger than the surface: the whole picture fades, all within 0..255.
  auto big = SolidSurface(3, 3, Argb(255, 1, 1, 1));
  // A ramp of 255 gains one alpha step per pixel, so on a side of 3 the values stay close to 0.
  big->ApplyFilter(9, 255, 255, 255, 255);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_LT(big->GetPixel(x, y) >> 24, 10u) << x << "," << y;
}

}  // namespace
