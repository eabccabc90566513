// Message boxes shown inside the main window: each box is a CDialogBox laid
// over the presented picture (never drawn into the back surface, so save
// thumbnails stay clean) and answered from the window's own queue, so no
// other process or toolkit box is involved and the text is drawn with the
// program's fonts.
//
// A box asked for before the window exists (the start-up script runs first)
// is answered by the fall-back box at once, as headless runs answer: it says
// the box on stderr and gives the safe answer (OK, or Cancel for
// Retry/Cancel). When the player answers boxes, one that only tells (an OK
// box, such as a sound device that cannot be opened) is also kept and shown
// in the window once it is there (ShowDeferred), so the player reads it
// where the game plays; a box that asks has had its answer already.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/dialog_box.h"
#include "graphics/surface.h"
#include "platform/platform.h"

// What the window box needs of the shell: whether there is a window to show
// a box in, the size of the picture, and a way to put the current picture on
// the window with a panel laid over it.
class IDialogPresenter {
 public:
  virtual ~IDialogPresenter() = default;
  // The window is open and not destroyed.
  virtual bool CanPresent() const = 0;
  // The size of the picture the box is centred on.
  virtual void PictureSize(int* width, int* height) const = 0;
  // Presents the current picture with `panel` over it at (panel->x,
  // panel->y); null: the picture alone again. The panel may be redrawn in
  // place between calls, each of which must show it as it stands. The last
  // call of every box is a null one, even when the window has gone: the
  // panel does not outlive the box.
  virtual void PresentWithPanel(const CSurface* panel) = 0;
};

// Who answers a box shown in the window.
enum class DialogAnswers {
  kPlayer,    // the player, through the window's messages
  kFallback,  // the fall-back box (headless: the input script), after one present
};

class CWindowMessageBox : public platform::IMessageBox {
 public:
  // `speak` (may be empty) is given the box's spoken text as it opens and
  // the focused button's name as the focus moves, in UTF-8; the shell
  // passes one that speaks only while self-voicing is on. `fallback` may be
  // null: boxes without a window are then said on stderr and get the safe
  // answer.
  CWindowMessageBox(platform::IMessageQueue& queue, IDialogPresenter& presenter, platform::IFontService* fonts,
                    platform::IMessageBox* fallback, std::function<void(const std::string&)> speak = {},
                    DialogAnswers answers = DialogAnswers::kPlayer);

  void SetFonts(platform::IFontService* fonts) { fonts_ = fonts; }

  // Modal: returns when the box is answered. While it is up, the queue is
  // pumped here: key downs, clicks and controller presses go to the box, as
  // do releases of what was pressed on it (a release of a press made before
  // the box is kept for the game); a paint presents again; WM_CLOSE with
  // wParam 0 (the close box) answers as the box's cancel-like button, and
  // WM_QUIT does so too and is posted again. Every other message (ticks,
  // sound and text notices, a program-made close) is kept and posted again,
  // in order and before anything still queued, once the box is answered, so
  // the game sees it afterwards. A window gone meanwhile answers as the
  // close box does.
  // A box asked for while one is up goes to the fall-back.
  int Show(const char* text, const char* caption, unsigned style) override;

  bool Showing() const { return showing_; }

  // Shows, one after another, the OK boxes that came before the window;
  // nothing when there is still no window or none is kept.
  void ShowDeferred();

 private:
  int ShowInWindow(const char* text, const char* caption, unsigned style);
  int AnswerWithoutWindow(const char* text, const char* caption, unsigned style);
  void Speak(const std::string& utf8);

  platform::IMessageQueue& queue_;
  IDialogPresenter& presenter_;
  platform::IFontService* fonts_;
  platform::IMessageBox* fallback_;
  std::function<void(const std::string&)> speak_;
  DialogAnswers answers_;
  bool showing_ = false;
  struct DeferredBox {
    std::string text, caption;  // Shift-JIS
    unsigned style;
  };
  std::vector<DeferredBox> deferred_;
};

// The stderr line of a box: "[caption] text", UTF-8, its line breaks
// turned into spaces so that it stays one line.
std::string MessageBoxLine(const char* sjisText, const char* sjisCaption);
