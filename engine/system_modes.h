// The system modes: pointer and key events of the window become events of
// the engine. The handlers update the buttons in the button range, write the
// event into work variables ("x", "y", "exec", "value", "time", "answer",
// "hold") and say whether the script goes on (the caller then runs it).
// Menus are system scripts, run while the work variable "mode" is not 0.
#pragma once

#include <cstdint>

class CGameSystem;

// "exec" of a cancel, a page up and a page down.
inline constexpr int32_t kCmdCancel = 52;
inline constexpr int32_t kCmdUp = 53;
inline constexpr int32_t kCmdDown = 54;

// "mode" of a system script in which paging does nothing and cancel reports
// "exec" = 0.
inline constexpr int32_t kModeNoPaging = 10;

// The system scripts the handlers and the shell start.
inline constexpr const char* kShortHideScript = "scx\\S_SHORT_HIDE.scx";
inline constexpr const char* kShortLogScript = "scx\\S_SHORT_LOG.scx";

// The sound effect of a picked choice, on the SE channel.
inline constexpr int32_t kChoiceSound = 902;

// Opens and closes a menu. The shell implements it (the game is captured
// into save slot 0 first); without one the engine does the script part
// itself.
class ISystemScripts {
 public:
  virtual ~ISystemScripts() = default;
  // "mode" = 1 and the script runs as a sub-script; false when it could not
  // be called.
  [[nodiscard]] virtual bool EnterSystemScript(const char* path) = 0;
  // The calling script comes back and "mode" = 0.
  virtual void LeaveSystemScript() = 0;
};

// Through the engine's ISystemScripts, or the script part alone without one.
[[nodiscard]] bool OpenSystemScript(CGameSystem& game, const char* path);
// The last step of opening a menu: keeps the code of the wait it
// interrupts, sets "mode" to 1 and calls the script. A script that cannot
// be opened leaves the story as it was, out of menu mode.
[[nodiscard]] bool CallSystemScript(CGameSystem& game, const char* path);
void CloseSystemScript(CGameSystem& game);

// The handler of the hit map's event (1 move, 2 click, 3 cancel, 4 drag,
// 5 press); false for any other event.
bool DispatchEvent(CGameSystem& game);
bool OnMove(CGameSystem& game);
bool OnClick(CGameSystem& game);
bool OnCancel(CGameSystem& game);
bool OnDrag(CGameSystem& game);
bool OnPress(CGameSystem& game);
// Page up (direction < 0) or down inside a system script.
bool OnPage(CGameSystem& game, int32_t direction);

// Keyboard focus: button n gets the pointer state as if pointed at. False
// when it is not a shown, active button.
[[nodiscard]] bool FocusButton(CGameSystem& game, int32_t n);
// The focused button's number, -1 for none (also when the active buttons
// have become fewer than the focus counted).
int32_t FocusedButton(const CGameSystem& game);
void ClearFocus(CGameSystem& game);
// The position of object n, (0, 0) when there is none.
void ObjectPosition(const CGameSystem& game, int32_t n, int32_t* x, int32_t* y);
