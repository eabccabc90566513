/*
 * Edits and draws a line of Shift-JIS text. The model keeps one byte string with a caret and an
 * anchor, and its editing steps move these by whole characters, measured by ShiftJisCharBytes, so
 * a double-byte character is not split. An input method's composition stays in a separate string,
 * which Shown inserts at the caret. The layout turns byte offsets into pixels and back, and paints
 * that shown string into a pixel buffer. Its scroll position changes only in KeepCaretVisible, so
 * that has to run after the text, caret or box changes and before Draw or HitTest.
 */
#include "platform/text_entry_model.h"

#include <algorithm>

namespace platform {

namespace {

constexpr int kDefaultCellHeight = 16;  // the system font, and a height of 0
constexpr int kMaxCellHeight = 1024;

// The gap between the two ranges, 0xA0 to 0xDF, holds the half-width katakana, so no byte is both
// a lead byte and a printable single.
bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool IsTrailByte(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }
// One-byte characters code page 932 has: ASCII without its controls, and
// the half-width katakana.
bool IsPrintableSingle(unsigned char c) { return (c >= 0x20 && c < 0x7F) || (c >= 0xA1 && c <= 0xDF); }

// The half is rounded down: with a cell of 17 a single-byte character takes 8 pixels, so two of
// them are one pixel narrower than a double-byte one.
int Advance(std::string_view sjis, size_t i, int cell) {
  return ShiftJisCharBytes(sjis, i) == 2 ? cell : cell / 2;
}

// Mixes each colour channel with weights that add up to 256. Black ink at coverage 32 over white
// has a = 128 and gives (0 * 128 + 255 * 128) >> 8 = 127. The result is opaque whatever the
// inputs' top bytes are.
uint32_t Blend(uint32_t ink, uint32_t under, unsigned coverage) {
  // 0..64 grey levels; 64 is the ink itself.
  const unsigned a = coverage >= 64 ? 256 : coverage * 4;
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const unsigned fg = (ink >> shift) & 0xFF, bg = (under >> shift) & 0xFF;
    out |= ((fg * a + bg * (256 - a)) >> 8) << shift;
  }
  return out;
}

}  // namespace

