/*
 * Checks CRect and CSurface at the level of single pixels, fields and bytes. The tests build small
 * surfaces, run one operation, and compare the result with hand-worked values, often through a
 * text picture with one character per pixel. Many also check the dirty rectangle, because some
 * operations mark what they touched and others leave that to the caller. The budget test changes a
 * limit shared by all surfaces, so it has to put the old value back. The last part writes layer
 * records and reads them back, including damaged ones.
 */
#include "graphics/surface.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "graphics/filter.h"
#include "graphics_fixture.h"
#include "platform/platform.h"
#include "tests/support/recording_message_box.h"

namespace {

// ---------------------------------------------------------------------------
// CRect
// ---------------------------------------------------------------------------

struct RectCase {
  const char* what;
  CRect a;
  enum Op { kSet, kUnion, kIntersect, kInflate, kOffset } op;
  CRect b;      // operand (Set: x, y, w, h in left..bottom)
  int32_t n;    // Inflate amount / Offset dx (dy = n too)
  CRect expect;
};

// An empty rectangle adds nothing to a union, and an intersection or a set without area gives all
// zeros rather than an odd empty rectangle. Inflate leaves a rectangle that is already empty as it
// was, but one that shrinks to nothing becomes all zeros: 1 to 5 with -2 would be 3 to 3.
TEST(Rect, OperationsFollowTheEmptyRules) {
  const RectCase cases[] = {
      {"set", {}, RectCase::kSet, {1, 1, 4, 4}, 0, {1, 1, 5, 5}},
      {"set zero width is all zero", {}, RectCase::kSet, {3, 4, 0, 5}, 0, {0, 0, 0, 0}},
      {"set negative height is all zero", {}, RectCase::kSet, {3, 4, 2, -1}, 0, {0, 0, 0, 0}},
      {"set saturates at the 32-bit edge", {}, RectCase::kSet, {INT_MAX - 1, 0, 10, 10}, 0, {INT_MAX - 1, 0, INT_MAX, 10}},
      {"union of empty with a rect", {}, RectCase::kUnion, {1, 1, 5, 5}, 0, {1, 1, 5, 5}},
      {"union with empty keeps", {1, 1, 5, 5}, RectCase::kUnion, {7, 7, 7, 9}, 0, {1, 1, 5, 5}},
      {"union spans both", {0, 0, 2, 2}, RectCase::kUnion, {5, 4, 6, 9}, 0, {0, 0, 6, 9}},
      {"intersect overlap", {0, 0, 4, 4}, RectCase::kIntersect, {2, 1, 9, 3}, 0, {2, 1, 4, 3}},
      {"intersect disjoint is all zero", {0, 0, 4, 4}, RectCase::kIntersect, {4, 0, 8, 4}, 0, {0, 0, 0, 0}},
      {"intersect with empty is all zero", {0, 0, 4, 4}, RectCase::kIntersect, {1, 1, 1, 3}, 0, {0, 0, 0, 0}},
      {"inflate grows", {2, 2, 4, 4}, RectCase::kInflate, {}, 1, {1, 1, 5, 5}},
      {"inflate leaves an empty rect as it is", {2, 2, 2, 9}, RectCase::kInflate, {}, 3, {2, 2, 2, 9}},
      {"inflate shrinking to nothing is all zero", {1, 1, 5, 5}, RectCase::kInflate, {}, -2, {0, 0, 0, 0}},
      {"offset moves both edges", {1, 2, 3, 4}, RectCase::kOffset, {}, -5, {-4, -3, -2, -1}},
  };
  for (const auto& c : cases) {
    CRect r = c.a;
    switch (c.op) {
      // Set takes a position and a size, so the operand {1, 1, 4, 4} means 4 x 4 at (1, 1) and
      // gives {1, 1, 5, 5}.
      case RectCase::kSet: r.Set(c.b.left, c.b.top, c.b.right, c.b.bottom); break;
      case RectCase::kUnion: r.Union(c.b); break;
      case RectCase::kIntersect: r.Intersect(c.b); break;
      case RectCase::kInflate: r.Inflate(c.n); break;
      case RectCase::kOffset: r.Offset(c.n, c.n); break;
    }
    EXPECT_EQ(r, c.expect) << c.what;
  }
}

TEST(Rect, ContainsExcludesRightAndBottomEdges) {
  CRect r(1, 1, 5, 5);
  EXPECT_TRUE(r.Contains(1, 1));
  EXPECT_TRUE(r.Contains(4, 4));
  EXPECT_FALSE(r.Contains(5, 4));
  EXPECT_FALSE(r.Contains(4, 5));
  EXPECT_FALSE(r.Contains(0, 3));
  EXPECT_FALSE(CRect(3, 3, 3, 8).Contains(3, 4));
  // The true width, INT_MAX - INT_MIN, does not fit in 32 bits; Width stops at INT_MAX instead of
  // wrapping to a negative number.
  EXPECT_EQ(CRect(INT_MIN, 0, INT_MAX, 1).Width(), INT_MAX);
}

// ---------------------------------------------------------------------------
// Life cycle
// ---------------------------------------------------------------------------

TEST(Surface, CreateResetsAndKeepsColourParamsAndReserved) {
  CSurface s;
  EXPECT_FALSE(s.IsCreated());
  EXPECT_EQ(s.colour, CSurface::kBlack);
  EXPECT_EQ(s.flags, CSurface::kFlagUseAlpha);
  // The fields get values unlike their defaults, so the checks after Create can tell which ones it
  // cleared and which it kept.
  s.colour = 0xFF123456;
  s.filterParams[2] = 9;
  s.reserved = 77;
  s.opacity = 200;
  s.x = 5;
  s.flags = CSurface::kFlagVisible | CSurface::kFlagEdge;
  s.contentKind = CSurface::kContentImage;
  s.SetName("bg\\a.bmp");
  ASSERT_TRUE(s.Create(6, 4));
  EXPECT_EQ(s.Width(), 6);
  EXPECT_EQ(s.Height(), 4);
  EXPECT_EQ(s.opacity, 0);
  EXPECT_EQ(s.x, 0);
  EXPECT_EQ(s.flags, CSurface::kFlagUseAlpha);
  EXPECT_EQ(s.contentKind, 0u);
  EXPECT_STREQ(s.Name(), "");
  EXPECT_EQ(s.dirty, CRect(0, 0, 6, 4));
  EXPECT_EQ(s.colour, 0xFF123456u);
  EXPECT_EQ(s.filterParams[2], 9);
  EXPECT_EQ(s.reserved, 77u);
  const BitmapInfoHeader* h = s.Header();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->biSize, 40u);
  EXPECT_EQ(h->biWidth, 6);
  EXPECT_EQ(h->biHeight, 4);
  EXPECT_EQ(h->biBitCount, 32);
  // Four bytes for each of 6 * 4 pixels. The positive height in the header means, as usual for
  // such bitmaps, that the rows are stored from the bottom up.
  EXPECT_EQ(h->biSizeImage, 96u);
  EXPECT_EQ(s.Bounds(), CRect(0, 0, 6, 4));
}

