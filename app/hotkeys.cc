#include "app/hotkeys.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <set>
#include <utility>

#include "engine/alias_table.h"
#include "graphics/surface.h"
#include "media/sjis_lead.h"
#include "platform/png.h"

namespace {

// The key column of the key list is this wide, in half-width cells.
constexpr size_t kKeyColumn = 24;
// The game's keys are named one a line up to this many; more are listed
// by key alone, this many a row, so that a full key table still fits.
constexpr size_t kNamedGameKeys = 8;
constexpr size_t kGameKeysPerRow = 12;
// Names taken before giving up: far more screenshots than one second holds.
constexpr int kMaxScreenshotSuffix = 1000;

// The width the list's font gives a line: Shift-JIS bytes, one per
// half-width cell.
size_t Cells(const std::string& utf8) { return platform::Utf8ToShiftJis(utf8).size(); }

std::string Line(const std::string& keys, const std::string& what) {
  std::string line = keys;
  const size_t cells = Cells(keys);
  line.append(cells < kKeyColumn ? kKeyColumn - cells : 1, ' ');
  return line + what;
}

bool IsRepeat(intptr_t lParam) { return (static_cast<uint32_t>(lParam) & 0x40000000u) != 0; }

// A key of the game's table as a player finds it on the keyboard.
std::string KeyName(uint32_t key) {
  using namespace platform;
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return std::string(1, static_cast<char>(key));
  if (key >= VK_F1 && key < VK_F1 + 24) return "F" + std::to_string(key - VK_F1 + 1);
  switch (key) {
    case VK_BACK: return "Backspace";
    case VK_TAB: return "Tab";
    case VK_RETURN: return "Return";
    case VK_ESCAPE: return "Esc";
    case VK_SPACE: return "Space";
    case VK_LEFT: return "Left";
    case VK_UP: return "Up";
    case VK_RIGHT: return "Right";
    case VK_DOWN: return "Down";
    default: break;
  }
  char code[16];
  std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned>(key));
  return code;
}

// One language's words for the list.
struct KeyListWords {
  const char* title;
  const char* readOnKeys;
  const char* readOn;
  const char* skipKeys;
  const char* skip;
  const char* hideKeys;
  const char* hide;
  const char* backlogKeys;
  const char* backlog;
  const char* pageKeys;
  const char* page;
  const char* keyList;
  const char* fullScreen;
  const char* screenshot;
  const char* selfVoicing;
  const char* left;
  const char* rewind;
  const char* gameKeys;
  const char* controller;
  const char* padMoveKeys;
  const char* padMove;
  const char* padAB;
  const char* padBumpers;
  const char* padTriggerKeys;
};

constexpr KeyListWords kEnglish = {
    "Keys",
    "Click, Return, Space",
    "read on / press the button",
    "Ctrl or Shift (held)",
    "skip",
    "Esc, right click",
    "hide the text / back in a menu",
    "Wheel up, Page Up",
    "backlog",
    "Wheel down, Page Down",
    "read on / page in the backlog",
    "show / hide this list",
    "full screen / window",
    "save a screenshot",
    "self-voicing on / off",
    "Left",
    "Back to the previous line",
    "The game's keys",
    "Controller",
    "D-pad, left stick",
    "move between buttons",
    "as Return / Esc",
    "as Page Up / Page Down",
    "Trigger (held)",
};

constexpr KeyListWords kJapanese = {
    "キー",
    "クリック、Return、Space",
    "読み進める／ボタンを押す",
    "Ctrl か Shift（押す間）",
    "早送り",
    "Esc、右クリック",
    "文字を隠す／メニューで戻る",
    "ホイール上、Page Up",
    "バックログ",
    "ホイール下、Page Down",
    "読み進める／バックログをめくる",
    "この一覧を出す／消す",
    "全画面／ウィンドウ",
    "画面を画像で保存",
    "読み上げ オン／オフ",
    "←",
    "前の文に戻る",
    "ゲームのキー",
    "コントローラー",
    "十字キー、左スティック",
    "ボタンを選ぶ",
    "Return／Esc と同じ",
    "Page Up／Page Down と同じ",
    "トリガー（押す間）",
};

}  // namespace

