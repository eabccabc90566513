// CEditBox: the one text entry box of the run, which system scripts place
// over a text area, show, read and hide (EDITOPEN, EDITFONT, EDITCLOSE,
// EDITATTACH, EDITGET and the save comment and date commands). Enter in the
// shown box sets "exec" to CMD_EDIT and lets the engine run, so a system
// script waiting for input learns that the player confirmed the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/platform.h"

class CWorkMemory;

// "exec" after Enter in the text entry box.
inline constexpr int32_t kCmdEdit = 55;

class CEditBox {
 public:
  // GetText's buffer: at most 255 bytes and the NUL.
  static constexpr size_t kTextBufferSize = 256;
  // The font description's face: 31 bytes and the NUL.
  static constexpr size_t kFaceSize = 32;

  // What the box's procedure does after Enter has set "exec": run the
  // engine, put the changed picture on the window, clear the button focus.
  using EnterProcedure = std::function<void()>;

  // Creates the box over `parent`, hidden, with the system font. Without a
  // text entry service, or when it cannot make the box, there is no window
  // and the operations below fail. `fonts` makes the box's fonts and `work`
  // receives "exec"; either may be null.
  CEditBox(platform::ITextEntry* entry, platform::IWindow* parent, platform::IFontService* fonts,
           CWorkMemory* work);
  ~CEditBox();
  CEditBox(const CEditBox&) = delete;
  CEditBox& operator=(const CEditBox&) = delete;

  // On: shown with the keyboard focus; off: hidden, the focus back on the
  // main window. Always true.
  bool Show(bool on);
  bool IsVisible() const { return visible != 0; }
  // The whole text (the limit applies to typing only). False without a box.
  [[nodiscard]] bool SetText(const char* sjis);
  // At most 255 bytes of the text, in a buffer the next read overwrites;
  // null when the box is empty or there is none.
  const char* GetText();
  // Typing stops at n bytes (0 or less: no limit of its own). False without
  // a box.
  [[nodiscard]] bool SetLimit(int n);
  [[nodiscard]] bool Move(int x, int y, int width, int height);
  // A null face gives the system font and keeps the description and font.
  // Otherwise the description takes the face (its first 31 bytes, never
  // half a character), height, weight 700 or 400 and italic, and the box
  // gets a new font made from it. False without a box.
  [[nodiscard]] bool SetFont(const char* face, int height, bool bold, bool italic);

  // Installs the procedure run after Enter; the one it replaces.
  EnterProcedure Subclass(EnterProcedure procedure);
  // A message for the box (WM_TEXTENTRYKEYDOWN). While the box is shown,
  // Enter sets "exec" to CMD_EDIT and runs the installed procedure, and is
  // consumed (true). Everything else, and everything while it is hidden, is
  // left to the box itself (false).
  bool WindowProc(const platform::Message& m);

  // ---- the fields, in order ----
  platform::FontRequest font;                        // description of the box's font
  std::shared_ptr<platform::IFont> fontHandle;   // made from it; null: none yet
  platform::ITextEntry* window = nullptr;         // the box; null when none was made
  platform::IWindow* parent = nullptr;            // the main window
  uint8_t visible = 0;

 private:
  platform::IFontService* fonts_ = nullptr;
  CWorkMemory* work_ = nullptr;
  EnterProcedure procedure_;
  char textBuffer_[kTextBufferSize] = {};
};