TEST(Surface, CreateRefusesSizesItCannotHold) {
  // The list covers zero and negative sides, products beyond 32 bits, and 1 << 24 by 2, whose
  // 134217728 bytes would still fit in a 32-bit count. The last one shows that the accepted size
  // ends well before the arithmetic does.
  const int32_t sizes[][2] = {{0, 5}, {5, 0}, {-3, 4}, {INT_MAX, INT_MAX}, {70000, 70000}, {1 << 24, 2}};
  for (const auto& sz : sizes) {
    CSurface s;
    EXPECT_FALSE(s.Create(sz[0], sz[1])) << sz[0] << "x" << sz[1];
    EXPECT_FALSE(s.IsCreated());
    EXPECT_EQ(s.Width(), 0);
    EXPECT_EQ(s.PixelAddress(0, 0), nullptr);
  }
}

// Lowers the shared pixel budget to what is in use now plus `extra`, and
// puts it back.
class CBudgetGuard {
 public:
  // SetPixelBudget returns the limit it replaces, which is kept here for the destructor. The old
  // limit therefore comes back even when a failed ASSERT leaves the test early.
  explicit CBudgetGuard(int64_t extra) : old_(CSurface::SetPixelBudget(CSurface::PixelsInUse() + extra)) {}
  ~CBudgetGuard() { CSurface::SetPixelBudget(old_); }

 private:
  int64_t old_;
};

TEST(SurfaceBudget, CreationsPastTheSharedBudgetFailUntilPixelsComeBack) {
  // Counts are compared with this starting value, so the test does not depend on what other
  // surfaces hold at the moment.
  const int64_t base = CSurface::PixelsInUse();
  const int32_t side = 64;
  const int64_t one = side * side;
  {
    // The guard is declared before the surfaces, so they are destroyed first and give their pixels
    // back while the lowered limit still applies.
    CBudgetGuard guard(3 * one);
    auto a = std::make_unique<CSurface>();
    CSurface b, c, d;
    ASSERT_TRUE(a->Create(side, side));
    ASSERT_TRUE(b.Create(side, side));
    ASSERT_TRUE(c.Create(side, side));
    EXPECT_EQ(CSurface::PixelsInUse(), base + 3 * one);
    // Refused like any failed creation: nothing made, nothing counted.
    EXPECT_FALSE(d.Create(side, side));
    EXPECT_FALSE(d.IsCreated());
    EXPECT_NO_THROW(EXPECT_FALSE(d.Create(4096, 4096)));
    const std::vector<uint8_t> bmp = SolidBmp(8, 8, 0xFF112233);
    // Even 64 pixels are too many now, which shows that loading an image draws on the same budget
    // as Create.
    EXPECT_FALSE(d.LoadImageData(bmp.data(), bmp.size(), 100, 0, false));
    CSurface copy;
    copy.CopyFrom(&c);
    // CopyFrom returns nothing, so a caller learns of a refused copy only by asking whether the
    // target was created.
    EXPECT_FALSE(copy.IsCreated());
    EXPECT_EQ(CSurface::PixelsInUse(), base + 3 * one);

    // A new size for a surface first gives back its old pixels.
    EXPECT_TRUE(c.Create(side, side));
    EXPECT_TRUE(c.Create(side / 2, side / 2));
    // Shrinking c from 4096 to 1024 pixels freed 3072, so there is room for the 1024 that d asks
    // for.
    EXPECT_TRUE(d.Create(side / 2, side / 2));
    // Freed by Reset and by the destructor.
    b.Reset();
    a.reset();
    // Only c and d are left, each a quarter of a full square: 2 * 1024 pixels above the starting
    // value.
    EXPECT_EQ(CSurface::PixelsInUse(), base + 2 * (one / 4));
    EXPECT_TRUE(b.Create(side, side));
    copy.CopyFrom(&b);
    EXPECT_TRUE(copy.IsCreated());
    // Pixels a filter makes are counted as the surface's own.
    copy.ApplyFilter(kFilterScale, 50, 50, 0, 0);
    EXPECT_EQ(copy.Width(), side / 2);
    // One full square for b, and a quarter each for c, d and the scaled copy: 4096 + 3 * 1024 =
    // 7168.
    EXPECT_EQ(CSurface::PixelsInUse(), base + one + 3 * (one / 4));
  }
  EXPECT_EQ(CSurface::PixelsInUse(), base);
  // The call returns the limit in force before it, so this also proves that the guard restored the
  // default.
  EXPECT_EQ(CSurface::SetPixelBudget(CSurface::kPixelBudget), CSurface::kPixelBudget);
}

