// Drawing text into surfaces: glyphs with 65 grey levels written as the text
// colour with the level as alpha, laid out by CTextStyle's fixed advances.
#pragma once

#include <cstdint>

#include "graphics/surface.h"
#include "graphics/text_style.h"
#include "platform/platform.h"

// The limit callers pass when they draw a whole text.
constexpr int32_t kDrawWholeText = 999;

// Lays out style's text from pen (*x, *y) and draws characters first to
// limit - 1 (earlier ones are laid out only); stops at limit or at the end
// of the text. Line feeds, spaces, full-width spaces and underscores move
// the pen without drawing. Returns the index reached, with (*x, *y) moved to
// its pen position. Without fonts nothing is drawn, but the pen still moves.
int32_t DrawText(CSurface& surface, const CTextStyle& style, platform::IFontService* fonts, int32_t* x,
                 int32_t* y, int32_t first, int32_t limit);

// Writes one glyph with its black box placed as GDI places it (the top at
// pen y - origin y + ascent + 1). Every covered pixel becomes colour with
// alpha 4 * level - 1, unblended; pixels outside the surface are skipped.
// dirty grows by the box inflated by 1. Returns the row length in pixels.
int32_t DrawGlyph(CSurface& surface, platform::IFont& font, uint32_t character, int32_t penX,
                  int32_t penY, uint32_t colour);

// Each pixel takes the largest alpha of its four neighbours in storage
// order (its own does not count; a row's first and last pixels neighbour the
// rows beside them in memory); colours stay.
void DilateAlpha(CSurface& surface);
