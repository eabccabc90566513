/*
 * Checks the shrunk 24-bit bitmaps that a surface produces of itself, from the size arithmetic up
 * to a reload through the ordinary image loader. The layout test fixes the crop and the file size
 * for a given divisor. The other tests paint a CSurface pixel by pixel, call MakeThumbnail and
 * read the bytes back, so they depend on that same layout.
 */
#include "graphics/thumbnail.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics/surface.h"
#include "graphics_fixture.h"
#include "platform/byte_io.h"

namespace {

TEST(Thumbnail, LayoutOfTheSaveDataThumbnails) {
  struct Case {
    int w, h, n;
    int tw, th, x0, y0;
    uint32_t bfSize;
  };
  // Each side is divided by n, rounded down to a multiple of 4, and the crop is centred. 800 / 7 =
  // 114 gives 112, which covers 784 pixels and leaves (800 - 784) / 2 = 8 on the left. The file
  // size is 112 * 84 * 3 + 108 = 28332.
  const Case cases[] = {
      {800, 600, 7, 112, 84, 8, 6, 28332},
      {800, 600, 1, 800, 600, 0, 0, 1440108},
      {801, 603, 2, 400, 300, 0, 1, 360108},
      {15, 15, 4, 0, 0, 7, 7, 108},
  };
  for (const auto& c : cases) {
    ThumbnailLayout t = GetThumbnailLayout(c.w, c.h, c.n);
    EXPECT_EQ(t.width, c.tw) << c.w << "/" << c.n;
    EXPECT_EQ(t.height, c.th) << c.w << "/" << c.n;
    EXPECT_EQ(t.x0, c.x0) << c.w << "/" << c.n;
    EXPECT_EQ(t.y0, c.y0) << c.w << "/" << c.n;
    EXPECT_EQ(t.bfSize, c.bfSize) << c.w << "/" << c.n;
  }
}

TEST(Thumbnail, SevenfoldReductionOfTheScreen) {
  CSurface s;
  ASSERT_TRUE(s.Create(800, 600));
  // Inside the crop (8, 6, 784 x 588): blue runs 0, 6 .. 36 across each
  // block plus 1 on its first row (mean 18 1/7, truncated to 18), green is
  // the block column, red the block row. Outside: white, which must not leak.
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      uint32_t v = 0xFFFFFFFF;
      if (x >= 8 && x < 792 && y >= 6 && y < 594) {
        int bx = (x - 8) / 7, by = (y - 6) / 7;
        uint32_t blue = ((x - 8) % 7) * 6 + ((y - 6) % 7 == 0 ? 1 : 0);
        // Alpha varies with x although the output has no alpha channel, so it must not influence
        // the averaged colours.
        v = Argb(static_cast<uint32_t>(x & 0xFF), static_cast<uint32_t>(by), static_cast<uint32_t>(bx), blue);
      }
      *s.PixelAddress(x, y) = v;
    }
  std::vector<uint8_t> image = s.MakeThumbnail(7);
  ASSERT_EQ(image.size(), 28332u);
  CByteReader r(image.data(), image.size());
  EXPECT_EQ(r.U8(), 'B');
  EXPECT_EQ(r.U8(), 'M');
  const uint32_t expectHeader[] = {28332, 0, 54, 40, 112, 84};
  for (uint32_t v : expectHeader) EXPECT_EQ(r.U32(), v);
  EXPECT_EQ(r.U16(), 1);
  EXPECT_EQ(r.U16(), 24);
  const uint32_t expectRest[] = {0, 0, 121, 121, 0, 0};
  for (uint32_t v : expectRest) EXPECT_EQ(r.U32(), v);
  ASSERT_EQ(r.position(), 54u);
  for (int oy = 0; oy < 84; ++oy)
    for (int ox = 0; ox < 112; ++ox) {
      const uint8_t* p = image.data() + 54 + (83 - oy) * 112 * 3 + ox * 3;  // rows bottom-up
      ASSERT_EQ(p[0], 18) << ox << "," << oy;
      ASSERT_EQ(p[1], ox) << ox << "," << oy;
      ASSERT_EQ(p[2], oy) << ox << "," << oy;
    }
  // The last 54 bytes follow the pixels and are zero; with the 54 header bytes they make up the
  // fixed 108.
  for (size_t i = 28332 - 54; i < 28332; ++i) EXPECT_EQ(image[i], 0) << i;
}

TEST(Thumbnail, FullSizeImageLoadsBackOpaque) {
  CSurface s;
  ASSERT_TRUE(s.Create(12, 8));
  // Coord's own alpha is masked off and replaced by 0x40, so the comparison below passes only if
  // the loader supplies alpha itself.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 12; ++x) *s.PixelAddress(x, y) = 0x40000000u | (Coord(x, y) & 0xFFFFFF);
  std::vector<uint8_t> image = s.MakeThumbnail(1);
  ASSERT_EQ(image.size(), 12u * 8 * 3 + 108);
  CSurface back;
  ASSERT_TRUE(back.LoadImageData(image.data(), image.size(), 100, 0, false));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 12; ++x) ASSERT_EQ(back.GetPixel(x, y), Coord(x, y));
}

TEST(Thumbnail, NothingForBadDivisorsOrNoPicture) {
  CSurface s;
  EXPECT_TRUE(s.MakeThumbnail(7).empty());
  ASSERT_TRUE(s.Create(10, 10));
  EXPECT_TRUE(s.MakeThumbnail(0).empty());
  EXPECT_TRUE(s.MakeThumbnail(-3).empty());
  // Too small for one 4 x 4 block of n: an empty picture, still well formed.
  std::vector<uint8_t> tiny = s.MakeThumbnail(3);
  ASSERT_EQ(tiny.size(), 108u);
  EXPECT_EQ(tiny[2], 108);
  // Four blocks of this n overflow a 32-bit int, yet the result must still be the empty picture.
  EXPECT_TRUE(s.MakeThumbnail(1 << 30).size() == 108u);
}

}  // namespace