TEST(Surface, CopyFromTakesEveryFieldAndItsOwnPixels) {
  auto src = SolidSurface(3, 2, 0x11223344, CSurface::kFlagVisible | CSurface::kFlagShadow, 77);
  src->x = -4;
  src->y = 9;
  src->colour = 0xFFABCDEF;
  src->filterType = 5;
  src->filterParams[3] = 6;
  src->contentKind = 7;
  src->reserved = 0x01020304;
  src->dirty = CRect(1, 0, 2, 1);
  src->SetName("ev\\x.bmp");
  CSurface dst;
  dst.CopyFrom(src.get());
  // Wiping the source after the copy shows that the two surfaces do not share a buffer.
  src->Fill(0);
  EXPECT_EQ(dst.Width(), 3);
  EXPECT_EQ(dst.GetPixel(2, 1), 0x11223344u);
  EXPECT_EQ(dst.x, -4);
  EXPECT_EQ(dst.y, 9);
  EXPECT_EQ(dst.colour, 0xFFABCDEFu);
  EXPECT_EQ(dst.filterType, 5);
  EXPECT_EQ(dst.filterParams[3], 6);
  EXPECT_EQ(dst.flags, CSurface::kFlagVisible | CSurface::kFlagShadow);
  EXPECT_EQ(dst.opacity, 77);
  EXPECT_EQ(dst.contentKind, 7u);
  EXPECT_EQ(dst.reserved, 0x01020304u);
  EXPECT_EQ(dst.dirty, CRect(1, 0, 2, 1));
  EXPECT_STREQ(dst.Name(), "ev\\x.bmp");
  dst.CopyFrom(nullptr);
  // Copying from null leaves the target as it was instead of emptying it.
  EXPECT_EQ(dst.GetPixel(0, 0), 0x11223344u);
}

// In a 4 x 3 surface the top row starts 8 pixels into the buffer and the bottom row at its
// beginning, so going one row down the screen means going back by one width. Code that walks rows
// through raw addresses has to subtract, not add.
TEST(Surface, PixelAddressIsBottomUpAndChecked) {
  CSurface s;
  ASSERT_TRUE(s.Create(4, 3));
  uint32_t* base = s.Pixels();
  EXPECT_EQ(s.PixelAddress(0, 0), base + 2 * 4);  // top row is stored last
  EXPECT_EQ(s.PixelAddress(1, 2), base + 1);
  EXPECT_EQ(s.PixelAddress(2, 1), s.PixelAddress(2, 0) - 4);  // one row lower on screen
  // The third argument is the length of a run that must fit in the row: 1 + 3 ends exactly at the
  // width of 4, while 2 + 3 would pass it and gives null.
  EXPECT_NE(s.PixelAddress(1, 0, 3), nullptr);
  EXPECT_EQ(s.PixelAddress(2, 0, 3), nullptr);
  EXPECT_EQ(s.PixelAddress(-1, 0), nullptr);
  EXPECT_EQ(s.PixelAddress(0, 3), nullptr);
  EXPECT_EQ(s.PixelAddress(0, -1), nullptr);
  EXPECT_EQ(s.PixelAddress(0, 0, -1), nullptr);
}

// ---------------------------------------------------------------------------
// Fills and shapes
// ---------------------------------------------------------------------------

// The surface as text, one character per pixel from a legend.
std::vector<std::string> Picture(const CSurface& s, const std::vector<std::pair<uint32_t, char>>& legend) {
  std::vector<std::string> rows;
  for (int y = 0; y < s.Height(); ++y) {
    std::string row;
    for (int x = 0; x < s.Width(); ++x) {
      // A pixel value that is not in the legend stays a question mark, so an unexpected blend
      // shows up in the comparison instead of passing as background.
      char c = '?';
      for (const auto& [v, ch] : legend)
        if (s.GetPixel(x, y) == v) c = ch;
      row += c;
    }
    rows.push_back(row);
  }
  return rows;
}

constexpr uint32_t kBack = 0x12345678, kLine = 0xFFFF0000, kInside = 0xFF00FF00;
const std::vector<std::pair<uint32_t, char>> kLegend = {{kBack, '.'}, {kLine, 'L'}, {kInside, 'F'}};

