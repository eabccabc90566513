// Fonts through FreeType, faces found by fontconfig, Shift-JIS codes turned
// into Unicode with the C library's CP932 converter.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <list>
#include <mutex>
#include <unordered_map>

#include "platform/platform.h"

namespace platform {
namespace {

// ---- Shift-JIS codes -------------------------------------------------------

bool IsLeadByte(uint32_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Every double-byte code of CP932, converted once on first use.
class CCodeTable {
 public:
  CCodeTable() : table_(0x10000, 0) {
    for (uint32_t c = 0; c < 0x80; ++c) table_[c] = c;
    for (uint32_t c = 0xA1; c <= 0xDF; ++c) table_[c] = 0xFF61 + (c - 0xA1);  // half-width kana
    iconv_t cd = iconv_open("UTF-32LE", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    for (uint32_t lead = 0x81; lead <= 0xFC; ++lead) {
      if (!IsLeadByte(lead)) continue;
      for (uint32_t trail = 0x40; trail <= 0xFC; ++trail) {
        if (trail == 0x7F) continue;
        char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        unsigned char out[8] = {};
        char* src = in;
        char* dst = reinterpret_cast<char*>(out);
        size_t srcLeft = 2, dstLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1) || srcLeft != 0 ||
            sizeof out - dstLeft != 4)
          continue;
        table_[lead << 8 | trail] = static_cast<uint32_t>(out[0]) | (static_cast<uint32_t>(out[1]) << 8) |
                                    (static_cast<uint32_t>(out[2]) << 16) |
                                    (static_cast<uint32_t>(out[3]) << 24);
      }
    }
    iconv_close(cd);
  }
  uint32_t Lookup(uint32_t code) const { return code < table_.size() ? table_[code] : 0; }

 private:
  std::vector<uint32_t> table_;
};

const CCodeTable& CodeTable() {
  static const CCodeTable table;
  return table;
}

// ---- fontconfig --------------------------------------------------------------

struct FaceFile {
  std::string path;
  int index = 0;
};

bool HasJapanese(FcPattern* font) {
  FcCharSet* charset = nullptr;
  if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch) return false;
  return FcCharSetHasChar(charset, 0x3042) && FcCharSetHasChar(charset, 0x6F22);  // あ 漢
}

bool FamilyMatches(FcPattern* font, const std::string& family) {
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i)
    if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family.c_str())) == 0) return true;
  return false;
}

// The best installed face for a pattern. With `family`, only a face of that
// family counts (fontconfig always offers something, often a face without
// Japanese); without, only a face with Japanese glyphs counts.
bool MatchFace(const char* patternText, const std::string& family, int weight, bool italic,
               FaceFile* out) {
  FcPattern* pattern = patternText ? FcNameParse(reinterpret_cast<const FcChar8*>(patternText))
                                   : FcPatternCreate();
  if (!pattern) return false;
  if (!family.empty())
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, weight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* font = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!font) return false;
  bool ok = family.empty() ? HasJapanese(font) : FamilyMatches(font, family);
  FcChar8* file = nullptr;
  if (ok && FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch) {
    out->path = reinterpret_cast<const char*>(file);
    out->index = 0;
    FcPatternGetInteger(font, FC_INDEX, 0, &out->index);
  } else {
    ok = false;
  }
  FcPatternDestroy(font);
  return ok;
}

bool IsMinchoName(const std::string& faceUtf8) {
  return faceUtf8.find("\xE6\x98\x8E\xE6\x9C\x9D") != std::string::npos ||  // 明朝
         faceUtf8.find("Mincho") != std::string::npos || faceUtf8.find("mincho") != std::string::npos;
}

