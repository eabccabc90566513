// The pictures the program lays over the game's: the list of keys (F1) and
// a short note (where a screenshot went). Drawn with the engine's own text
// code and the game's font service in the default face, Shift-JIS inside as
// everywhere, so a Japanese list shows as the game's own text does.
#pragma once

#include <string>
#include <vector>

#include "graphics/surface.h"
#include "platform/platform.h"

class CShellOverlay {
 public:
  static constexpr int kTextSize = 16;
  static constexpr int kPadding = 12;
  static constexpr int kNoteMargin = 8;
  static constexpr uint32_t kPanelColour = 0xF0141828u;
  static constexpr uint32_t kFrameColour = 0xFFB0B8D0u;

  // Null fonts: the panels are drawn without their text.
  explicit CShellOverlay(platform::IFontService* fonts) : fonts_(fonts) {}

  // The key list (UTF-8 lines), centred on a picture of that size.
  const CSurface& MakeKeyList(const std::vector<std::string>& lines, int pictureWidth, int pictureHeight);
  // A note (UTF-8) in the top left corner, broken into lines that fit a
  // picture of that width.
  const CSurface& MakeNote(const std::string& utf8, int pictureWidth = 800);

  // The Shift-JIS text with line feeds put in so that no line is wider than
  // `width` pixels in the overlay's text: after a '/' or a blank where it
  // can, inside a word (never inside a character) where a word alone is
  // wider.
  static std::string WrapText(const std::string& sjis, int32_t width);

  const CSurface& KeyList() const { return keyList_; }
  const CSurface& Note() const { return note_; }

 private:
  // A framed panel holding the text (Shift-JIS lines joined by line feeds).
  void MakePanel(CSurface& panel, const std::string& sjisText);

  platform::IFontService* fonts_;
  CSurface keyList_;
  CSurface note_;
};
