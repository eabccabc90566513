// The font service with the installed Japanese gothic face: glyph format,
// fall-backs, the override file and the glyph cache. Exact glyph shapes
// depend on the font and are not checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>

#include "platform/platform.h"

namespace {

constexpr uint32_t kA = 0x82A0;       // あ
constexpr uint32_t kKanji = 0x8ABF;   // 漢
constexpr char kDefaultFace[] = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";  // ＭＳ ゴシック

// The defaults describe one shared baseline font, 22 high, weight 400 and upright, so a test that
// passes a single argument changes just that property. Equal arguments give equal requests, which
// the glyph cache test relies on to get the same font back.
platform::FontRequest Request(const char* face = kDefaultFace, int height = 22, int weight = 400, bool italic = false) {
  platform::FontRequest s;
  s.face = face;
  s.height = height;
  s.weight = weight;
  s.italic = italic;
  return s;
}

// A creation failure is recorded with the service's own error text, and null is then returned.
// EXPECT is used because ASSERT cannot be used in a function that returns a value, so callers
// check the pointer themselves before using it.
std::unique_ptr<platform::IFontService> Service(const std::string& overrideFile = "") {
  platform::FontOptions options;
  options.overrideFile = overrideFile;
  std::string error;
  auto service = platform::CreateFontService(options, &error);
  EXPECT_TRUE(service) << error;
  return service;
}

// Sums the grey levels of the bitmap, padding included, which the format test below holds at zero.
// The 64-bit start value sets the type of the sum. A level is at most 64, so more than 1000 means
// at least 16 inked pixels.
uint64_t Ink(const platform::GlyphBitmap& g) {
  return std::accumulate(g.bits.begin(), g.bits.end(), uint64_t{0});
}

// Returns the first path that exists, or an empty string when neither does. The caller must test
// for empty, because an empty override means no override at all.
std::string IpaGothicFile() {
  for (const char* p : {"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
                        "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf"})
    if (std::filesystem::exists(p)) return p;
  return "";
}

TEST(ShiftJisCode, ConvertsEachKindOfCharacter) {
  // Zero stands for "no character". 0x8100 has a lead byte but no valid trail byte, 0x4142 is two
  // single-byte letters rather than one code, and 0x10000 does not fit in two bytes.
  struct Case {
    uint32_t code, unicode;
  } cases[] = {
      {'A', 'A'},        {0x20, 0x20},      {0xB1, 0xFF71},  // half-width ｱ
      {kA, 0x3042},      {0x8140, 0x3000},  {0x889F, 0x4E9C},  // 亜
      {0x8ABF, 0x6F22},  {0x8100, 0},       {0x4142, 0},      // no lead byte
      {0x10000, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::ShiftJisCodeToUnicode(c.code), c.unicode) << std::hex << c.code;
}

TEST(FontService, GlyphsHave65LevelsPaddedRowsAndPlausibleMetrics) {
  auto service = Service();
  ASSERT_TRUE(service);
  auto font = service->CreateFont(Request());
  ASSERT_TRUE(font);
  // The baseline must lie in the lower half of the 22-pixel cell, measured from the top.
  EXPECT_GT(font->Ascent(), 11);
  EXPECT_LE(font->Ascent(), 22);
  for (uint32_t code : {kA, kKanji, uint32_t{'g'}, uint32_t{'W'}}) {
    const platform::GlyphBitmap* g = font->GetGlyph(code);
    ASSERT_TRUE(g);
    SCOPED_TRACE(code);
    EXPECT_GT(g->blackBoxX, 0u);
    EXPECT_GT(g->blackBoxY, 0u);
    // Four rows above the requested 22 are allowed for shapes that overshoot the cell.
    EXPECT_LE(g->blackBoxY, 26u);
    // These three checks together admit one value, the width rounded up to a multiple of 4. A
    // width of 21 allows 21 to 24, of which only 24 divides by 4.
    EXPECT_EQ(g->pitch % 4, 0u);
    EXPECT_GE(g->pitch, g->blackBoxX);
    EXPECT_LT(g->pitch, g->blackBoxX + 4);
    // This has to be an ASSERT, since the loops below index the buffer by pitch and row count and
    // would read past its end if it were shorter.
    ASSERT_EQ(g->bits.size(), size_t{g->pitch} * g->blackBoxY);
    uint8_t top = 0;
    for (uint32_t r = 0; r < g->blackBoxY; ++r)
      for (uint32_t c = 0; c < g->pitch; ++c) {
        const uint8_t v = g->bits[r * g->pitch + c];
        EXPECT_LE(v, 64);
        if (c >= g->blackBoxX) {
          EXPECT_EQ(v, 0) << "padding";
        }
        top = std::max(top, v);
      }
    EXPECT_GE(top, 48) << "strokes should be solid somewhere";
    // The black box starts inside the cell.
    EXPECT_LE(g->originY, font->Ascent() + 1);
    EXPECT_GE(g->originX, -2);
  }
  // A descender reaches below the baseline, a capital does not.
  const auto* g = font->GetGlyph('g');
  // originY is the height of the top row above the baseline, so subtracting the row count gives
  // the bottom edge. An origin of 10 with 15 rows ends at -5, below the baseline.
  EXPECT_LT(g->originY - static_cast<int>(g->blackBoxY), 0);
  const auto* w = font->GetGlyph('W');
  // One row below the baseline is tolerated for antialiasing at the foot of the letter.
  EXPECT_GE(w->originY - static_cast<int>(w->blackBoxY), -1);
}

TEST(FontService, BlankAndUnknownCharactersComeBackEmpty) {
  auto service = Service();
  auto font = service->CreateFont(Request());
  // The last two codes are not valid characters: 0x4142 has no lead byte and 0xFF is not a valid
  // trail byte. They must still give a bitmap object, merely without ink, so drawing code gets the
  // same kind of result as for a space.
  for (uint32_t code : {uint32_t{' '}, uint32_t{0x8140}, uint32_t{0x4142}, uint32_t{0x81FF}}) {
    const platform::GlyphBitmap* g = font->GetGlyph(code);
    ASSERT_TRUE(g);
    EXPECT_EQ(Ink(*g), 0u) << std::hex << code;
  }
}

TEST(FontService, MissingFacesAndMissingCharactersFallBackToJapanese) {
  auto service = Service();
  // The last name holds whether or not that face is installed: either the face is missing, or it
  // is there and lacks kana.
  for (const char* face : {"NoSuchFace 123", "", "DejaVu Sans"}) {
    auto font = service->CreateFont(Request(face));
    ASSERT_TRUE(font) << face;
    EXPECT_GT(Ink(*font->GetGlyph(kA)), 1000u) << face;
    EXPECT_GT(Ink(*font->GetGlyph('A')), 0u) << face;
  }
}

TEST(FontService, TheOverrideFileServesEveryFace) {
  const std::string file = IpaGothicFile();
  if (file.empty()) GTEST_SKIP() << "no IPA gothic font file";
  auto service = Service(file);
  ASSERT_TRUE(service);
  auto font = service->CreateFont(Request("NoSuchFace"));
  ASSERT_TRUE(font);
  EXPECT_GT(Ink(*font->GetGlyph(kKanji)), 1000u);

  std::string error;
  platform::FontOptions bad;
  // A bad override path must make creation fail, not fall back quietly to an installed face, and
  // the message must name the path.
  bad.overrideFile = "/nonexistent/font.ttf";
  EXPECT_FALSE(platform::CreateFontService(bad, &error));
  EXPECT_NE(error.find("/nonexistent/font.ttf"), std::string::npos);
}

TEST(FontService, GlyphsAreRasterisedOncePerFontAndCode) {
  auto service = Service();
  auto font = service->CreateFont(Request());
  // Counts are compared with this starting value, so glyphs drawn during setup would not disturb
  // the test. Three requests for two different codes add 2.
  const uint64_t start = service->RasterisedGlyphs();
  font->GetGlyph(kA);
  font->GetGlyph(kKanji);
  font->GetGlyph(kA);
  EXPECT_EQ(service->RasterisedGlyphs(), start + 2);
  // The same font asked for again is the one already made, glyphs and all.
  auto again = service->CreateFont(Request());
  // The first font is still held here, so this shows sharing between live holders and says nothing
  // about a font that everyone has released.
  EXPECT_EQ(again.get(), font.get());
  again->GetGlyph(kKanji);
  EXPECT_EQ(service->RasterisedGlyphs(), start + 2);
  // Another size is another font.
  auto larger = service->CreateFont(Request(kDefaultFace, 40));
  EXPECT_NE(larger.get(), font.get());
  const auto* big = larger->GetGlyph(kA);
  EXPECT_EQ(service->RasterisedGlyphs(), start + 3);
  EXPECT_GT(big->blackBoxY, font->GetGlyph(kA)->blackBoxY);
}

TEST(FontService, BoldAndItalicChangeTheGlyph) {
  auto service = Service();
  auto regular = service->CreateFont(Request());
  auto bold = service->CreateFont(Request(kDefaultFace, 22, 700));
  auto italic = service->CreateFont(Request(kDefaultFace, 22, 400, true));
  const uint64_t regularInk = Ink(*regular->GetGlyph(kKanji));
  // Bold must add more than a tenth: regular ink of 5000 requires over 5500, which rounding
  // differences alone would hardly reach.
  EXPECT_GT(Ink(*bold->GetGlyph(kKanji)), regularInk + regularInk / 10);
  const platform::GlyphBitmap* r = regular->GetGlyph('l');
  // The pixels are copied, so the comparison does not depend on the first glyph pointer outliving
  // later requests.
  const std::vector<uint8_t> upright = r->bits;
  const platform::GlyphBitmap* i = italic->GetGlyph('l');
  EXPECT_NE(i->bits, upright);
}

TEST(FontService, OddHeightsStaySafe) {
  auto service = Service();
  // The heights cover zero, the smallest size and two large ones. What is required is a font and a
  // bitmap whose size matches its own pitch and rows; an empty bitmap passes as well.
  for (int height : {0, 1, 255, 5000}) {
    auto font = service->CreateFont(Request(kDefaultFace, height));
    ASSERT_TRUE(font) << height;
    const auto* g = font->GetGlyph(kA);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->bits.size(), size_t{g->pitch} * g->blackBoxY);
  }
}

}  // namespace
