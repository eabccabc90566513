// The program's own keys, beside the game's: full screen, screenshots, the
// list of keys and self-voicing. Each one only where the game leaves its key
// free: a key the game binds in its key table keeps its meaning, and so do
// the keys the window procedure itself gives a meaning to (Return, Space,
// Escape, Page Up and Down, Shift, Ctrl ...), which no hotkey uses.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

class CSurface;

enum class Hotkey {
  kNone,         // the message is the game's
  kFullScreen,   // F11, Alt+Enter
  kScreenshot,   // F12, Print
  kKeyList,      // F1
  kSelfVoicing,  // F9, where speech exists
};

class CHotkeys {
 public:
  // Whether the game's key table binds the key (asked at each press, since
  // scripts change the table as they run).
  using KeyBound = std::function<bool(uint32_t key)>;

  // `speech`: self-voicing can be switched on at all.
  CHotkeys(KeyBound bound, bool speech) : bound_(std::move(bound)), speech_(speech) {}

  // The hotkey a key message asks for, kNone for anything else (the
  // message then goes on as it would without hotkeys). Auto-repeats do
  // nothing. Print counts once whether its press, its release or both
  // arrive (some systems send only the release).
  Hotkey OnKey(const platform::Message& m);

  // The key list as it stands now, one line each (ASCII): the keys every
  // game has, and the free hotkeys.
  std::vector<std::string> KeyList() const;

 private:
  bool Free(uint32_t key) const { return !bound_ || !bound_(key); }

  KeyBound bound_;
  bool speech_;
  bool printDown_ = false;
};

// The name of a screenshot taken at `now`: "velmora-YYYYMMDD-HHMMSS.png",
// or with "-2", "-3" ... before ".png" while `taken` says a name is in use.
std::string ScreenshotName(const platform::LocalTime& now, const std::function<bool(const std::string&)>& taken);

// Saves the picture as a PNG into the folder (UTF-8; made, with its
// parents, when missing) under ScreenshotName of `now`. True with the
// file's path (UTF-8) in *path; false with the reason in *error.
bool SaveScreenshot(const CSurface& picture, const std::string& utf8Dir, const platform::LocalTime& now,
                    std::string* path, std::string* error);