Hotkey CHotkeys::OnKey(const platform::Message& m) {
  using namespace platform;
  const uint32_t key = static_cast<uint32_t>(m.wParam);
  switch (m.message) {
    case WM_KEYDOWN:
    // While the text entry box is shown, the keys it does not edit with
    // come this way.
    case WM_TEXTENTRYKEYDOWN:
      if (key == VK_SNAPSHOT) {
        if (IsRepeat(m.lParam)) return Hotkey::kNone;
        printDown_ = true;
        return Free(key) ? Hotkey::kScreenshot : Hotkey::kNone;
      }
      if (IsRepeat(m.lParam) || !Free(key)) return Hotkey::kNone;
      // The text entry box edits with these.
      if ((key == VK_BACK || key == VK_LEFT) && m.message == WM_KEYDOWN) return Hotkey::kRewind;
      switch (key) {
        case VK_F1: return Hotkey::kKeyList;
        case VK_F1 + 8: return speech_ ? Hotkey::kSelfVoicing : Hotkey::kNone;  // F9
        case VK_F1 + 10: return Hotkey::kFullScreen;                             // F11
        case VK_F12: return Hotkey::kScreenshot;
        default: return Hotkey::kNone;
      }
    case WM_KEYUP:
      if (key != VK_SNAPSHOT) return Hotkey::kNone;
      // A release after a press has been handled with the press.
      if (printDown_) {
        printDown_ = false;
        return Hotkey::kNone;
      }
      return Free(key) ? Hotkey::kScreenshot : Hotkey::kNone;
    case WM_SYSKEYDOWN:
      // Alt+Enter belongs to the game when it binds Return.
      if (key == VK_RETURN && !IsRepeat(m.lParam) && Free(VK_RETURN)) return Hotkey::kFullScreen;
      return Hotkey::kNone;
    default:
      return Hotkey::kNone;
  }
}

KeyListLanguage CHotkeys::Language() const {
  return gameText_ ? LanguageOfText(gameText_()) : KeyListLanguage::kEnglish;
}

std::vector<std::string> CHotkeys::KeyList() const {
  using namespace platform;
  const KeyListWords& w = Language() == KeyListLanguage::kJapanese ? kJapanese : kEnglish;
  std::vector<std::string> lines = {
      w.title,
      Line(w.readOnKeys, w.readOn),
      Line(w.skipKeys, w.skip),
      Line(w.hideKeys, w.hide),
      Line(w.backlogKeys, w.backlog),
      Line(w.pageKeys, w.page),
  };
  // Only the hotkeys this game leaves free.
  auto keys = [this](std::initializer_list<std::pair<uint32_t, const char*>> candidates, const char* between) {
    std::string s;
    for (const auto& [key, name] : candidates) {
      if (!Free(key)) continue;
      if (!s.empty()) s += between;
      s += name;
    }
    return s;
  };
  if (std::string k = keys({{VK_F1, "F1"}}, ", "); !k.empty()) lines.push_back(Line(k, w.keyList));
  if (std::string k = keys({{VK_F1 + 10, "F11"}, {VK_RETURN, "Alt+Enter"}}, ", "); !k.empty())
    lines.push_back(Line(k, w.fullScreen));
  if (std::string k = keys({{VK_F12, "F12"}, {VK_SNAPSHOT, "Print"}}, ", "); !k.empty())
    lines.push_back(Line(k, w.screenshot));
  if (speech_) {
    if (std::string k = keys({{VK_F1 + 8, "F9"}}, ", "); !k.empty()) lines.push_back(Line(k, w.selfVoicing));
  }
  if (std::string k = keys({{VK_BACK, "Backspace"}, {VK_LEFT, w.left}}, " / "); !k.empty())
    lines.push_back(Line(k, w.rewind));

  if (gameKeys_) {
    const std::vector<GameKey> bound = gameKeys_();
    if (!bound.empty()) {
      lines.push_back("");
      lines.push_back(w.gameKeys);
      if (bound.size() <= kNamedGameKeys) {
        for (const GameKey& k : bound) lines.push_back(Line(KeyName(k.key), ShiftJisToUtf8(k.name)));
      } else {
        // Too many to name one a line on the picture: only the keys, a row
        // at a time.
        for (size_t i = 0; i < bound.size(); i += kGameKeysPerRow) {
          std::string row;
          for (size_t j = i; j < std::min(bound.size(), i + kGameKeysPerRow); ++j)
            row += (row.empty() ? "" : " ") + KeyName(bound[j].key);
          lines.push_back(row);
        }
      }
    }
  }

  lines.push_back("");
  lines.push_back(w.controller);
  lines.push_back(Line(w.padMoveKeys, w.padMove));
  lines.push_back(Line("A / B", w.padAB));
  lines.push_back(Line("LB / RB", w.padBumpers));
  lines.push_back(Line(w.padTriggerKeys, w.skip));
  return lines;
}

