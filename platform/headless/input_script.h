// The input script of a headless run: timed events, one a line.
//
//   # comment
//   10 click 400 300       at tick 10 (virtual time 400 ms)
//   +5 key return          five ticks after the line before
//
// See docs/input-script.md for every command.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct InputEvent {
  enum class Kind {
    Move,      // x y
    Down,      // x y, button
    Up,        // x y, button
    Click,     // x y, button: down and up
    Press,     // key
    Release,   // key
    Key,       // key: press and release
    Wheel,     // delta (1/120 notch)
    Drop,      // files
    Type,      // text
    Answer,    // answer
    AnswerName,  // text: the next name dialog's answer
    Close,     // WM_CLOSE as from the close box
    Resize,    // x y: the window's drawable area becomes x by y output pixels
    PadPress,    // pad button goes down
    PadRelease,  // pad button goes up
    Pad,         // pad button: press and release
    PadConnect,     // device: a controller is plugged in
    PadDisconnect,  // device: a controller is pulled out
  };
  enum class Button { Left, Right };

  uint64_t tick = 0;
  int line = 0;
  Kind kind = Kind::Move;
  Button button = Button::Left;
  int x = 0, y = 0;
  // Move, Down, Up and Click: x y are window output pixels, mapped back to
  // the picture through its placement (wmove, wclick, wdown, wup).
  bool inWindow = false;
  uint32_t padButton = 0;  // a PadButton
  int device = 0;          // a controller's instance number
  uint32_t key = 0;
  int delta = 0;
  int answer = 0;
  std::vector<std::string> files;  // Shift-JIS
  std::string text;                // Shift-JIS (typed text, a name)
};

// Parses a script (UTF-8). The events come out ordered by tick, keeping the
// order of the lines within one tick. False with "line N: reason" on the
// first bad line.
bool ParseInputScript(std::string_view text, std::vector<InputEvent>* events, std::string* error);

}  // namespace platform