// The Japanese face that stands in for faces that are not installed: a
// mincho for mincho faces, a gothic for everything else.
bool MatchFallback(const std::string& requestedUtf8, int weight, bool italic, FaceFile* out) {
  const bool mincho = IsMinchoName(requestedUtf8);
  static const char* const kGothic[] = {"IPAGothic", "Noto Sans CJK JP", "Noto Sans Mono CJK JP"};
  static const char* const kMincho[] = {"IPAMincho", "Noto Serif CJK JP"};
  if (mincho) {
    for (const char* family : kMincho)
      if (MatchFace(nullptr, family, weight, italic, out)) return true;
    if (MatchFace("serif:lang=ja", "", weight, italic, out)) return true;
  }
  for (const char* family : kGothic)
    if (MatchFace(nullptr, family, weight, italic, out)) return true;
  return MatchFace("sans-serif:lang=ja", "", weight, italic, out) ||
         MatchFace("lang=ja", "", weight, italic, out) || MatchFace("sans-serif", "", weight, italic, out);
}

// Said once per run: without any Japanese face the game's text stays
// blank, and the player should know why.
void WarnNoJapaneseFace() {
  static std::atomic<bool> warned{false};
  if (warned.exchange(true)) return;
  std::fprintf(stderr,
               "velmora: no Japanese font is installed, so Japanese text will not show; install one "
               "(Debian: fonts-ipafont-gothic) or give one with --font FILE\n");
}

// Characters worth asking fontconfig for: not controls, blanks or the
// private use area (another face's glyph there is not the game's own
// user-defined character).
bool Searchable(uint32_t unicode) {
  return unicode > 0x20 && !(unicode >= 0x7F && unicode <= 0xA0) && unicode != 0x3000 &&
         !(unicode >= 0xD800 && unicode <= 0xF8FF) && unicode <= 0x10FFFF;
}

// The installed face that fontconfig ranks best for one character, among
// those whose character set has it; serif or sans-serif as the text's own
// face. Outline faces come before bitmap ones (they scale to the cell) and
// colour faces last.
bool MatchCharacter(uint32_t unicode, bool serif, FaceFile* out) {
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  FcCharSet* wanted = FcCharSetCreate();
  FcCharSetAddChar(wanted, unicode);
  FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
  FcCharSetDestroy(wanted);
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(serif ? "serif" : "sans-serif"));
  FcPatternAddBool(pattern, FC_COLOR, FcFalse);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcFontSet* fonts = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
  FcPatternDestroy(pattern);
  if (!fonts) return false;
  bool found = false;
  for (int i = 0; i < fonts->nfont && !found; ++i) {
    FcCharSet* charset = nullptr;
    FcChar8* file = nullptr;
    if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch ||
        !FcCharSetHasChar(charset, unicode) ||
        FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
      continue;
    out->path = reinterpret_cast<const char*>(file);
    out->index = 0;
    FcPatternGetInteger(fonts->fonts[i], FC_INDEX, 0, &out->index);
    found = true;
  }
  FcFontSetDestroy(fonts);
  return found;
}

// ---- FreeType ------------------------------------------------------------------

// Held by the service and by every font it made, so fonts may outlive it.
struct SharedLibrary {
  FT_Library library = nullptr;
  uint64_t rasterised = 0;
  // The face found for a character that a font's own faces lack, by
  // character and serif/sans (an index into charFaceFiles, -1 for none
  // installed): fontconfig is asked once per character and run, whatever
  // the font and however often it is drawn.
  std::unordered_map<uint64_t, int> charFaces;
  std::vector<FaceFile> charFaceFiles;

  int FaceForCharacter(uint32_t unicode, bool serif) {
    const uint64_t key = static_cast<uint64_t>(unicode) << 1 | (serif ? 1u : 0u);
    if (auto it = charFaces.find(key); it != charFaces.end()) return it->second;
    int index = -1;
    FaceFile file;
    if (Searchable(unicode) && MatchCharacter(unicode, serif, &file)) {
      auto same = std::find_if(charFaceFiles.begin(), charFaceFiles.end(), [&](const FaceFile& f) {
        return f.path == file.path && f.index == file.index;
      });
      index = static_cast<int>(same - charFaceFiles.begin());
      if (same == charFaceFiles.end()) charFaceFiles.push_back(file);
    }
    charFaces.emplace(key, index);
    return index;
  }

  ~SharedLibrary() {
    if (library) FT_Done_FreeType(library);
  }
};

