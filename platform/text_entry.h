// Text entry: the text entry box and the name dialog.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/messages.h"
#include "platform/window.h"
#include "platform/fonts.h"

namespace platform {

// ---------------------------------------------------------------------------
// Text entry
// ---------------------------------------------------------------------------
//
// Typing: the single-line text entry box over the main window and the modal
// name dialog.
//
// The engine draws all its own text, but for typing it borrows an edit box
// and a small dialog. Both take their text from the keyboard and the input
// method (the IME's composition is shown in place and enters the text only
// when the player commits it). Text crosses this boundary as Shift-JIS;
// typed characters Shift-JIS cannot hold are dropped.


// ---------------------------------------------------------------------------
// Text entry box and name dialog
// ---------------------------------------------------------------------------

// The most the box holds, in Shift-JIS bytes; also its limit until one is
// set (an edit control's own default).
constexpr int kTextEntryMaxBytes = 32767;
// The cell height of the system font, which a box has until it is given
// one of its own.
constexpr int kTextEntrySystemFontHeight = 16;

// The box's keyboard messages. While it is shown the box has the keyboard
// focus: the main window sees no key messages, and the keys the box does
// not edit with (Enter, Escape, Tab, letters, function keys, ...) are posted
// to the main window's queue as this message, wParam the virtual key and
// lParam as WM_KEYDOWN carries it, for the window procedure to hand to the
// box's own procedure. System keys (with Alt) still reach the main window.
constexpr uint32_t WM_TEXTENTRYKEYDOWN = WM_APP + 0x70;

// The one edit box, a child of the main window, drawn over its picture.
// Client coordinates of the picture; main thread only.
class ITextEntry {
 public:
  virtual ~ITextEntry() = default;

  // CreateWindowEx of the box: hidden, empty, at (0, 0) with no size, with
  // the system font. `fonts` makes that font and draws the text until
  // Destroy, so it must outlive the box (null: the box draws no text).
  // False when there is no main window or the box already exists.
  [[nodiscard]] virtual bool Create(IWindow* parent, IFontService* fonts) = 0;
  // The box goes (it also goes with the main window); Create may follow.
  virtual void Destroy() = 0;
  virtual bool Exists() const = 0;

  // Shown: the box takes the keyboard focus and text input starts (the IME's
  // candidate window then sits at the box). Hidden: the focus goes back to
  // the main window. Nothing happens without a box.
  virtual void Show(bool shown) = 0;
  virtual bool IsShown() const = 0;

  // SetWindowText: the whole text whatever the limit (up to
  // kTextEntryMaxBytes, never half a character); the caret goes to its end.
  virtual void SetText(std::string_view sjis) = 0;
  // The whole text as it stands; a composition in progress is not part of it.
  virtual std::string GetText() const = 0;
  // EM_LIMITTEXT: typing stops at this many bytes (a double-byte character
  // counts two); 0 or less gives the maximum. Text already there stays.
  virtual void SetLimit(int bytes) = 0;
  // MoveWindow with repaint.
  virtual void Move(int x, int y, int width, int height) = 0;
  // WM_SETFONT: the box draws with `font`, whose cell is `cellHeight` pixels
  // (as in FontRequest; characters advance half of it, double-byte ones all of
  // it). Null: the system font. The box keeps its own reference.
  virtual void SetFont(std::shared_ptr<IFont> font, int cellHeight) = 0;
};

// The name dialog's look: a popup without caption, 34 x 12 dialog units of
// its 24-point font, one bordered edit field filling it.
constexpr int kNameDialogWidth = 136;
constexpr int kNameDialogHeight = 48;
constexpr int kNameDialogFontHeight = 32;                 // 24 points
constexpr const char* kNameDialogFace = "\x82\x6C\x82\x72 \x96\xBE\x92\xA9";  // ＭＳ 明朝
// What the dialog hands back at most, in bytes (its buffer less the NUL).
constexpr size_t kNameDialogMaxBytes = 255;

// The modal dialog the ENTRY command shows for the player's name.
class INameDialog {
 public:
  virtual ~INameDialog() = default;
  // Opens the dialog at (x, y) of the main window's client area with
  // `sjisName` in its field (selected, so typing replaces it) and runs its
  // own loop until the player presses Enter; the main window takes no input
  // meanwhile and nothing else runs (posted messages wait, a close request
  // waits for the dialog to end). There is no Cancel: Escape and the other
  // keys do not close it. True with the field's text (at most
  // kNameDialogMaxBytes) in *sjisTyped; false, with *sjisTyped untouched,
  // when the dialog cannot be shown (no main window, one already open) or
  // can never be answered (a headless run whose input has run out).
  [[nodiscard]] virtual bool Run(int x, int y, std::string_view sjisName, std::string* sjisTyped) = 0;
};

// What a platform offers for typing, handed out by IPlatform::TextInput.
class ITextInputServices {
 public:
  virtual ~ITextInputServices() = default;
  virtual ITextEntry& TextEntry() = 0;
  virtual INameDialog& NameDialog() = 0;
};

}  // namespace platform
