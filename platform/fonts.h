// Fonts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// ---------------------------------------------------------------------------
// Fonts
// ---------------------------------------------------------------------------
//
// What the text code needs of GDI's fonts: a font made from a face name, a
// cell height, a weight and an italic flag; the bitmap of one character with
// 65 grey levels (0 to 64) and the metrics GetGlyphOutline reports with it;
// the font's ascent. Both backends share the FreeType + fontconfig
// implementation.
//
// Face names are Shift-JIS. A face that is not installed falls back to a
// Japanese gothic face, and characters a face lacks are taken from that
// fall-back or, failing that, from any installed face that has them
// (fontconfig's charset matching), so no text shows a missing-glyph box. Glyphs are kept once made: the
// layout needs no metrics from the font, so a font and a character code are
// all that names a glyph.
//
// Engine thread only.

struct FontRequest {
  std::string face;  // Shift-JIS
  int height = 22;   // cell height in pixels (ascent + descent); 0 asks for the default
  int weight = 400;  // 400 normal, 700 bold
  bool italic = false;

  bool operator==(const FontRequest&) const = default;
};

// One glyph as GetGlyphOutline (GGO_GRAY8_BITMAP) hands it out.
struct GlyphBitmap {
  uint32_t blackBoxX = 0;  // inked width in pixels
  uint32_t blackBoxY = 0;  // inked height, the number of rows
  int32_t originX = 0;     // left of the black box, from the pen
  int32_t originY = 0;     // top of the black box above the baseline
  int32_t cellIncX = 0;    // the font's own advance (the engine does not use it)
  uint32_t pitch = 0;      // bytes per row: blackBoxX rounded up to 4
  std::vector<uint8_t> bits;  // pitch * blackBoxY grey levels 0..64, top row first
};

class IFont {
 public:
  virtual ~IFont() = default;
  // tmAscent: pixels from the top of the cell to the baseline.
  virtual int Ascent() const = 0;
  // The glyph of a Shift-JIS character code (lead * 256 + trail, or the byte
  // of a one-byte character). Characters no face has come back blank (no
  // rows). The glyph stays valid until the next GetGlyph on this font.
  virtual const GlyphBitmap* GetGlyph(uint32_t code) = 0;
};

struct FontOptions {
  // A font file used in place of every face (the `--font` option); empty:
  // faces are looked up by name.
  std::string overrideFile;
};

class IFontService {
 public:
  virtual ~IFontService() = default;
  // CreateFontIndirect. Asking again for the same font gives the one already
  // made, with its glyphs. Null only when no usable face exists at all.
  [[nodiscard]] virtual std::shared_ptr<IFont> CreateFont(const FontRequest& request) = 0;
  // How many glyphs were rasterised so far, cached ones not counted again.
  virtual uint64_t RasterisedGlyphs() const = 0;
};

// Null with a reason when FreeType cannot start or the override file is no
// font it can read.
[[nodiscard]] std::unique_ptr<IFontService> CreateFontService(const FontOptions& options, std::string* error);

// The Unicode code point of a Shift-JIS (code page 932) character code as
// GetGlyph takes it; 0 when it has none.
uint32_t ShiftJisCodeToUnicode(uint32_t code);

}  // namespace platform
