// One message box as the program draws it inside its own window: the
// caption, a small drawn mark for the icon, the text wrapped to a sensible
// width, and the buttons with the labels a Japanese desktop gives them, the
// default one focused. It is a picture of its own (a panel centred on the
// game's picture, laid over what is presented, never drawn into the back
// surface) and answers to the mouse, the keys a box takes and a controller.
// It knows nothing of windows or queues: CWindowMessageBox runs it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "graphics/surface.h"
#include "platform/platform.h"

class CDialogBox {
 public:
  // Style bits beyond the ones the engine passes today, as Win32 numbers
  // them, so that any box a caller asks for is drawn right.
  static constexpr unsigned kYesNo = 0x04;
  static constexpr unsigned kIconExclamation = 0x30;
  static constexpr unsigned kDefaultButtonMask = 0xF00;  // 0x000 first, 0x100 second ...

  static constexpr int kTextSize = 16;
  static constexpr int kLineAdvance = kTextSize + 2;
  static constexpr int kPadding = 16;
  static constexpr int kCaptionHeight = 26;
  static constexpr int kIconSize = 32;
  static constexpr int kIconGap = 12;
  static constexpr int kButtonHeight = 28;
  static constexpr int kButtonMinWidth = 88;
  static constexpr int kButtonGap = 10;
  static constexpr int kMinWidth = 260;
  static constexpr int kMaxTextWidth = 480;
  // Longer texts are cut, to this or to what fits on the picture.
  static constexpr int kMaxLines = 24;

  static constexpr uint32_t kBodyColour = 0xFF202838u;
  static constexpr uint32_t kFrameColour = 0xFFB0B8D0u;
  static constexpr uint32_t kCaptionColour = 0xFF34416Au;
  static constexpr uint32_t kButtonColour = 0xFF3A4358u;
  static constexpr uint32_t kButtonHotColour = 0xFF4A5570u;
  static constexpr uint32_t kButtonPressedColour = 0xFF262C3Au;
  static constexpr uint32_t kFocusColour = 0xFFFFFFFFu;
  static constexpr uint32_t kStopColour = 0xFFD03030u;
  static constexpr uint32_t kQuestionColour = 0xFF3068C8u;
  static constexpr uint32_t kInformationColour = 0xFF3068C8u;
  static constexpr uint32_t kExclamationColour = 0xFFE0A020u;
  static constexpr uint32_t kMarkColour = 0xFFFFFFFFu;

  enum class Mouse { kMove, kDown, kUp };

  // Null fonts: the panel is drawn without its text (it still answers).
  explicit CDialogBox(platform::IFontService* fonts = nullptr) : fonts_(fonts) {}

  // A new box (Shift-JIS text and caption, a message box style), centred on
  // a picture of that size. Any earlier answer is forgotten.
  void Open(const char* sjisText, const char* sjisCaption, unsigned style, int pictureWidth = 800,
            int pictureHeight = 600);
  bool IsOpen() const { return open_; }

  int ButtonCount() const { return static_cast<int>(buttons_.size()); }
  // The answer of button i (IDOK ...), its label (UTF-8, as drawn) and where
  // it stands on the picture.
  int ButtonAnswer(int i) const;
  std::string ButtonLabel(int i) const;
  CRect ButtonRect(int i) const;
  int Focus() const { return focus_; }
  // Where the icon's mark and the text stand on the picture (empty without).
  CRect IconRect() const;
  CRect TextRect() const;

  // One key going down (a Windows virtual-key code) with Shift held or not:
  // Return and Space answer the focused button, Escape the cancel-like one,
  // the arrows and Tab move the focus, a button's letter presses it. True
  // when the box changed (its look or its answer).
  bool HandleKey(uint32_t key, bool shift = false);
  // The pointer at picture coordinates: a button answers when the left
  // button goes down and up again on it.
  bool HandleMouse(Mouse event, int x, int y);
  // A controller button (platform::PadButton): A is Return, B Escape, the
  // d-pad moves the focus. Releases change nothing.
  bool HandlePad(uint32_t button, bool pressed);
  // Closed without a button (the window's close box, the program ending):
  // Cancel where the box has it, No for Yes/No, else OK.
  void Close();
  int CancelAnswer() const;

  std::optional<int> Answer() const { return answer_; }

  // What self-voicing says when the box opens: caption, text and the
  // focused button (UTF-8); and what it says when the focus moves.
  std::string SpokenText() const;
  std::string FocusSpokenText() const;

  // The picture of the box, at its place on the game's picture (x, y).
  const CSurface& Panel() const { return panel_; }

 private:
  struct Button {
    int answer = 0;
    const char* label = "";   // UTF-8
    const char* spoken = "";  // UTF-8, without the letter
    uint32_t letter = 0;      // the key that presses it, 0: none
    CRect rect;               // in panel coordinates
  };

  void Layout(int pictureWidth, int pictureHeight);
  void Render();
  void DrawIcon();
  void DrawButton(int i);
  // Text in the fall-back system face at (x, y) of the panel.
  void DrawString(const std::string& sjis, int x, int y, uint32_t colourRef);
  int ButtonAt(int x, int y) const;  // picture coordinates; -1 for none
  void MoveFocus(int step);
  void Press(int i);

  platform::IFontService* fonts_;
  bool open_ = false;
  unsigned style_ = 0;
  std::string caption_;  // Shift-JIS
  std::string text_;     // Shift-JIS, as given
  std::string wrapped_;  // Shift-JIS, line feeds where lines break
  std::vector<Button> buttons_;
  int focus_ = 0;
  int hot_ = -1;      // under the pointer
  int pressed_ = -1;  // the left button went down on it
  std::optional<int> answer_;
  CRect icon_;  // panel coordinates
  CRect textArea_;
  CSurface panel_;
};
