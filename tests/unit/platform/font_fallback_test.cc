// Per-character fall-back: a character that neither the font's own face nor
// the Japanese fall-back has is drawn from another installed face that has
// it. Only Shift-JIS (code page 932) characters ever reach the font, so the
// characters that matter are those a face lacks among them: kana and kanji
// for a Latin face given with the override, and vendor extensions (NEC's
// row 13, the IBM extensions) that the Japanese faces lack. The installed
// faces are asked through fontconfig which characters those are here.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

constexpr char kDefaultFace[] = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";  // ＭＳ ゴシック
constexpr char kMinchoFace[] = "\x82\x6C\x82\x72\x20\x96\xBE\x92\xA9";                    // ＭＳ 明朝
constexpr uint32_t kA = 0x82A0;      // あ
constexpr uint32_t kKanji = 0x8ABF;  // 漢
constexpr uint32_t kUserDefined = 0xF040;  // the first user-defined character (private use)

struct InstalledFace {
  std::string file;
  FcCharSet* charset = nullptr;  // owned by the font set
  bool colour = false;
};

// Every installed face, as fontconfig lists them.
class CInstalledFaces {
 public:
  CInstalledFaces() {
    FcInit();
    FcPattern* any = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_CHARSET, FC_COLOR, FC_WEIGHT, FC_SLANT, nullptr);
    set_ = FcFontList(nullptr, any, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(any);
    for (int i = 0; set_ && i < set_->nfont; ++i) {
      InstalledFace face;
      FcChar8* file = nullptr;
      FcBool colour = FcFalse;
      if (FcPatternGetString(set_->fonts[i], FC_FILE, 0, &file) != FcResultMatch ||
          FcPatternGetCharSet(set_->fonts[i], FC_CHARSET, 0, &face.charset) != FcResultMatch)
        continue;
      FcPatternGetBool(set_->fonts[i], FC_COLOR, 0, &colour);
      int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
      FcPatternGetInteger(set_->fonts[i], FC_WEIGHT, 0, &weight);
      FcPatternGetInteger(set_->fonts[i], FC_SLANT, 0, &slant);
      face.file = reinterpret_cast<const char*>(file);
      face.colour = colour != FcFalse;
      if (weight == FC_WEIGHT_REGULAR && slant == FC_SLANT_ROMAN) regular_.push_back(faces_.size());
      faces_.push_back(face);
    }
    std::sort(regular_.begin(), regular_.end(),
              [&](size_t a, size_t b) { return faces_[a].file < faces_[b].file; });
  }
  ~CInstalledFaces() {
    if (set_) FcFontSetDestroy(set_);
  }

  static bool Has(const InstalledFace& f, uint32_t c) { return FcCharSetHasChar(f.charset, c); }
  static bool IsJapanese(const InstalledFace& f) { return Has(f, 0x3042) && Has(f, 0x6F22); }

  // A regular face with Latin letters and no kana; empty when none.
  std::string LatinOnlyFile() const {
    for (size_t i : regular_)
      if (Has(faces_[i], 'A') && Has(faces_[i], 'g') && !Has(faces_[i], 0x3042)) return faces_[i].file;
    return {};
  }
  std::string JapaneseFile() const {
    for (size_t i : regular_)
      if (IsJapanese(faces_[i])) return faces_[i].file;
    return {};
  }

  // Shift-JIS codes of visible characters that no Japanese face has but
  // some other (not colour) face does.
  std::vector<uint32_t> CodesOnlyOtherFacesHave() const {
    std::vector<uint32_t> codes;
    for (uint32_t lead = 0x81; lead <= 0xFC; ++lead) {
      if (lead > 0x9F && lead < 0xE0) continue;
      for (uint32_t trail = 0x40; trail <= 0xFC; ++trail) {
        const uint32_t code = lead << 8 | trail;
        const uint32_t c = platform::ShiftJisCodeToUnicode(code);
        if (c == 0 || c == 0x3000 || (c >= 0xE000 && c <= 0xF8FF)) continue;
        bool japanese = false, other = false;
        for (const InstalledFace& f : faces_) {
          if (!Has(f, c)) continue;
          if (IsJapanese(f)) japanese = true;
          else if (!f.colour) other = true;
        }
        if (!japanese && other) codes.push_back(code);
      }
    }
    return codes;
  }

