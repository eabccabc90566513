// The editing model shared by both backends' text entry box and name
// dialog: Shift-JIS text under a byte limit, the caret and a selection, the
// editing keys, typed text converted to Shift-JIS, and an IME composition
// that is shown but not part of the text. CTextEntryLayout places it in the
// box (fixed pitch, horizontal scrolling) and draws it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace platform {

// Bytes of the Shift-JIS character starting at `text[i]` (1 or 2; 1 for a
// lead byte with nothing after it).
size_t ShiftJisCharBytes(std::string_view text, size_t i);

// The longest start of `text` of at most `maxBytes` bytes that ends on a
// character boundary.
std::string_view ShiftJisPrefix(std::string_view text, size_t maxBytes);

class CTextEntryModel {
 public:
  CTextEntryModel() = default;

  // The whole text (up to kTextEntryMaxBytes, whatever the limit); the caret
  // goes to its end, the selection and any composition go.
  void SetText(std::string_view sjis);
  const std::string& Text() const { return text_; }

  // Typing stops at this many bytes; 0 or less gives kTextEntryMaxBytes.
  void SetLimit(int bytes);
  size_t Limit() const { return limit_; }

  // Caret and selection, as byte offsets on character boundaries. The
  // selection runs between the anchor and the caret.
  size_t Caret() const { return caret_; }
  bool HasSelection() const { return anchor_ != caret_; }
  size_t SelectionStart() const { return anchor_ < caret_ ? anchor_ : caret_; }
  size_t SelectionEnd() const { return anchor_ < caret_ ? caret_ : anchor_; }
  void SelectAll();
  // The caret to the character boundary at or before `offset`, no selection.
  void SetCaret(size_t offset);

  // Typed text, replacing the selection. Each character goes in only while
  // it fits the limit; control characters, broken double-byte characters
  // and (for UTF-8) characters Shift-JIS cannot hold are dropped. True when
  // the text changed.
  bool TypeShiftJis(std::string_view sjis);
  bool TypeUtf8(std::string_view utf8);

  // The keys the box edits with: Backspace, Delete, Left, Right, Home, End.
  static bool IsEditingKey(uint32_t vk);
  // Carries out an editing key (others do nothing); while a composition is
  // in progress the keys are the input method's and change nothing here.
  // True when the text or the caret changed.
  bool PressKey(uint32_t vk);

  // The input method's composition (UTF-8, its cursor in characters of it):
  // shown at the caret in place of the selection, which it deletes when it
  // starts. Empty ends it. It enters the text only as typed text.
  void SetComposition(std::string_view utf8, int cursorChars);
  bool Composing() const { return !composition_.empty(); }
  const std::string& Composition() const { return composition_; }  // Shift-JIS

  // What the box shows: the text with the composition at the caret, where
  // the caret is in it, and which bytes of it are the composition.
  std::string Shown() const;
  size_t ShownCaret() const { return caret_ + compositionCursor_; }
  size_t ShownCompositionStart() const { return caret_; }
  size_t ShownCompositionEnd() const { return caret_ + composition_.size(); }

 private:
  size_t PreviousBoundary(size_t offset) const;
  size_t NextBoundary(size_t offset) const;
  void DeleteSelection();

  std::string text_;
  size_t limit_ = static_cast<size_t>(kTextEntryMaxBytes);
  size_t caret_ = 0;
  size_t anchor_ = 0;
  std::string composition_;
  size_t compositionCursor_ = 0;  // bytes into the composition
};

// Where the model's characters lie in a box and what the box looks like.
// The layout is fixed-pitch, as the engine's own text: a double-byte
// character advances the font's cell height, any other half of it.
class CTextEntryLayout {
 public:
  // Inside the box: the border (the dialog's field has one), then a margin.
  static constexpr int kMargin = 1;
  static constexpr uint32_t kBackground = 0xFFFFFFFFu;
  static constexpr uint32_t kInk = 0xFF000000u;
  static constexpr uint32_t kSelectionBackground = 0xFF3399FFu;
  static constexpr uint32_t kSelectionInk = 0xFFFFFFFFu;

  void SetBox(int x, int y, int width, int height, bool bordered);
  void SetCellHeight(int cellHeight);  // as FontRequest::height; 0 or less: 16
  int X() const { return x_; }
  int Y() const { return y_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int CellHeight() const { return cell_; }
  int ScrollX() const { return scrollX_; }
  bool Contains(int x, int y) const;

  // Pixels from the start of `sjis` to byte `offset`.
  int TextX(std::string_view sjis, size_t offset) const;
  // Scrolls, as an edit control does, just far enough that the caret is
  // inside the box.
  void KeepCaretVisible(const CTextEntryModel& model);
  // The character boundary of the model's text nearest to box x (client
  // coordinates), for a click.
  size_t HitTest(const CTextEntryModel& model, int clientX) const;

  // The box's picture: Width() x Height() top-down 0xAARRGGBB pixels,
  // background, selection, the text in `font` (null: no glyphs), the
  // composition underlined, the caret when `caret`, the border.
  void Draw(const CTextEntryModel& model, IFont* font, bool caret,
            std::vector<uint32_t>* pixels) const;

 private:
  int Inner() const { return (bordered_ ? 1 : 0) + kMargin; }

  int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
  bool bordered_ = false;
  int cell_ = 16;
  int scrollX_ = 0;
};

}  // namespace platform
