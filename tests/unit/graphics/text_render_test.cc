// Text drawn with the installed Japanese font: glyphs land in their cells,
// carry only the 65 alpha values, and are not rasterised twice.
#include <gtest/gtest.h>

#include <set>

#include "graphics/text.h"
#include "scene_test_support.h"

namespace {

// "あい う漢" (with an ASCII space) and "ああいいあ漢漢" as Shift-JIS.
constexpr char kLine[] = "\x82\xA0\x82\xA2\x20\x82\xA4\x8A\xBF";
constexpr char kRepeats[] = "\x82\xA0\x82\xA0\x82\xA2\x82\xA2\x82\xA0\x8A\xBF\x8A\xBF";

class TextRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    fonts = platform::CreateFontService({}, &error);
    ASSERT_TRUE(fonts) << error;
    ASSERT_TRUE(surface.Create(160, 40));
  }
  std::unique_ptr<platform::IFontService> fonts;
  CSurface surface;
};

TEST_F(TextRenderTest, GlyphsAppearInTheirCellsAndNowhereElse) {
  CTextStyle style;
  style.SetText(kLine);
  int32_t x = 4, y = 2;
  ASSERT_EQ(DrawText(surface, style, fonts.get(), &x, &y, 0, kDrawWholeText), 5);
  EXPECT_EQ(x, 4 + 22 + 22 + 11 + 22 + 22);
  // Cells of the four glyphs (the space takes half a cell and stays empty).
  const int starts[] = {4, 26, 59, 81};
  for (int left : starts) EXPECT_TRUE(AnyInk(surface, CRect(left, 2, left + 22, 2 + 26))) << left;
  EXPECT_FALSE(AnyInk(surface, CRect(49, 0, 58, 40)));      // the space
  EXPECT_FALSE(AnyInk(surface, CRect(104, 0, 160, 40)));    // after the text
  EXPECT_FALSE(AnyInk(surface, CRect(0, 0, 3, 40)));        // before it
  // Only the alpha values 4 v - 1 occur, in white.
  std::set<uint32_t> alphas;
  for (int py = 0; py < 40; ++py)
    for (int px = 0; px < 160; ++px) {
      const uint32_t p = At(surface, px, py);
      if (p == 0) continue;
      EXPECT_EQ(p & 0xFFFFFF, 0xFFFFFFu);
      EXPECT_EQ(((p >> 24) + 1) % 4, 0u) << std::hex << p;
      alphas.insert(p >> 24);
    }
  EXPECT_GT(alphas.size(), 8u) << "anti-aliased edges";
  EXPECT_TRUE(alphas.count(255));
}

TEST_F(TextRenderTest, TypingAMessageOutRasterisesEachCharacterOnce) {
  CTextStyle style;
  style.SetText(kRepeats);
  const uint64_t start = fonts->RasterisedGlyphs();
  // One character per step, as the message window types.
  for (int shown = 0; shown < 7; ++shown) {
    int32_t x = 0, y = 0;
    DrawText(surface, style, fonts.get(), &x, &y, shown, shown + 1);
  }
  EXPECT_EQ(fonts->RasterisedGlyphs() - start, 3u);  // あ い 漢
  // Redrawing the whole text, as a backlog page does, costs nothing more.
  surface.Fill(0);
  int32_t x = 0, y = 0;
  DrawText(surface, style, fonts.get(), &x, &y, 0, kDrawWholeText);
  EXPECT_EQ(fonts->RasterisedGlyphs() - start, 3u);
  EXPECT_TRUE(AnyInk(surface, CRect(6 * 22, 0, 7 * 22, 30)));
}

TEST_F(TextRenderTest, TheStyleChoosesTheFont) {
  CTextStyle regular, bold, large;
  for (CTextStyle* s : {&regular, &bold, &large}) s->SetText("\x8A\xBF");
  bold.bold = 1;
  large.size = 40;
  auto ink = [&](const CTextStyle& s) {
    surface.Fill(0);
    int32_t x = 0, y = 0;
    DrawText(surface, s, fonts.get(), &x, &y, 0, kDrawWholeText);
    uint64_t sum = 0;
    for (int py = 0; py < 40; ++py)
      for (int px = 0; px < 160; ++px) sum += At(surface, px, py) >> 24;
    return sum;
  };
  const uint64_t base = ink(regular);
  EXPECT_GT(ink(bold), base + base / 10);
  EXPECT_GT(ink(large), base * 2);
}

}  // namespace