KeyListLanguage LanguageOfText(std::string_view sjis) {
  for (size_t i = 0; i + 1 < sjis.size(); ++i) {
    const uint8_t lead = static_cast<uint8_t>(sjis[i]);
    const uint8_t trail = static_cast<uint8_t>(sjis[i + 1]);
    if (IsShiftJisLeadByte(lead) && trail >= 0x40 && trail <= 0xFC && trail != 0x7F)
      return KeyListLanguage::kJapanese;
  }
  return KeyListLanguage::kEnglish;
}

std::vector<GameKey> BoundKeys(const CAliasTable& keyBindings) {
  std::vector<GameKey> keys;
  for (int i = 0; i < keyBindings.capacity(); ++i) {
    const CAliasTable::Entry* e = keyBindings.At(i);
    if (!e || !e->Value() || e->number == 0) continue;
    // A later entry for the same key is never reached.
    if (std::any_of(keys.begin(), keys.end(), [e](const GameKey& k) { return k.key == e->number; })) continue;
    keys.push_back({e->number, e->name});
  }
  return keys;
}

std::string ScreenshotName(const platform::LocalTime& now, const std::function<bool(const std::string&)>& taken) {
  char stem[64];
  std::snprintf(stem, sizeof stem, "velmora-%04d%02d%02d-%02d%02d%02d", now.year, now.month, now.day, now.hour,
                now.minute, now.second);
  std::string name = std::string(stem) + ".png";
  for (int n = 2; taken && taken(name) && n <= kMaxScreenshotSuffix; ++n)
    name = std::string(stem) + "-" + std::to_string(n) + ".png";
  return name;
}

bool SaveScreenshot(const CSurface& picture, const std::string& utf8Dir, const platform::LocalTime& now,
                    std::string* path, std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (!picture.IsCreated()) return fail("there is no picture yet");
  // The file layer takes Shift-JIS names; a folder it cannot name is refused
  // rather than written somewhere else.
  if (utf8Dir.find('\\') != std::string::npos)
    return fail("the folder's name may not contain a backslash: " + utf8Dir);
  std::string dir = platform::Utf8ToShiftJis(utf8Dir.empty() ? std::string(".") : utf8Dir);
  if (!utf8Dir.empty() && platform::ShiftJisToUtf8(dir) != utf8Dir)
    return fail("the folder's name has characters that cannot be used here: " + utf8Dir);
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  for (size_t pos = 1; pos <= dir.size(); ++pos) {
    if (pos < dir.size() && dir[pos] != '/') continue;
    if (!platform::MakeDirectory(dir.substr(0, pos).c_str())) return fail("cannot make the folder " + utf8Dir);
  }
  std::vector<platform::DirectoryItem> items;
  if (!platform::ListDirectory(dir.c_str(), &items)) return fail("cannot read the folder " + utf8Dir);
  std::set<std::string> names;
  for (const platform::DirectoryItem& item : items) names.insert(item.name);
  const std::string name =
      ScreenshotName(now, [&names](const std::string& n) { return names.count(n) != 0; });
  if (names.count(name)) return fail("too many screenshots in the same second");
  const std::string file = platform::ResolvePath(dir + "/" + name);

  // The surface is stored bottom-up; the file is written top-down.
  const int32_t w = picture.Width(), h = picture.Height();
  std::vector<uint32_t> rows(picture.PixelCount());
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* src = picture.PixelAddress(0, y, w);
    std::copy(src, src + w, rows.begin() + static_cast<ptrdiff_t>(y) * w);
  }
  std::string why;
  if (!platform::WritePng(file, rows.data(), w, h, w, &why)) return fail(why);
  if (path) *path = file;
  return true;
}