constexpr int kDefaultCellHeight = 16;           // what a height of 0 asks for
constexpr int kMaxCellHeight = 1024;             // taller requests are clamped
constexpr size_t kGlyphCacheBytes = 16u << 20;   // per font; cleared whole when full
constexpr size_t kFontCacheSize = 16;            // fonts kept for reuse

class CFace {
 public:
  CFace(std::shared_ptr<SharedLibrary> lib, const FaceFile& file, int cellHeight, bool wantBold,
        bool wantItalic)
      : lib_(std::move(lib)) {
    if (FT_New_Face(lib_->library, file.path.c_str(), file.index, &face_) != 0) {
      face_ = nullptr;
      return;
    }
    FT_Select_Charmap(face_, FT_ENCODING_UNICODE);
    if (FT_IS_SCALABLE(face_)) {
      // GDI's positive LOGFONT height is the cell: the Windows ascent plus
      // descent of the face, scaled to that many pixels.
      long units = 0;
      long ascentUnits = face_->ascender;
      if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
          os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        units = os2->usWinAscent + os2->usWinDescent;
        ascentUnits = os2->usWinAscent;
      } else {
        units = face_->ascender - face_->descender;
      }
      if (units <= 0) units = face_->units_per_EM > 0 ? face_->units_per_EM : 1;
      const double em = static_cast<double>(cellHeight) * face_->units_per_EM / static_cast<double>(units);
      FT_Set_Char_Size(face_, 0, static_cast<FT_F26Dot6>(std::lround(em * 64.0)), 72, 72);
      ascent_ = static_cast<int>(std::lround(static_cast<double>(ascentUnits) * cellHeight / units));
      // Faces without a bold or italic design of their own are emboldened
      // and slanted here (fontconfig's match only pretends they are).
      const bool faceBold = (face_->style_flags & FT_STYLE_FLAG_BOLD) != 0;
      const bool faceItalic = (face_->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
      emboldenStrength_ = wantBold && !faceBold ? static_cast<FT_Pos>(std::lround(em * 64.0 / 24.0)) : 0;
      if (wantItalic && !faceItalic) {
        FT_Matrix shear = {0x10000, 0x0366A, 0, 0x10000};
        FT_Set_Transform(face_, &shear, nullptr);
      }
    } else if (face_->num_fixed_sizes > 0) {
      int best = 0;
      for (int i = 1; i < face_->num_fixed_sizes; ++i)
        if (std::abs(face_->available_sizes[i].height - cellHeight) <
            std::abs(face_->available_sizes[best].height - cellHeight))
          best = i;
      FT_Select_Size(face_, best);
      ascent_ = static_cast<int>(face_->size->metrics.ascender >> 6);
    }
  }
  ~CFace() {
    if (face_) FT_Done_Face(face_);
  }
  CFace(const CFace&) = delete;
  CFace& operator=(const CFace&) = delete;

  bool ok() const { return face_ != nullptr; }
  int Ascent() const { return ascent_; }
  bool HasChar(uint32_t unicode) const { return face_ && FT_Get_Char_Index(face_, unicode) != 0; }

