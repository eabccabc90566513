#include "app/hotkeys.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <set>
#include <utility>

#include "graphics/surface.h"
#include "platform/png.h"

namespace {

// The lines of the key list; the key column is this wide.
constexpr int kKeyColumn = 24;
// Names taken before giving up: far more screenshots than one second holds.
constexpr int kMaxScreenshotSuffix = 1000;

std::string Line(const std::string& keys, const std::string& what) {
  std::string line = keys;
  if (line.size() < kKeyColumn) line.resize(kKeyColumn, ' ');
  else line += ' ';
  return line + what;
}

bool IsRepeat(intptr_t lParam) { return (static_cast<uint32_t>(lParam) & 0x40000000u) != 0; }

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

std::vector<std::string> CHotkeys::KeyList() const {
  using namespace platform;
  std::vector<std::string> lines = {
      "Keys",
      Line("Click, Return, Space", "read on / press the button"),
      Line("Ctrl or Shift (held)", "skip"),
      Line("Esc, right click", "hide the text / back in a menu"),
      Line("Wheel up, Page Up", "backlog"),
      Line("Wheel down, Page Down", "read on / page in the backlog"),
  };
  // Only the hotkeys this game leaves free.
  auto keys = [this](std::initializer_list<std::pair<uint32_t, const char*>> candidates) {
    std::string s;
    for (const auto& [key, name] : candidates) {
      if (!Free(key)) continue;
      if (!s.empty()) s += ", ";
      s += name;
    }
    return s;
  };
  if (std::string k = keys({{VK_F1, "F1"}}); !k.empty()) lines.push_back(Line(k, "show / hide this list"));
  if (std::string k = keys({{VK_F1 + 10, "F11"}, {VK_RETURN, "Alt+Enter"}}); !k.empty())
    lines.push_back(Line(k, "full screen / window"));
  if (std::string k = keys({{VK_F12, "F12"}, {VK_SNAPSHOT, "Print"}}); !k.empty())
    lines.push_back(Line(k, "save a screenshot"));
  if (speech_) {
    if (std::string k = keys({{VK_F1 + 8, "F9"}}); !k.empty()) lines.push_back(Line(k, "self-voicing on / off"));
  }
  lines.push_back("");
  lines.push_back("Controller");
  lines.push_back(Line("D-pad, left stick", "move between buttons"));
  lines.push_back(Line("A / B", "as Return / Esc"));
  lines.push_back(Line("LB / RB", "as Page Up / Page Down"));
  lines.push_back(Line("Trigger (held)", "skip"));
  return lines;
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
