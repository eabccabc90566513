// Text layout, the text record, glyph writing and alpha dilation, with box
// glyphs so that every position is known.
#include <gtest/gtest.h>

#include <cstring>

#include "graphics/text.h"
#include "graphics/text_style.h"
#include "platform/byte_io.h"
#include "scene_test_support.h"

namespace {

// "あい" and friends as Shift-JIS.
constexpr char kTwoWide[] = "\x82\xA0\x82\xA2";

CTextStyle Style(const char* text, uint8_t size = 22) {
  CTextStyle s;
  s.size = size;
  s.SetText(text);
  return s;
}

TEST(TextLayout, MeasureTextFollowsTheAdvanceRules) {
  struct Case {
    const char* text;
    uint8_t size;
    int index;
    uint32_t character;
    int dx, dy;
  } cases[] = {
      {"AB", 22, 0, 'A', 0, 0},
      {"AB", 22, 1, 'B', 11, 0},
      {"AB", 22, 2, 0, 22, 0},        // the end: character 0, pen after the text
      {"AB", 22, 5, 0, 22, 0},        // past the end
      {kTwoWide, 22, 1, 0x82A2, 22, 0},
      {"A\nB", 22, 2, 'B', 0, 24},    // a line feed: x back to 0, size + 2 down
      {"\x81\x40" "A", 22, 1, 'A', 22, 0},  // the full-width space takes a full advance
      {" _A", 22, 2, 'A', 22, 0},     // space and underscore take half
      {"\xA1\xB1\xDF" "A", 24, 3, 'A', 36, 0},  // one-byte kana take half, as their glyphs do
      {"\xA0" "A", 22, 1, 'A', 22, 0},  // other one-byte codes from 0x81 take a full advance
      {"AB", 23, 1, 'B', 11, 0},      // half of an odd size rounds down
      {"A\x82", 22, 1, 0x82, 11, 0},  // a lead byte cut off by the end stands alone
      {"", 22, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const TextMeasure m = Style(c.text, c.size).MeasureText(c.index);
    EXPECT_EQ(m.character, c.character) << c.text << " @" << c.index;
    EXPECT_EQ(m.dx, c.dx) << c.text << " @" << c.index;
    EXPECT_EQ(m.dy, c.dy) << c.text << " @" << c.index;
  }
}

TEST(TextLayout, TextExtentCountsEveryCharacterPosition) {
  struct Case {
    const char* text;
    CRect extent;
  } cases[] = {
      {kTwoWide, CRect(0, 0, 44, 24)},
      {"A\nB", CRect(0, 0, 33, 48)},  // the line feed's own position (11, 0) counts
      {"ABC", CRect(0, 0, 44, 24)},
      {"", CRect()},
  };
  for (const Case& c : cases) EXPECT_EQ(Style(c.text).TextExtent(), c.extent) << c.text;
  CTextStyle none;
  EXPECT_EQ(none.TextExtent(), CRect());
}

TEST(TextRecord, LayoutAndSizes) {
  CTextStyle none;
  std::vector<uint8_t> empty = none.SaveRecord();
  ASSERT_EQ(empty.size(), 4u);
  EXPECT_EQ(empty[0], 4);

  CTextStyle s = Style("Hello");  // n = 6 with its zero: (6 + 48) & ~3 = 52
  s.colour = 0x00332211;
  s.bold = 1;
  s.italic = 1;
  s.align = CTextStyle::kAlignRight;
  s.size = 30;
  std::vector<uint8_t> rec = s.SaveRecord();
  ASSERT_EQ(rec.size(), 52u);
  CByteReader r(rec.data(), rec.size());
  EXPECT_EQ(r.U32(), 52u);
  EXPECT_EQ(r.U32(), 0x00332211u);
  EXPECT_EQ(std::memcmp(rec.data() + 8, CTextStyle::kDefaultFace, sizeof CTextStyle::kDefaultFace), 0);
  EXPECT_EQ(rec[40], 30);
  EXPECT_EQ(rec[41], 1);
  EXPECT_EQ(rec[42], 1);
  EXPECT_EQ(rec[43], 2);
  EXPECT_EQ(std::memcmp(rec.data() + 44, "Hello", 6), 0);
  for (size_t i = 50; i < rec.size(); ++i) EXPECT_EQ(rec[i], 0);

  CTextStyle back;
  size_t used = 0;
  ASSERT_TRUE(back.LoadRecord(rec.data(), rec.size(), &used));
  EXPECT_EQ(used, 52u);
  EXPECT_STREQ(back.Text(), "Hello");
  EXPECT_EQ(back.colour, s.colour);
  EXPECT_EQ(back.size, 30);
  EXPECT_EQ(back.align, 2);
  EXPECT_EQ(back.bold, 1);
}

TEST(TextRecord, ShortSizeWordResetsAndBrokenRecordsAreRefused) {
  CTextStyle s = Style("X");
  s.colour = 5;
  const uint8_t four[] = {4, 0, 0, 0};
  size_t used = 0;
  ASSERT_TRUE(s.LoadRecord(four, sizeof four, &used));
  EXPECT_EQ(used, 4u);
  EXPECT_FALSE(s.HasText());
  EXPECT_EQ(s.colour, CTextStyle::kDefaultColour);

  CTextStyle keep = Style("keep");
  std::vector<uint8_t> rec = Style("some text").SaveRecord();
  // Cut short, a size word that cannot hold the fixed fields, and one
  // larger than what is there.
  EXPECT_FALSE(keep.LoadRecord(rec.data(), rec.size() - 1, &used));
  const uint8_t small[] = {20, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(keep.LoadRecord(small, sizeof small, &used));
  EXPECT_FALSE(keep.LoadRecord(rec.data(), 3, &used));
  EXPECT_STREQ(keep.Text(), "keep");
}

class DrawTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(surface.Create(120, 60));
    surface.dirty.SetEmpty();
  }
  CRect Cell(int px, int py) const {
    return CRect(px + 1, py + CBoxFont::kTop, px + 1 + CBoxFont::kBoxW, py + CBoxFont::kTop + CBoxFont::kBoxH);
  }
  CSurface surface;
  CBoxFontService fonts;
};

TEST_F(DrawTextTest, FirstAndLimitDrawOnlyTheirCharactersAndReportThePen) {
  CTextStyle s = Style("ABCDEFGH");
  int32_t x = 0, y = 0;
  EXPECT_EQ(DrawText(surface, s, &fonts, &x, &y, 3, 5), 5);
  EXPECT_EQ(fonts.font->requested, (std::vector<uint32_t>{'D', 'E'}));
  EXPECT_EQ(x, 55);
  EXPECT_EQ(y, 0);
  EXPECT_FALSE(AnyInk(surface, Cell(22, 0)));
  EXPECT_TRUE(AnyInk(surface, Cell(33, 0)));
  EXPECT_TRUE(AnyInk(surface, Cell(44, 0)));
  EXPECT_FALSE(AnyInk(surface, Cell(55, 0)));

  // The pen starts where the caller says and a limit past the end stops at
  // the end.
  x = 2, y = 7;
  EXPECT_EQ(DrawText(surface, Style("AB"), &fonts, &x, &y, 0, kDrawWholeText), 2);
  EXPECT_EQ(x, 24);
  EXPECT_EQ(y, 7);
}

TEST_F(DrawTextTest, SpacesUnderscoresAndLineFeedsMoveThePenButDrawNothing) {
  CTextStyle s = Style("A B_C\x81\x40" "D\nE");
  int32_t x = 0, y = 0;
  EXPECT_EQ(DrawText(surface, s, &fonts, &x, &y, 0, kDrawWholeText), 9);
  EXPECT_EQ(fonts.font->requested, (std::vector<uint32_t>{'A', 'B', 'C', 'D', 'E'}));
  EXPECT_FALSE(AnyInk(surface, Cell(11, 0)));   // space
  EXPECT_FALSE(AnyInk(surface, Cell(33, 0)));   // underscore
  EXPECT_FALSE(AnyInk(surface, Cell(55, 0)));   // full-width space
  EXPECT_TRUE(AnyInk(surface, Cell(77, 0)));    // D after the full-width advance
  EXPECT_TRUE(AnyInk(surface, Cell(0, 24)));    // E on the next line
  EXPECT_EQ(x, 11);
  EXPECT_EQ(y, 24);
}

TEST_F(DrawTextTest, ColourArrivesAsArgbWithAlphaFromTheGreyLevel) {
  struct Case {
    uint32_t styleColour;
    uint8_t level;
    uint32_t pixel;
  } cases[] = {
      {0xFFFFFFFF, 64, 0xFFFFFFFF},  // the default white
      {0x000000FF, 64, 0xFFFF0000},  // red in the low byte comes out as pure red
      {0x00FF0000, 32, 0x7F0000FF},  // blue; 32 gives 127
      {0x0000FF00, 1, 0x0300FF00},   // 1 gives 3
  };
  for (const Case& c : cases) {
    surface.Fill(0);
    CTextStyle s = Style("A");
    s.colour = c.styleColour;
    fonts.font->levels['A'] = c.level;
    int32_t x = 0, y = 0;
    DrawText(surface, s, &fonts, &x, &y, 0, kDrawWholeText);
    EXPECT_EQ(At(surface, 1, CBoxFont::kTop), c.pixel) << std::hex << c.styleColour;
  }
}

TEST_F(DrawTextTest, GlyphsOverwriteWithoutBlendingAndGrowDirtyByTheInflatedBox) {
  surface.Fill(0x12345678);
  surface.dirty.SetEmpty();
  fonts.font->levels['A'] = 64;
  fonts.font->levels['B'] = 1;
  EXPECT_EQ(DrawGlyph(surface, *fonts.font, 'A', 10, 10, 0xFFFF0000), CBoxFont::kPitch);
  DrawGlyph(surface, *fonts.font, 'B', 10, 10, 0xFF0000FF);
  EXPECT_EQ(At(surface, 11, 14), 0x030000FFu);  // the later glyph replaces the earlier one
  EXPECT_EQ(At(surface, 16, 14), 0x12345678u);  // zero coverage (row padding) leaves the pixel
  EXPECT_EQ(At(surface, 10, 14), 0x12345678u);
  // The box is (11, 14) .. (19, 20), rows padded to 8 pixels, inflated by 1.
  EXPECT_EQ(surface.dirty, CRect(10, 13, 20, 21));
}

TEST_F(DrawTextTest, GlyphsPartlyOutsideTheSurfaceAreClipped) {
  DrawGlyph(surface, *fonts.font, 'A', -3, -6, 0xFFFFFFFF);   // box from (-2, -2)
  EXPECT_EQ(At(surface, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(At(surface, 2, 3), 0xFFFFFFFFu);
  EXPECT_EQ(At(surface, 3, 0), 0u);
  DrawGlyph(surface, *fonts.font, 'A', 117, 55, 0xFFFFFFFF);  // box from (118, 59)
  EXPECT_EQ(At(surface, 119, 59), 0xFFFFFFFFu);
  DrawGlyph(surface, *fonts.font, 'A', 1000, 1000, 0xFFFFFFFF);
  DrawGlyph(surface, *fonts.font, 'A', INT32_MIN, INT32_MAX, 0xFFFFFFFF);
}

TEST_F(DrawTextTest, WithoutFontsThePenStillMoves) {
  int32_t x = 0, y = 0;
  EXPECT_EQ(DrawText(surface, Style("A\nBC"), nullptr, &x, &y, 0, kDrawWholeText), 4);
  EXPECT_EQ(x, 22);
  EXPECT_EQ(y, 24);
  EXPECT_FALSE(AnyInk(surface, surface.FullRect()));
}

TEST(DilateAlpha, OnePixelBecomesAPlusWithAHole) {
  CSurface s;
  ASSERT_TRUE(s.Create(5, 5));
  s.Fill(0x00112233);
  s.SetPixel(0xFF112233, 2, 2);
  DilateAlpha(s);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) {
      const bool neighbour = (x == 2 && (y == 1 || y == 3)) || (y == 2 && (x == 1 || x == 3));
      EXPECT_EQ(At(s, x, y) >> 24, neighbour ? 0xFFu : 0u) << x << "," << y;
      EXPECT_EQ(At(s, x, y) & 0xFFFFFF, 0x112233u);
    }
}

TEST(DilateAlpha, RowEndsNeighbourTheRowsBesideThemInMemory) {
  // Storage is bottom-up: the last pixel of the bottom row (memory row 0) is
  // followed in memory by the first pixel of the row above it.
  CSurface s;
  ASSERT_TRUE(s.Create(4, 3));
  s.Fill(0);
  s.SetPixel(0x80000000, 3, 2);  // last pixel of the bottom row
  DilateAlpha(s);
  EXPECT_EQ(At(s, 0, 1) >> 24, 0x80u);  // first pixel of the row above on screen
  EXPECT_EQ(At(s, 2, 2) >> 24, 0x80u);
  EXPECT_EQ(At(s, 3, 1) >> 24, 0x80u);
  EXPECT_EQ(At(s, 0, 2) >> 24, 0u);     // no wrap the other way round
}

}  // namespace