  // Rasterises into GDI's 65-level layout; false when FreeType fails.
  bool Render(uint32_t unicode, GlyphBitmap* out) const {
    const FT_UInt index = FT_Get_Char_Index(face_, unicode);
    FT_Int32 flags = FT_LOAD_DEFAULT;
    if (FT_IS_SCALABLE(face_)) flags |= FT_LOAD_NO_BITMAP;
    if (FT_Load_Glyph(face_, index, flags) != 0) return false;
    FT_GlyphSlot slot = face_->glyph;
    if (emboldenStrength_ && slot->format == FT_GLYPH_FORMAT_OUTLINE)
      FT_Outline_Embolden(&slot->outline, emboldenStrength_);
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
      return false;
    const FT_Bitmap& bm = slot->bitmap;
    out->blackBoxX = bm.width;
    out->blackBoxY = bm.rows;
    out->originX = slot->bitmap_left;
    out->originY = slot->bitmap_top;
    out->cellIncX = static_cast<int32_t>((slot->advance.x + 32) >> 6);
    out->pitch = (bm.width + 3) / 4 * 4;
    out->bits.assign(static_cast<size_t>(out->pitch) * bm.rows, 0);
    const int step = bm.pitch;
    for (unsigned row = 0; row < bm.rows; ++row) {
      const unsigned char* src = bm.buffer + (step >= 0 ? static_cast<ptrdiff_t>(row) * step
                                                        : static_cast<ptrdiff_t>(bm.rows - 1 - row) * -step);
      uint8_t* dst = out->bits.data() + static_cast<size_t>(row) * out->pitch;
      for (unsigned col = 0; col < bm.width; ++col) {
        unsigned level = 0;
        if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
          const unsigned grays = bm.num_grays > 1 ? bm.num_grays - 1 : 255;
          level = (src[col] * 64u + grays / 2) / grays;
        } else if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
          level = (src[col >> 3] & (0x80 >> (col & 7))) ? 64 : 0;
        } else if (bm.pixel_mode == FT_PIXEL_MODE_BGRA) {
          level = (src[col * 4 + 3] * 64u + 127) / 255;
        }
        dst[col] = static_cast<uint8_t>(std::min(level, 64u));
      }
    }
    return true;
  }

 private:
  std::shared_ptr<SharedLibrary> lib_;
  FT_Face face_ = nullptr;
  int ascent_ = 0;
  FT_Pos emboldenStrength_ = 0;
};

// How a font's faces are sized and styled; extra faces are opened with it.
struct FaceStyle {
  int cellHeight = kDefaultCellHeight;
  bool bold = false;
  bool italic = false;
  bool serif = false;
};

class CFreeTypeFont : public IFont {
 public:
  CFreeTypeFont(std::shared_ptr<SharedLibrary> lib, std::unique_ptr<CFace> primary,
                std::unique_ptr<CFace> fallback, const FaceStyle& style)
      : lib_(std::move(lib)), primary_(std::move(primary)), fallback_(std::move(fallback)), style_(style) {}

  int Ascent() const override { return primary_->Ascent(); }

  const GlyphBitmap* GetGlyph(uint32_t code) override {
    if (auto it = glyphs_.find(code); it != glyphs_.end()) return &it->second;
    GlyphBitmap glyph;
    if (const uint32_t unicode = ShiftJisCodeToUnicode(code)) {
      const CFace* face = FaceFor(unicode);
      if (face && face->Render(unicode, &glyph)) {
        ++lib_->rasterised;
        // Keep the origin on the primary face's baseline.
        if (face != primary_.get()) glyph.originY += primary_->Ascent() - face->Ascent();
      } else {
        glyph = GlyphBitmap();
      }
    }
    if (cachedBytes_ + glyph.bits.size() > kGlyphCacheBytes) {
      glyphs_.clear();
      cachedBytes_ = 0;
    }
    cachedBytes_ += glyph.bits.size();
    return &glyphs_.emplace(code, std::move(glyph)).first->second;
  }

 private:
  // The font's own face, then the Japanese fall-back, then whichever
  // installed face has the character; null when none has it.
  const CFace* FaceFor(uint32_t unicode) {
    if (primary_->HasChar(unicode)) return primary_.get();
    if (fallback_ && fallback_->HasChar(unicode)) return fallback_.get();
    const int index = lib_->FaceForCharacter(unicode, style_.serif);
    if (index < 0) return nullptr;
    auto it = charFaces_.find(index);
    if (it == charFaces_.end()) {
      auto face = std::make_unique<CFace>(lib_, lib_->charFaceFiles[static_cast<size_t>(index)],
                                          style_.cellHeight, style_.bold, style_.italic);
      if (!face->ok()) face.reset();
      it = charFaces_.emplace(index, std::move(face)).first;
    }
    const CFace* face = it->second.get();
    return face && face->HasChar(unicode) ? face : nullptr;
  }

  std::shared_ptr<SharedLibrary> lib_;
  std::unique_ptr<CFace> primary_;
  std::unique_ptr<CFace> fallback_;
  FaceStyle style_;
  // Faces opened for single characters, by index into the library's list
  // (null: the file did not open).
  std::unordered_map<int, std::unique_ptr<CFace>> charFaces_;
  std::unordered_map<uint32_t, GlyphBitmap> glyphs_;
  size_t cachedBytes_ = 0;
};