// Gives 0 at or past the end, so a loop stepping by this must test the end itself or it would
// stand still. The second byte is not checked for being a valid trail byte.
size_t ShiftJisCharBytes(std::string_view text, size_t i) {
  if (i >= text.size()) return 0;
  return IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

std::string_view ShiftJisPrefix(std::string_view text, size_t maxBytes) {
  size_t end = 0;
  while (end < text.size()) {
    const size_t n = ShiftJisCharBytes(text, end);
    // With two double-byte characters and maxBytes 3, the second would end at 4, so the result is
    // the first 2 bytes.
    if (end + n > maxBytes) break;
    end += n;
  }
  return text.substr(0, end);
}

// ---------------------------------------------------------------------------
// Model

void CTextEntryModel::SetText(std::string_view sjis) {
  text_ = std::string(ShiftJisPrefix(sjis, static_cast<size_t>(kTextEntryMaxBytes)));
  caret_ = anchor_ = text_.size();
  composition_.clear();
  compositionCursor_ = 0;
}

void CTextEntryModel::SetLimit(int bytes) {
  // Values out of range are caught before the cast, as a negative one would become a huge size_t.
  limit_ = bytes <= 0 || bytes > kTextEntryMaxBytes ? static_cast<size_t>(kTextEntryMaxBytes)
                                                     : static_cast<size_t>(bytes);
}

void CTextEntryModel::SelectAll() {
  anchor_ = 0;
  caret_ = text_.size();
}

void CTextEntryModel::SetCaret(size_t offset) {
  size_t at = 0;
  // An offset inside a double-byte character falls back to its start: offset 1 in a text that
  // begins with one gives 0.
  while (at < text_.size() && at + ShiftJisCharBytes(text_, at) <= offset) {
    at += ShiftJisCharBytes(text_, at);
  }
  caret_ = anchor_ = std::min(at, text_.size());
}

// For a single-byte character followed by a double-byte one, offset 3 walks 0, 1, 3 and returns 1.
// Offset 0 returns 0.
size_t CTextEntryModel::PreviousBoundary(size_t offset) const {
  // Trail bytes can look like lead bytes: walk from the start.
  size_t at = 0, previous = 0;
  while (at < offset && at < text_.size()) {
    previous = at;
    at += ShiftJisCharBytes(text_, at);
  }
  return previous;
}

size_t CTextEntryModel::NextBoundary(size_t offset) const {
  if (offset >= text_.size()) return text_.size();
  return offset + ShiftJisCharBytes(text_, offset);
}

void CTextEntryModel::DeleteSelection() {
  if (!HasSelection()) return;
  const size_t from = SelectionStart();
  text_.erase(from, SelectionEnd() - from);
  caret_ = anchor_ = from;
}

// The selection goes only when the first acceptable character turns up, so input that is dropped
// entirely leaves it alone. The result compares the text itself: typing over a selection with the
// same characters gives false.
bool CTextEntryModel::TypeShiftJis(std::string_view sjis) {
  const std::string before = text_;
  bool deleted = false;
  size_t i = 0;
  while (i < sjis.size()) {
    const unsigned char c = static_cast<unsigned char>(sjis[i]);
    size_t n = 1;
    bool keep = IsPrintableSingle(c);
    if (IsLeadByte(c)) {
      keep = i + 1 < sjis.size() && IsTrailByte(static_cast<unsigned char>(sjis[i + 1]));
      // A broken lead byte is skipped alone and the next byte is judged afresh: 0x81 0x20 still
      // enters the space.
      n = keep ? 2 : 1;
    }
    if (keep) {
      if (!deleted) {
        DeleteSelection();
        deleted = true;
      }
      // The room is measured after the selection is gone, so its bytes are free for the new text.
      // A character that does not fit is passed over and the loop goes on: with 1 byte left, a
      // double-byte character is skipped but a following letter enters.
      if (text_.size() + n <= limit_) {
        text_.insert(caret_, sjis.substr(i, n));
        caret_ += n;
        anchor_ = caret_;
      }
    }
    i += n;
  }
  return text_ != before;
}

bool CTextEntryModel::TypeUtf8(std::string_view utf8) { return TypeShiftJis(Utf8ToShiftJis(utf8)); }

bool CTextEntryModel::IsEditingKey(uint32_t vk) {
  switch (vk) {
    case VK_BACK:
    case VK_DELETE:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_HOME:
    case VK_END:
      return true;
    default:
      return false;
  }
}

bool CTextEntryModel::PressKey(uint32_t vk) {
  if (Composing() || !IsEditingKey(vk)) return false;
  const std::string text = text_;
  // The anchor is compared too, because Left on a selection whose caret is already at its start
  // changes nothing else.
  const size_t caret = caret_, anchor = anchor_;
  switch (vk) {
    case VK_BACK:
      if (HasSelection()) {
        DeleteSelection();
      } else if (caret_ > 0) {
        const size_t from = PreviousBoundary(caret_);
        text_.erase(from, caret_ - from);
        caret_ = anchor_ = from;
      }
      break;
    case VK_DELETE:
      if (HasSelection()) {
        DeleteSelection();
      } else if (caret_ < text_.size()) {
        text_.erase(caret_, NextBoundary(caret_) - caret_);
      }
      break;
    case VK_LEFT:
      // A selection collapses to its start, as in an edit control.
      caret_ = anchor_ = HasSelection() ? SelectionStart() : PreviousBoundary(caret_);
      break;
    case VK_RIGHT:
      caret_ = anchor_ = HasSelection() ? SelectionEnd() : NextBoundary(caret_);
      break;
    case VK_HOME:
      caret_ = anchor_ = 0;
      break;
    case VK_END:
      caret_ = anchor_ = text_.size();
      break;
  }
  return text_ != text || caret_ != caret || anchor_ != anchor;
}

void CTextEntryModel::SetComposition(std::string_view utf8, int cursorChars) {
  std::string sjis = Utf8ToShiftJis(utf8);
  if (sjis.empty()) {
    composition_.clear();
    compositionCursor_ = 0;
    return;
  }
  // Only the first update of a composition deletes the selection; later ones just replace the
  // composition string.
  if (composition_.empty()) DeleteSelection();
  // The cursor counts UTF-8 characters; find where that many end.
  size_t bytes = 0;
  // Each turn takes one character's first byte and then its continuation bytes (10xxxxxx). A zero
  // or negative cursor leaves bytes at 0.
  for (int k = 0; k < cursorChars && bytes < utf8.size(); ++k) {
    ++bytes;
    while (bytes < utf8.size() && (static_cast<unsigned char>(utf8[bytes]) & 0xC0) == 0x80) ++bytes;
  }
  composition_ = std::move(sjis);
  // Converting the part before the cursor gives its Shift-JIS offset: after one kana, 3 bytes of
  // UTF-8 become 2.
  compositionCursor_ = std::min(Utf8ToShiftJis(utf8.substr(0, bytes)).size(), composition_.size());
}

std::string CTextEntryModel::Shown() const {
  std::string shown = text_;
  shown.insert(caret_, composition_);
  return shown;
}

// ---------------------------------------------------------------------------
// Layout

void CTextEntryLayout::SetBox(int x, int y, int width, int height, bool bordered) {
  x_ = x;
  y_ = y;
  // Draw multiplies these as size_t, so a negative size must not get through.
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  bordered_ = bordered;
}

void CTextEntryLayout::SetCellHeight(int cellHeight) {
  cell_ = cellHeight <= 0 ? kDefaultCellHeight : std::min(cellHeight, kMaxCellHeight);
}

bool CTextEntryLayout::Contains(int x, int y) const {
  return x >= x_ && y >= y_ && x < x_ + width_ && y < y_ + height_;
}

int CTextEntryLayout::TextX(std::string_view sjis, size_t offset) const {
  int x = 0;
  // An offset inside a double-byte character counts that character's full width.
  for (size_t i = 0; i < offset && i < sjis.size(); i += ShiftJisCharBytes(sjis, i)) {
    x += Advance(sjis, i, cell_);
  }
  return x;
}

void CTextEntryLayout::KeepCaretVisible(const CTextEntryModel& model) {
  const std::string shown = model.Shown();
  // One pixel column of the room is kept for the caret. With room 100 and the caret at 160,
  // scrollX_ becomes 61 and the caret stands in column 99; if the text then shrinks to 120, the
  // last step brings scrollX_ back to 21.
  const int room = std::max(1, width_ - 2 * Inner());
  const int caret = TextX(shown, model.ShownCaret());
  const int all = TextX(shown, shown.size());
  if (caret - scrollX_ > room - 1) scrollX_ = caret - room + 1;
  if (caret < scrollX_) scrollX_ = caret;
  // After deleting, no more of the box stays empty than must.
  if (scrollX_ > 0 && all - scrollX_ < room - 1) scrollX_ = std::max(0, all - room + 1);
}

size_t CTextEntryLayout::HitTest(const CTextEntryModel& model, int clientX) const {
  const std::string& text = model.Text();
  // Undoes the shift Draw applies, giving pixels from the start of the text.
  const int local = clientX - x_ - Inner() + scrollX_;
  int pen = 0;
  for (size_t i = 0; i < text.size(); i += ShiftJisCharBytes(text, i)) {
    const int advance = Advance(text, i, cell_);
    // The left half of a character picks its start, the right half the boundary after it: for a
    // 16-pixel character, 7 gives the start and 8 the end.
    if (local < pen + advance / 2) return i;
    pen += advance;
  }
  return text.size();
}

void CTextEntryLayout::Draw(const CTextEntryModel& model, IFont* font, bool caret,
                            std::vector<uint32_t>* pixels) const {
  pixels->assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), kBackground);
  if (width_ == 0 || height_ == 0) return;
  // Scrolled text may start left of the box or run past its right edge; put and at clip it pixel
  // by pixel.
  auto put = [&](int x, int y, uint32_t colour) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_) {
      (*pixels)[static_cast<size_t>(y) * width_ + x] = colour;
    }
  };
  auto at = [&](int x, int y) -> uint32_t* {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return nullptr;
    return &(*pixels)[static_cast<size_t>(y) * width_ + x];
  };
  const int inner = Inner();
  const int top = bordered_ ? 1 : 0;
  const int left = inner - scrollX_;
  const std::string shown = model.Shown();
  // Selection offsets refer to the text without the composition, so they are not applied to a
  // shown string that contains one.
  const bool selection = !model.Composing() && model.HasSelection();
  const size_t selFrom = model.SelectionStart(), selTo = model.SelectionEnd();
  const size_t compFrom = model.ShownCompositionStart(), compTo = model.ShownCompositionEnd();
  const int ascent = font ? font->Ascent() : cell_ - cell_ / 8;

  int pen = left;
  for (size_t i = 0; i < shown.size(); i += ShiftJisCharBytes(shown, i)) {
    const size_t n = ShiftJisCharBytes(shown, i);
    const int advance = Advance(shown, i, cell_);
    const bool selected = selection && i >= selFrom && i < selTo;
    const uint32_t ink = selected ? kSelectionInk : kInk;
    if (selected) {
      // Filled before the glyph, whose grey edges blend with whatever is already there.
      for (int y = top; y < top + cell_; ++y)
        for (int x = pen; x < pen + advance; ++x) put(x, y, kSelectionBackground);
    }
    if (font) {
      uint32_t code = static_cast<unsigned char>(shown[i]);
      // The lead byte is the high one: 0x82 0xA0 asks for glyph 0x82A0.
      if (n == 2) code = code * 256 + static_cast<unsigned char>(shown[i + 1]);
      if (const GlyphBitmap* g = font->GetGlyph(code)) {
        const int gx = pen + g->originX, gy = top + ascent - g->originY;
        for (uint32_t row = 0; row < g->blackBoxY; ++row) {
          for (uint32_t col = 0; col < g->blackBoxX; ++col) {
            const size_t k = static_cast<size_t>(row) * g->pitch + col;
            const unsigned v = k < g->bits.size() ? g->bits[k] : 0;
            if (v == 0) continue;
            if (uint32_t* p = at(gx + static_cast<int>(col), gy + static_cast<int>(row))) {
              *p = Blend(ink, *p, v);
            }
          }
        }
      }
    }
    // Without a composition both ends equal the caret, so nothing is underlined. The line stops a
    // pixel short of each advance, which leaves a gap between characters.
    if (i >= compFrom && i < compTo) {
      // The composition is underlined, as input methods mark it.
      for (int x = pen; x < pen + advance - 1; ++x) put(x, top + cell_ - 1, kInk);
    }
    pen += advance;
  }
  if (caret) {
    const int cx = left + TextX(shown, model.ShownCaret());
    for (int y = top; y < top + cell_; ++y) put(cx, y, kInk);
  }
  // The border comes last, so it covers any text or selection scrolled under it.
  if (bordered_) {
    for (int x = 0; x < width_; ++x) {
      put(x, 0, kInk);
      put(x, height_ - 1, kInk);
    }
    for (int y = 0; y < height_; ++y) {
      put(0, y, kInk);
      put(width_ - 1, y, kInk);
    }
  }
}

}  // namespace platform
