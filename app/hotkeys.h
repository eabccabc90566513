// The program's own keys, beside the game's: full screen, screenshots, the
// list of keys, self-voicing and going back a line. Each one only where the
// game leaves its key free: a key the game binds in its key table keeps its
// meaning, and so do the keys the window procedure itself gives a meaning
// to (Return, Space, Escape, Page Up and Down, Shift, Ctrl ...), which no
// hotkey uses.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

class CAliasTable;
class CSurface;

enum class Hotkey {
  kNone,         // the message is the game's
  kFullScreen,   // F11, Alt+Enter
  kScreenshot,   // F12, Print
  kKeyList,      // F1
  kSelfVoicing,  // F9, where speech exists
  kRewind,       // Backspace, Left: back to the previous line
};

// The language the key list is written in: the game's.
enum class KeyListLanguage { kEnglish, kJapanese };

// A key the game's key table binds, as the list shows it: the key's
// virtual-key code and the entry's name (Shift-JIS, as the table holds it),
// which is what the game calls the binding.
struct GameKey {
  uint32_t key = 0;
  std::string name;
};

class CHotkeys {
 public:
  // Whether the game's key table binds the key (asked at each press, since
  // scripts change the table as they run).
  using KeyBound = std::function<bool(uint32_t key)>;

  // `speech`: self-voicing can be switched on at all.
  CHotkeys(KeyBound bound, bool speech) : bound_(std::move(bound)), speech_(speech) {}

  // The keys the game binds now, and a sample of its texts (Shift-JIS) from
  // which the list's language is taken; both asked each time the list is
  // made. Without them the list is in English and names no game keys.
  void SetGameKeys(std::function<std::vector<GameKey>()> keys) { gameKeys_ = std::move(keys); }
  void SetGameText(std::function<std::string()> text) { gameText_ = std::move(text); }

  // The hotkey a key message asks for, kNone for anything else (the
  // message then goes on as it would without hotkeys). Auto-repeats do
  // nothing, so a held Backspace goes back one line only. Backspace and
  // Left are never hotkeys while the text entry box is shown. Print counts once whether its press, its release or both
  // arrive (some systems send only the release).
  Hotkey OnKey(const platform::Message& m);

  // The key list as it stands now, one line each (UTF-8) in the game's
  // language: the keys every game has, the game's own keys and the free
  // hotkeys.
  std::vector<std::string> KeyList() const;
  KeyListLanguage Language() const;

 private:
  bool Free(uint32_t key) const { return !bound_ || !bound_(key); }

  KeyBound bound_;
  bool speech_;
  std::function<std::vector<GameKey>()> gameKeys_;
  std::function<std::string()> gameText_;
  bool printDown_ = false;
};

// Japanese when the text (Shift-JIS) holds a double-byte character, as a
// Japanese game's do; English for plain ASCII or stray high bytes.
KeyListLanguage LanguageOfText(std::string_view sjis);

// The bound entries of a key table (entries with a value and a key number).
std::vector<GameKey> BoundKeys(const CAliasTable& keyBindings);

// The name of a screenshot taken at `now`: "velmora-YYYYMMDD-HHMMSS.png",
// or with "-2", "-3" ... before ".png" while `taken` says a name is in use.
std::string ScreenshotName(const platform::LocalTime& now, const std::function<bool(const std::string&)>& taken);

// Saves the picture as a PNG into the folder (UTF-8; made, with its
// parents, when missing) under ScreenshotName of `now`. True with the
// file's path (UTF-8) in *path; false with the reason in *error.
[[nodiscard]] bool SaveScreenshot(const CSurface& picture, const std::string& utf8Dir, const platform::LocalTime& now,
                                  std::string* path, std::string* error);