class CFontService : public IFontService {
 public:
  CFontService(std::shared_ptr<SharedLibrary> lib, std::string overrideFile)
      : lib_(std::move(lib)), overrideFile_(std::move(overrideFile)) {}

  [[nodiscard]] std::shared_ptr<IFont> CreateFont(const FontRequest& asked) override {
    for (auto it = fonts_.begin(); it != fonts_.end(); ++it) {
      if (it->first == asked) {
        fonts_.splice(fonts_.begin(), fonts_, it);
        return fonts_.front().second;
      }
    }
    std::shared_ptr<IFont> font = MakeFont(asked);
    if (!font) return nullptr;
    fonts_.emplace_front(asked, font);
    if (fonts_.size() > kFontCacheSize) fonts_.pop_back();
    return font;
  }

  uint64_t RasterisedGlyphs() const override { return lib_->rasterised; }

 private:
  std::shared_ptr<IFont> MakeFont(const FontRequest& request) {
    const int height = request.height <= 0 ? kDefaultCellHeight : std::min(request.height, kMaxCellHeight);
    const bool bold = request.weight >= 600;
    std::string faceUtf8 = ShiftJisToUtf8(request.face);

    FaceFile fallbackFile;
    const bool haveFallback = MatchFallback(faceUtf8, request.weight, request.italic, &fallbackFile);
    FaceFile primaryFile;
    if (!overrideFile_.empty()) {
      primaryFile.path = overrideFile_;
    } else if (faceUtf8.empty() || !MatchFace(nullptr, faceUtf8, request.weight, request.italic, &primaryFile)) {
      if (!haveFallback) {
        WarnNoJapaneseFace();
        return nullptr;
      }
      primaryFile = fallbackFile;
    }
    auto primary = std::make_unique<CFace>(lib_, primaryFile, height, bold, request.italic);
    std::unique_ptr<CFace> fallback;
    if (haveFallback && (fallbackFile.path != primaryFile.path || fallbackFile.index != primaryFile.index)) {
      fallback = std::make_unique<CFace>(lib_, fallbackFile, height, bold, request.italic);
      if (!fallback->ok()) fallback.reset();
    }
    if (!primary->ok()) {
      if (!fallback) {
        WarnNoJapaneseFace();
        return nullptr;
      }
      primary = std::move(fallback);
    }
    constexpr uint32_t kHiraganaA = 0x3042;
    if (!primary->HasChar(kHiraganaA) && !(fallback && fallback->HasChar(kHiraganaA))) WarnNoJapaneseFace();
    FaceStyle style;
    style.cellHeight = height;
    style.bold = bold;
    style.italic = request.italic;
    style.serif = IsMinchoName(faceUtf8);
    return std::make_shared<CFreeTypeFont>(lib_, std::move(primary), std::move(fallback), style);
  }

  std::shared_ptr<SharedLibrary> lib_;
  std::string overrideFile_;
  std::list<std::pair<FontRequest, std::shared_ptr<IFont>>> fonts_;  // most recent first
};

}  // namespace

uint32_t ShiftJisCodeToUnicode(uint32_t code) {
  if (code >= 0x100 && !IsLeadByte(code >> 8)) return 0;
  return CodeTable().Lookup(code);
}

std::unique_ptr<IFontService> CreateFontService(const FontOptions& options, std::string* error) {
  auto lib = std::make_shared<SharedLibrary>();
  if (FT_Init_FreeType(&lib->library) != 0) {
    lib->library = nullptr;
    if (error) *error = "FreeType could not be started";
    return nullptr;
  }
  if (!options.overrideFile.empty()) {
    FT_Face probe = nullptr;
    if (FT_New_Face(lib->library, options.overrideFile.c_str(), 0, &probe) != 0) {
      if (error) *error = "cannot read font file " + options.overrideFile;
      return nullptr;
    }
    FT_Done_Face(probe);
  }
  static std::once_flag fontconfigStarted;
  std::call_once(fontconfigStarted, [] { FcInit(); });
  return std::make_unique<CFontService>(std::move(lib), options.overrideFile);
}

}  // namespace platform