 private:
  FcFontSet* set_ = nullptr;
  std::vector<InstalledFace> faces_;
  std::vector<size_t> regular_;
};

platform::FontRequest Request(const char* face, int height = 22) {
  platform::FontRequest s;
  s.face = face;
  s.height = height;
  return s;
}

std::unique_ptr<platform::IFontService> Service(const std::string& overrideFile) {
  platform::FontOptions options;
  options.overrideFile = overrideFile;
  std::string error;
  auto service = platform::CreateFontService(options, &error);
  EXPECT_TRUE(service) << error;
  return service;
}

uint64_t Ink(const platform::GlyphBitmap* g) {
  return g ? std::accumulate(g->bits.begin(), g->bits.end(), uint64_t{0}) : 0;
}

TEST(FontFallback, ALatinOverrideFaceStillDrawsJapaneseAndEveryOtherCharacter) {
  CInstalledFaces installed;
  const std::string latin = installed.LatinOnlyFile();
  if (latin.empty()) GTEST_SKIP() << "no Latin-only face installed";
  auto service = Service(latin);
  ASSERT_TRUE(service);
  auto font = service->CreateFont(Request(kDefaultFace));
  ASSERT_TRUE(font);
  EXPECT_GT(Ink(font->GetGlyph('A')), 0u);
  EXPECT_GT(Ink(font->GetGlyph(kA)), 1000u) << latin;
  EXPECT_GT(Ink(font->GetGlyph(kKanji)), 1000u) << latin;
  EXPECT_GT(Ink(font->GetGlyph(0xB1)), 0u) << "half-width katakana";
  for (uint32_t code : installed.CodesOnlyOtherFacesHave())
    EXPECT_GT(Ink(font->GetGlyph(code)), 0u) << std::hex << code;
}

TEST(FontFallback, CharactersTheJapaneseFacesLackComeFromAnotherFace) {
  CInstalledFaces installed;
  const std::vector<uint32_t> codes = installed.CodesOnlyOtherFacesHave();
  if (codes.empty()) GTEST_SKIP() << "the Japanese faces here have every character another face has";
  const std::string japanese = installed.JapaneseFile();
  ASSERT_FALSE(japanese.empty());
  // With the Japanese faces as the font's own and as its fall-back, only
  // the per-character match can find these.
  for (const std::string& overrideFile : {std::string(), japanese}) {
    auto service = Service(overrideFile);
    ASSERT_TRUE(service);
    for (const char* face : {kDefaultFace, kMinchoFace}) {
      for (int height : {22, 40}) {
        auto font = service->CreateFont(Request(face, height));
        ASSERT_TRUE(font);
        for (uint32_t code : codes) {
          const platform::GlyphBitmap* g = font->GetGlyph(code);
          SCOPED_TRACE(testing::Message() << std::hex << code << " " << overrideFile << " " << height);
          ASSERT_TRUE(g);
          EXPECT_GT(Ink(g), 0u);
          // Sized for this font's cell and set on its baseline.
          EXPECT_LE(g->blackBoxY, static_cast<uint32_t>(height) + 4);
          EXPECT_LE(g->originY, font->Ascent() + 2);
          EXPECT_EQ(g->bits.size(), size_t{g->pitch} * g->blackBoxY);
        }
      }
    }
  }
}

TEST(FontFallback, UserDefinedAndBlankCharactersStayBlank) {
  CInstalledFaces installed;
  const std::string latin = installed.LatinOnlyFile();
  for (const std::string& overrideFile : {std::string(), latin}) {
    auto service = Service(overrideFile);
    ASSERT_TRUE(service);
    auto font = service->CreateFont(Request(kDefaultFace));
    ASSERT_TRUE(font);
    // Another face's private-use glyph is not the game's own character.
    for (uint32_t code : {kUserDefined, uint32_t{0xF9FC}, uint32_t{0x8140}, uint32_t{' '}, uint32_t{0x01}}) {
      EXPECT_EQ(Ink(font->GetGlyph(code)), 0u) << std::hex << code << " " << overrideFile;
      // Asked again: the same answer, from the caches.
      EXPECT_EQ(Ink(font->GetGlyph(code)), 0u) << std::hex << code;
    }
  }
}

}  // namespace
