// The text record of arbitrary bytes: a record that loads must save and load
// back to the same style, its layout must agree with itself, and drawing it
// with the real fonts must stay inside the surface.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "graphics/text.h"
#include "graphics/text_style.h"

namespace {

platform::IFontService* Fonts() {
  static std::unique_ptr<platform::IFontService> fonts = [] {
    std::string error;
    return platform::CreateFontService({}, &error);
  }();
  return fonts.get();
}

bool SameStyle(const CTextStyle& a, const CTextStyle& b) {
  return a.colour == b.colour && std::memcmp(a.face, b.face, sizeof a.face) == 0 && a.size == b.size &&
         a.bold == b.bold && a.italic == b.italic && a.align == b.align && a.HasText() == b.HasText() &&
         (!a.HasText() || std::strcmp(a.Text(), b.Text()) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CTextStyle style;
  size_t used = 0;
  if (!style.LoadRecord(data, size, &used)) return 0;
  if (used > size || used < CTextStyle::kEmptyRecordSize) std::abort();

  if (style.HasText()) {
    const std::vector<uint8_t> saved = style.SaveRecord();
    if (saved.size() != (style.TextBytes() + 1 + 48) / 4 * 4) std::abort();
    CTextStyle again;
    size_t againUsed = 0;
    if (!again.LoadRecord(saved.data(), saved.size(), &againUsed) || againUsed != saved.size() ||
        !SameStyle(style, again))
      std::abort();
  }

  // The extent covers every laid-out position.
  const CRect extent = style.TextExtent();
  for (int32_t i = 0;; ++i) {
    const TextMeasure m = style.MeasureText(i);
    if (m.character == 0 || i > 64) break;
    if (m.dx + style.size > extent.right || m.dy + style.size + 2 > extent.bottom) std::abort();
  }

  // Drawn with the default face so that faces from the input do not make
  // every run open another font file.
  style.SetFace(CTextStyle::kDefaultFace);
  CSurface surface;
  // Hostile input fails anywhere; only a crash or a broken check counts.
  static_cast<void>(surface.Create(96, 48));
  int32_t x = static_cast<int8_t>(style.colour >> 24), y = -4;
  const int32_t reached = DrawText(surface, style, Fonts(), &x, &y, 0, 24);
  if (reached < 0 || reached > 24) std::abort();
  DilateAlpha(surface);
  return 0;
}