TEST(Surface, FillClipsToTheSurfaceAndMarksOnlyWhatItChanged) {
  auto s = SolidSurface(4, 3, kBack);
  CRect outside(10, 0, 12, 3);
  s->Fill(kLine, &outside);
  EXPECT_EQ(Picture(*s, kLegend), (std::vector<std::string>{"....", "....", "...."}));
  EXPECT_TRUE(s->dirty.IsEmpty());
  CRect partly(2, -5, 9, 2);
  s->Fill(kLine, &partly);
  EXPECT_EQ(Picture(*s, kLegend), (std::vector<std::string>{"..LL", "..LL", "...."}));
  // The rectangle (2, -5) to (9, 2) is cut to the surface first, and only the cut part is marked;
  // the fill that lay wholly outside marked nothing.
  EXPECT_EQ(s->dirty, CRect(2, 0, 4, 2));
  s->Fill(kInside);
  EXPECT_EQ(Picture(*s, kLegend), (std::vector<std::string>{"FFFF", "FFFF", "FFFF"}));
  EXPECT_EQ(s->dirty, CRect(0, 0, 4, 3));
  CSurface none;
  none.Fill(kLine);  // not created: nothing
  EXPECT_TRUE(none.dirty.IsEmpty());
}

TEST(Surface, RecolourKeepsTheShapeAndOrsTheTopByte) {
  CSurface s;
  ASSERT_TRUE(s.Create(2, 1));
  s.Pixels()[0] = 0x80123456;
  s.Pixels()[1] = 0x00FFFFFF;
  s.dirty.SetEmpty();
  s.Recolour(0x01ABCDEF);
  // The low three bytes are replaced, while the top byte is combined with the old one: 0x80 | 0x01
  // = 0x81. A fully clear pixel therefore gains alpha whenever the new colour has some.
  EXPECT_EQ(s.Pixels()[0], 0x81ABCDEFu);
  EXPECT_EQ(s.Pixels()[1], 0x01ABCDEFu);
  EXPECT_EQ(s.dirty, CRect(0, 0, 2, 1));
}

TEST(Surface, ApplyMaskScalesColourAndStopsAtTheMaskEnd) {
  CSurface s;
  ASSERT_TRUE(s.Create(5, 1));
  s.Fill(0x80C86432);
  s.dirty.SetEmpty();
  const uint8_t mask[4] = {255, 0, 128, 1};  // one weight short
  s.ApplyMask(mask, sizeof mask);
  EXPECT_EQ(s.Pixels()[0], 0x80C86432u);
  EXPECT_EQ(s.Pixels()[1], 0u);
  // Each colour byte is scaled by weight / 255, rounded down: 200 * 128 / 255 = 100, which is
  // 0x64. Alpha is kept for any weight above zero, even where weight 1 turns the colour black, and
  // weight 0 clears the whole pixel.
  EXPECT_EQ(s.Pixels()[2], 0x80643219u);
  EXPECT_EQ(s.Pixels()[3], 0x80000000u);
  EXPECT_EQ(s.Pixels()[4], 0x80C86432u);  // beyond the mask: kept
  // Masking does not mark the surface, so a caller that wants the change redrawn has to mark it
  // itself.
  EXPECT_TRUE(s.dirty.IsEmpty());
}

TEST(Surface, FrameRectDrawsFourOnePixelEdges) {
  auto s = SolidSurface(5, 4, kBack);
  CRect r(1, 0, 5, 3);
  // The right and bottom edges are exclusive, so the frame occupies columns 1 to 4 and rows 0 to
  // 2.
  s->FrameRect(kLine, &r);
  EXPECT_EQ(Picture(*s, kLegend), (std::vector<std::string>{".LLLL", ".L..L", ".LLLL", "....."}));
  EXPECT_EQ(s->dirty, r);
}

TEST(Surface, ChamferedBoxCutsItsCorners) {
  struct Case {
    int corner;
    uint32_t fill;
    std::vector<std::string> expect;
  };
  // The corner size is the number of pixels cut from the first row at each end, one fewer on each
  // row after it; 0 gives a plain rectangle. A fill of 0 leaves the inside as it was rather than
  // painting it clear, as the dots in the second case show.
  const Case cases[] = {
      {3, kInside,
       {"...LLLL...", "..LFFFFL..", ".LFFFFFFL.", "LFFFFFFFFL", "LFFFFFFFFL", ".LFFFFFFL.", "..LFFFFL..",
        "...LLLL..."}},
      {3, 0,
       {"...LLLL...", "..L....L..", ".L......L.", "L........L", "L........L", ".L......L.", "..L....L..",
        "...LLLL..."}},
      {1, kInside,
       {".LLLLLLLL.", "LFFFFFFFFL", "LFFFFFFFFL", "LFFFFFFFFL", "LFFFFFFFFL", "LFFFFFFFFL", "LFFFFFFFFL",
        ".LLLLLLLL."}},
      {0, kInside,
       {"LLLLLLLLLL", "LFFFFFFFFL", "LFFFFFFFFL", "LFFFFFFFFL", "LFFFFFFFFL", "LFFFFFFFFL", "LFFFFFFFFL",
        "LLLLLLLLLL"}},
  };
  for (const auto& c : cases) {
    auto s = SolidSurface(10, 8, kBack);
    s->DrawChamferedBox(kLine, nullptr, c.corner, c.fill);
    EXPECT_EQ(Picture(*s, kLegend), c.expect) << "corner " << c.corner;
    EXPECT_EQ(s->dirty, CRect(0, 0, 10, 8));
  }
}

