/*
 * Paints text into a surface as pixels of one colour whose alpha carries the glyph coverage.
 * DrawText walks the text with a CTextCursor and hands drawable characters to DrawGlyph, so
 * spacing comes from the cursor and not from glyph widths. DrawGlyph overwrites pixels and widens
 * the surface's dirty rectangle. DilateAlpha is a separate pass over finished pixels and leaves
 * dirty alone.
 */
#include "graphics/text.h"

#include <algorithm>
#include <memory>
#include <new>

namespace {

bool IsDrawn(uint32_t c) {
  return c != CTextStyle::kLineFeed && c != CTextStyle::kFullWidthSpace && c != ' ' && c != '_';
}

}  // namespace

// Layout restarts at the head of the text on every call. To go on after a partial draw, pass the
// original pen again with first set to the returned index; the moved pen would add the earlier
// offsets twice.
int32_t DrawText(CSurface& surface, const CTextStyle& style, platform::IFontService* fonts, int32_t* x,
                 int32_t* y, int32_t first, int32_t limit) {
  const int32_t penX = *x, penY = *y;
  std::shared_ptr<platform::IFont> font;
  if (fonts && surface.IsCreated()) font = fonts->CreateFont(style.CreateStyleFont());
  const uint32_t colour = style.PixelColour();

  CTextCursor cursor(style.Text(), style.size);
  for (; cursor.Character() != 0 && cursor.Index() < limit; cursor.Advance()) {
    const uint32_t c = cursor.Character();
    if (font && cursor.Index() >= first && IsDrawn(c))
      DrawGlyph(surface, *font, c, penX + cursor.Dx(), penY + cursor.Dy(), colour);
  }
  *x = penX + cursor.Dx();
  *y = penY + cursor.Dy();
  return cursor.Index();
}

int32_t DrawGlyph(CSurface& surface, platform::IFont& font, uint32_t character, int32_t penX,
                  int32_t penY, uint32_t colour) {
  const platform::GlyphBitmap* glyph = font.GetGlyph(character);
  if (!glyph) return 0;
  const auto w = static_cast<int32_t>(glyph->pitch);
  const auto rows = static_cast<int32_t>(glyph->blackBoxY);
  // Pen and origin are added in 64 bits because a far-off pen could overflow 32.
  const int64_t left = static_cast<int64_t>(penX) + glyph->originX;
  const int64_t top = static_cast<int64_t>(penY) - glyph->originY + font.Ascent() + 1;
  if (!surface.IsCreated() || w == 0 || rows == 0) return w;

  CRect box = CRect::FromSize(static_cast<int32_t>(std::clamp<int64_t>(left, INT32_MIN, INT32_MAX)),
                              static_cast<int32_t>(std::clamp<int64_t>(top, INT32_MIN, INT32_MAX)), w, rows);
  box.Inflate(1);
  surface.dirty.Union(box);

  const uint32_t rgb = colour & 0x00FFFFFFu;
  const int64_t width = surface.Width(), height = surface.Height();
  // Only the part of the box inside the surface is visited.
  const int32_t col0 = static_cast<int32_t>(std::clamp<int64_t>(-left, 0, w));
  const int32_t col1 = static_cast<int32_t>(std::clamp<int64_t>(width - left, 0, w));
  const int32_t row0 = static_cast<int32_t>(std::clamp<int64_t>(-top, 0, rows));
  const int32_t row1 = static_cast<int32_t>(std::clamp<int64_t>(height - top, 0, rows));
  for (int32_t r = row0; r < row1; ++r) {
    const uint8_t* src = glyph->bits.data() + static_cast<size_t>(r) * glyph->pitch;
    // Looked up for each row because storage runs bottom-up. A glyph wholly beside the surface
    // leaves an empty column range and gets null here.
    uint32_t* dst = surface.PixelAddress(static_cast<int32_t>(left + col0), static_cast<int32_t>(top + r),
                                         col1 - col0);
    if (!dst) continue;
    for (int32_t c = col0; c < col1; ++c) {
      const uint32_t v = src[c];
      if (v == 0) continue;
      // Level 1 gives alpha 3 and level 64 gives 255; the min holds higher levels at 255.
      dst[c - col0] = rgb | (std::min<uint32_t>(4 * v - 1, 255) << 24);
    }
  }
  return w;
}

void DilateAlpha(CSurface& surface) {
  if (!surface.IsCreated()) return;
  uint32_t* pixels = surface.Pixels();
  const size_t count = surface.PixelCount();
  const size_t width = static_cast<size_t>(surface.Width());
  // Neighbours are read from a copy, since alphas already rewritten in pixels would spread on
  // across the surface. A lone inner pixel of alpha 255 ends at 0 while its four neighbours get
  // 255.
  std::unique_ptr<uint8_t[]> alpha(new (std::nothrow) uint8_t[count]);
  if (!alpha) return;  // the text keeps its plain edges
  for (size_t i = 0; i < count; ++i) alpha[i] = static_cast<uint8_t>(pixels[i] >> 24);
  for (size_t i = 0; i < count; ++i) {
    uint8_t a = 0;
    if (i > 0) a = std::max(a, alpha[i - 1]);
    if (i + 1 < count) a = std::max(a, alpha[i + 1]);
    if (i >= width) a = std::max(a, alpha[i - width]);
    if (i + width < count) a = std::max(a, alpha[i + width]);
    pixels[i] = (pixels[i] & 0x00FFFFFFu) | static_cast<uint32_t>(a) << 24;
  }
}