TEST(Surface, ChamferedBoxWithHugeCornerOrRectStaysInside) {
  auto s = SolidSurface(6, 5, kBack);
  // The width and height of this rectangle exceed 32 bits, so the drawing has to limit its
  // coordinates before it does arithmetic or loops over them.
  CRect huge(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  s->DrawChamferedBox(kLine, &huge, INT_MAX, kInside);
  s->DrawChamferedBox(kLine, nullptr, INT_MAX, kInside);
  CRect far(-100000, -100000, 100000, 100000);
  s->DrawChamferedBox(kLine, &far, 99990, kInside);
  s->SetPixel(kLine, 6, 0);
  s->SetPixel(kLine, -1, 0);
  SUCCEED();  // no write outside the buffer (checked under the sanitizers)
}

TEST(Surface, SetPixelOnlyInsideAndWithoutDirty) {
  auto s = SolidSurface(3, 2, kBack);
  s->SetPixel(kLine, 2, 1);
  s->SetPixel(kLine, 3, 1);
  s->SetPixel(kLine, 0, 2);
  EXPECT_EQ(Picture(*s, kLegend), (std::vector<std::string>{"...", "..L"}));
  // Single pixels are not marked, so whoever draws with SetPixel must mark the area afterwards.
  EXPECT_TRUE(s->dirty.IsEmpty());
}

// ---------------------------------------------------------------------------
// Draw: the blend choice and the arithmetic at the edges
// ---------------------------------------------------------------------------

struct BlendCase {
  const char* what;
  uint32_t dst;
  uint8_t dstFlags;
  uint32_t src;
  uint8_t srcFlags;
  uint8_t opacity;
  uint32_t colour;  // source colour
  uint32_t expect;
};

constexpr uint8_t kA = CSurface::kFlagUseAlpha;

// The mixed values fit weights a and 255 - a divided by 256 and rounded down: (200 * 128 + 100 *
// 127) >> 8 = 149. The weights add up to 255, not 256, so even white on white drops to 254. Pixels
// whose alpha comes out as zero therefore have to be skipped, or the background would darken with
// each draw.
TEST(SurfaceDraw, BlendsGiveTheExactBytes) {
  const BlendCase cases[] = {
      // BlendOver: per-pixel alpha times opacity, destination alpha kept.
      {"over g=128", Argb(0x80, 100, 100, 100), 0, Argb(255, 200, 200, 200), kA, 128, 0, Argb(0x80, 149, 149, 149)},
      {"over g=254", Argb(255, 100, 100, 100), 0, Argb(255, 200, 200, 200), kA, 254, 0, Argb(255, 198, 198, 198)},
      {"over sA=1 g=200 stays", Argb(255, 100, 100, 100), 0, Argb(1, 200, 200, 200), kA, 200, 0, Argb(255, 100, 100, 100)},
      {"over sA=0 stays", Argb(7, 100, 1, 2), 0, Argb(0, 200, 200, 200), kA, 254, 0, Argb(7, 100, 1, 2)},
      // BlendAlpha at opacity 255.
      {"alpha sA=0 stays", Argb(7, 100, 1, 2), 0, Argb(0, 200, 200, 200), kA, 255, 0, Argb(7, 100, 1, 2)},
      {"alpha sA=255 copies all bytes", Argb(7, 100, 1, 2), 0, Argb(255, 9, 8, 7), kA, 255, 0, Argb(255, 9, 8, 7)},
      {"alpha sA=128", Argb(7, 100, 100, 100), 0, Argb(128, 200, 200, 200), kA, 255, 0, Argb(7, 149, 149, 149)},
      {"alpha sA=1 still mixes", Argb(7, 255, 255, 255), 0, Argb(1, 255, 255, 255), kA, 255, 0, Argb(7, 254, 254, 254)},
      // BlendLayer onto a surface with per-pixel alpha: alpha grows too.
      {"layer g=128", Argb(64, 100, 100, 100), kA, Argb(255, 200, 200, 200), kA, 128, 0, Argb(159, 149, 149, 149)},
      {"layer full copies", Argb(64, 100, 100, 100), kA, Argb(255, 1, 2, 3), kA, 255, 0, Argb(255, 1, 2, 3)},
      {"layer p<256 stays", Argb(64, 100, 100, 100), kA, Argb(1, 1, 2, 3), kA, 255, 0, Argb(64, 100, 100, 100)},
      // CopyFaded: no per-pixel alpha, mixing with the surface colour.
      {"faded g=128 to black", Argb(3, 50, 50, 50), 0, Argb(0, 200, 200, 200), 0, 128, CSurface::kBlack, Argb(255, 100, 100, 100)},
      {"faded g=128 to white", Argb(3, 50, 50, 50), 0, Argb(0, 200, 200, 200), 0, 128, CSurface::kWhite, Argb(255, 226, 226, 226)},
      {"faded g=255 copies", Argb(3, 50, 50, 50), 0, Argb(0x12, 200, 201, 202), 0, 255, CSurface::kBlack, Argb(0x12, 200, 201, 202)},
      {"faded g=0 is the colour", Argb(3, 50, 50, 50), 0, Argb(0x12, 200, 201, 202), 0, 0, 0x80FFFFFF, 0x80FFFFFF},
  };
  for (const auto& c : cases) {
    auto d = SolidSurface(1, 1, c.dst, c.dstFlags);
    auto s = SolidSurface(1, 1, c.src, c.srcFlags, c.opacity);
    s->colour = c.colour;
    d->Draw(*s, 0, 0);
    EXPECT_EQ(d->GetPixel(0, 0), c.expect) << c.what << std::hex << " got " << d->GetPixel(0, 0);
    // The covered area is marked even in the cases where the blend leaves the pixel unchanged.
    EXPECT_EQ(d->dirty, CRect(0, 0, 1, 1)) << c.what;
  }
}

// The source pixel is at (2, 2). Its shadow falls four pixels right and down at (6, 6), and the
// edge reaches one pixel to each side, which is why the dirty rectangle grows to 7 or starts at 1.
// The black shadow halves the background at full opacity, 200 to 100, while the edge follows the
// opacity itself. In the mixing cases the background keeps its alpha of 0x55.
TEST(SurfaceDraw, ShadowAndEdgeArePaintedInTheSurfaceColour) {
  struct Case {
    const char* what;
    uint8_t flag;
    uint8_t opacity;
    uint32_t colour;
    int px, py;        // a pixel touched by the extra pass
    uint32_t expect;
    CRect dirty;
  };
  const uint32_t grey = Argb(0x55, 200, 200, 200);
  const Case cases[] = {
      {"black shadow at 128", CSurface::kFlagShadow, 255, CSurface::kBlack, 6, 6, Argb(0x55, 100, 100, 100), {2, 2, 7, 7}},
      {"black edge at 255", CSurface::kFlagEdge, 255, CSurface::kBlack, 1, 2, Argb(0x55, 0, 0, 0), {1, 1, 4, 4}},
      {"black edge at 128", CSurface::kFlagEdge, 128, CSurface::kBlack, 3, 2, Argb(0x55, 100, 100, 100), {1, 1, 4, 4}},
      {"white edge at 255 paints the colour", CSurface::kFlagEdge, 255, CSurface::kWhite, 2, 1, CSurface::kWhite, {1, 1, 4, 4}},
      {"half-white edge mixes", CSurface::kFlagEdge, 255, 0x80FFFFFF, 2, 3, Argb(0x55, 226, 226, 226), {1, 1, 4, 4}},
  };
  for (const auto& c : cases) {
    auto d = SolidSurface(8, 8, grey, 0);
    auto s = SolidSurface(1, 1, Argb(255, 10, 20, 30), kA | c.flag, c.opacity);
    s->colour = c.colour;
    d->Draw(*s, 2, 2);
    EXPECT_EQ(d->GetPixel(c.px, c.py), c.expect) << c.what << std::hex << " got " << d->GetPixel(c.px, c.py);
    EXPECT_EQ(d->dirty, c.dirty) << c.what;
    EXPECT_EQ(d->GetPixel(0, 0), grey) << c.what;
  }
}

TEST(SurfaceDraw, PassesBeyondTheClipStayInsideTheSurface) {
  // The edge and shadow copies are clipped to the surface, not to the clip.
  auto d = SolidSurface(6, 6, Argb(255, 200, 200, 200), 0);
  auto s = SolidSurface(2, 2, Argb(255, 1, 1, 1), kA | CSurface::kFlagEdge | CSurface::kFlagShadow, 255);
  CRect clip(0, 0, 3, 3);
  d->Draw(*s, 2, 2, &clip);  // only source pixel (0, 0) lies in the clip
  EXPECT_EQ(d->GetPixel(2, 2), Argb(255, 1, 1, 1));
  EXPECT_EQ(d->GetPixel(3, 2), Argb(255, 0, 0, 0));  // edge, right of the clip
  // The shadow of the clipped pixel would be at (6, 6), outside this 6 x 6 surface, so nothing
  // here is darkened.
  EXPECT_EQ(d->GetPixel(4, 4), Argb(255, 200, 200, 200));
  // Drawing at the border never writes outside.
  d->Draw(*s, 5, 5);
  d->Draw(*s, -1, -1);
  // At (-1, -1) only the source's lower right pixel remains on the surface, and it lands on (0,
  // 0).
  EXPECT_EQ(d->GetPixel(0, 0), Argb(255, 1, 1, 1));
}

TEST(SurfaceDraw, NothingHappensForInvisibleOrOutsideSources) {
  auto d = SolidSurface(4, 4, kBack, 0);
  // Opacity 0 draws nothing for a source with per-pixel alpha, edge and shadow included. Without
  // that flag, the faded case above paints the surface colour instead.
  auto s = SolidSurface(2, 2, kLine, kA | CSurface::kFlagEdge | CSurface::kFlagShadow, 0);
  d->Draw(*s, 1, 1);
  EXPECT_EQ(d->GetPixel(1, 1), kBack);
  EXPECT_EQ(d->GetPixel(2, 2), kBack);
  EXPECT_TRUE(d->dirty.IsEmpty());
  s->opacity = 255;
  // The source begins just past the right border. Its edge would still reach column 3, but once no
  // source pixel is inside, the edge and shadow are left out too.
  d->Draw(*s, 4, 0);
  d->Draw(*s, -2, 0);
  CRect clip(3, 3, 3, 4);
  d->Draw(*s, 1, 1, &clip);
  EXPECT_EQ(Picture(*d, kLegend), (std::vector<std::string>{"....", "....", "....", "...."}));
  EXPECT_TRUE(d->dirty.IsEmpty());
}

TEST(SurfaceDraw, PositionAddsTheSourceOffsetAndClips) {
  auto d = SolidSurface(4, 3, kBack, 0);
  auto s = SolidSurface(3, 2, kLine, kA, 255);
  s->x = 2;
  s->y = -1;
  CRect clip(0, 0, 3, 3);
  d->Draw(*s, -1, 1, &clip);  // lands at (1, 0)..(4, 2), clipped to x < 3
  EXPECT_EQ(Picture(*d, kLegend), (std::vector<std::string>{".LL.", ".LL.", "...."}));
  EXPECT_EQ(d->dirty, CRect(1, 0, 3, 2));
}

TEST(SurfaceDraw, OntoItselfReadsTheOldPicture) {
  CSurface s;
  ASSERT_TRUE(s.Create(3, 1));
  s.Pixels()[0] = 0xFF000001;
  s.Pixels()[1] = 0xFF000002;
  s.Pixels()[2] = 0xFF000003;
  s.opacity = 255;
  s.SetUseAlpha(false);
  // Copying pixel by pixel to the right within one buffer would read values it had just written
  // and smear the first pixel over the row, giving 1, 1, 1 instead of 1, 1, 2.
  s.Draw(s, 1, 0);
  EXPECT_EQ(s.GetPixel(0, 0), 0xFF000001u);
  EXPECT_EQ(s.GetPixel(1, 0), 0xFF000001u);
  EXPECT_EQ(s.GetPixel(2, 0), 0xFF000002u);
}

// ---------------------------------------------------------------------------
// Present
// ---------------------------------------------------------------------------

class CRecordingOutput : public platform::IDisplayOutput {
 public:
  // Only the latest call is kept, with the count beside it, so a test has to check the arguments
  // before it presents again.
  void Present(const uint32_t* pixels, int width, int height, int pitch, const platform::PresentRect& dirty) override {
    ++calls;
    lastPixels = pixels;
    w = width;
    h = height;
    p = pitch;
    rect = dirty;
  }
  int calls = 0;
  const uint32_t* lastPixels = nullptr;
  int w = 0, h = 0, p = 0;
  platform::PresentRect rect;
};

TEST(Surface, PresentHandsTheBufferAndTheClippedArea) {
  auto s = SolidSurface(8, 6, kBack);
  CRecordingOutput out;
  s->Present(&out);
  EXPECT_EQ(out.calls, 1);
  EXPECT_EQ(out.lastPixels, s->Pixels());
  EXPECT_EQ(out.w, 8);
  EXPECT_EQ(out.h, 6);
  // The pitch is counted in pixels, not bytes: 8 for a row of 8, which takes 32 bytes.
  EXPECT_EQ(out.p, 8);
  EXPECT_EQ(out.rect.right, 8);
  EXPECT_EQ(out.rect.bottom, 6);
  CRect area(-2, 3, 4, 10);
  s->Present(&out, &area);
  EXPECT_EQ(out.rect.left, 0);
  EXPECT_EQ(out.rect.top, 3);
  EXPECT_EQ(out.rect.right, 4);
  EXPECT_EQ(out.rect.bottom, 6);
  CRect nothing(9, 9, 12, 12);
  s->Present(&out, &nothing);
  CSurface none;
  none.Present(&out);
  s->Present(nullptr);
  // An area outside the surface and a surface without pixels do not reach the output, and a null
  // output is tolerated, so the count stays at the two real calls.
  EXPECT_EQ(out.calls, 2);
}

// ---------------------------------------------------------------------------
// Layer record
// ---------------------------------------------------------------------------

uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  // Reads four bytes, lowest first. The top byte is widened to unsigned before the shift, since
  // shifting it as an int could run into the sign bit. There is no range check, so the tests
  // assert the record size first.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

TEST(SurfaceRecord, LayoutOfANamedLayer) {
  auto s = SolidSurface(3, 2, kBack, CSurface::kFlagVisible | CSurface::kFlagUseAlpha, 200);
  s->x = -2;
  s->y = 7;
  s->colour = 0xFFEEDDCC;
  s->filterType = 9;
  s->filterParams[0] = 1;
  s->filterParams[1] = 2;
  s->filterParams[2] = 3;
  s->filterParams[3] = 4;
  s->contentKind = 7;
  s->reserved = 0xABCDEF00;
  s->SetName("bg\\white.bmp");
  std::vector<uint8_t> r = s->SaveRecord();
  // Forty fixed bytes and the name: 12 characters plus the closing zero make 13, which is also the
  // length stored at offset 36.
  ASSERT_EQ(r.size(), 53u);
  EXPECT_EQ(r[36], 13);
  EXPECT_EQ(static_cast<int32_t>(U32At(r, 0)), -2);
  EXPECT_EQ(U32At(r, 4), 7u);
  EXPECT_EQ(U32At(r, 8), 3u);
  EXPECT_EQ(U32At(r, 12), 2u);
  EXPECT_EQ(U32At(r, 16), 0xFFEEDDCCu);
  EXPECT_EQ(r[20], 9);
  EXPECT_EQ(r[21] | r[22] | r[23], 0);
  EXPECT_EQ(U32At(r, 24), 0x04030201u);
  EXPECT_EQ(r[28], CSurface::kFlagVisible | CSurface::kFlagUseAlpha);
  EXPECT_EQ(r[29], 200);
  EXPECT_EQ(r[30] | r[31], 0);
  EXPECT_EQ(U32At(r, 32), 7u);
  // Only the upper three bytes of reserved are stored, lowest first; the place of its low byte,
  // offset 36, holds the name length.
  EXPECT_EQ(r[37], 0xEF);
  EXPECT_EQ(r[38], 0xCD);
  EXPECT_EQ(r[39], 0xAB);
  EXPECT_EQ(std::string(r.begin() + 40, r.end()), std::string("bg\\white.bmp") + '\0');
  // A surface without pixels has nothing to restore and gives an empty record.
  EXPECT_TRUE(CSurface().SaveRecord().empty());
}

TEST(SurfaceRecord, BlankLayerComesBackFilledAndFiltered) {
  auto s = SolidSurface(4, 3, 0x55667788, CSurface::kFlagVisible, 90);
  s->colour = 0xFF204060;
  s->x = 11;
  s->y = -12;
  s->filterType = 3;  // negative, full
  s->filterParams[0] = 255;
  s->reserved = 0x12345600;
  s->contentKind = 4;
  std::vector<uint8_t> r = s->SaveRecord();
  // Without a name the record is just the fixed part. The pixels are not saved, so the 0x55667788
  // fill is lost on purpose of the format's short length.
  ASSERT_EQ(r.size(), 40u);
  CSurface back;
  ASSERT_TRUE(back.LoadRecord(r.data(), r.size(), ImageSources{}));
  EXPECT_EQ(back.Width(), 4);
  EXPECT_EQ(back.Height(), 3);
  // Loading fills the layer with its colour and then runs the stored filter: 0xFF - 0x20 = 0xDF,
  // and likewise 0x40 gives 0xBF and 0x60 gives 0x9F.
  EXPECT_EQ(back.GetPixel(3, 2), 0xFFDFBF9Fu);  // the colour, then inverted
  EXPECT_EQ(back.x, 11);
  EXPECT_EQ(back.y, -12);
  EXPECT_EQ(back.colour, 0xFF204060u);
  EXPECT_EQ(back.flags, CSurface::kFlagVisible);
  EXPECT_EQ(back.opacity, 90);
  EXPECT_EQ(back.contentKind, 4u);
  EXPECT_EQ(back.reserved, 0x12345600u);
  EXPECT_EQ(back.filterType, 3);
  EXPECT_EQ(back.dirty, CRect(0, 0, 4, 3));
}

TEST(SurfaceRecord, NamedLayerReloadsItsPicture) {
  CMemoryFiles files;
  files.files["bg\\a.bmp"] = MakeBmp(5, 2, 24, Coord);
  CSurface s;
  ASSERT_TRUE(s.LoadImage({&files, nullptr}, "bg\\a.bmp", 100, 0, false));
  s.x = 3;
  s.opacity = 128;
  std::vector<uint8_t> r = s.SaveRecord();
  // The name takes 8 characters and a closing zero, so 40 + 9 bytes. Only the name is stored, so
  // loading needs a file source that still has the picture.
  ASSERT_EQ(r.size(), 49u);
  CSurface back;
  ASSERT_TRUE(back.LoadRecord(r.data(), r.size(), {&files, nullptr}));
  EXPECT_EQ(back.Width(), 5);
  EXPECT_EQ(back.GetPixel(4, 1), Coord(4, 1));
  EXPECT_STREQ(back.Name(), "bg\\a.bmp");
  EXPECT_EQ(back.x, 3);
  EXPECT_EQ(back.opacity, 128);
  EXPECT_EQ(back.reserved & 0xFF, 9u);  // the low byte holds n
}

TEST(SurfaceRecord, RecordsThatLieAreRefusedOrLeaveNothing) {
  auto good = SolidSurface(2, 2, kBack);
  good->SetName("bg\\white.bmp");
  const std::vector<uint8_t> named = good->SaveRecord();
  // Builds a complete 40-byte record whose name length is zero, so that only the size fields can
  // be the reason for failure.
  auto withSize = [](int32_t w, int32_t h) {
    CByteWriter b;
    b.I32(0);
    b.I32(0);
    b.I32(w);
    b.I32(h);
    b.Zeros(24);
    return b.bytes();
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    // Records that are too short are turned down before the surface changes. Those that are
    // complete but cannot be carried out also return false, yet the surface has by then lost its
    // old picture, so a caller must not count on it after a failure.
    bool refused;  // surface untouched
  };
  const Case cases[] = {
      {"empty", {}, true},
      {"39 bytes", std::vector<uint8_t>(39, 0), true},
      {"name cut short", std::vector<uint8_t>(named.begin(), named.end() - 1), true},
      {"zero size", withSize(0, 5), false},
      {"negative size", withSize(-4, 5), false},
      {"size overflowing 32-bit byte counts", withSize(0x40000000, 0x40000000), false},
      {"missing picture", named, false},
  };
  for (const auto& c : cases) {
    // Each case gets its own surface, because the failures that empty it would otherwise spoil the
    // check for the next one.
    auto s = SolidSurface(3, 3, kLine);
    CRecordingMessageBox box;
    CMemoryFiles files;
    EXPECT_FALSE(s->LoadRecord(c.bytes.data(), c.bytes.size(), {&files, &box})) << c.what;
    if (c.refused) {
      EXPECT_EQ(s->Width(), 3) << c.what;
      EXPECT_EQ(s->GetPixel(2, 2), kLine) << c.what;
    } else {
      EXPECT_FALSE(s->IsCreated()) << c.what;
    }
  }
}

}  // namespace
