// The program's own keys: which key messages are hotkeys in a game that
// binds nothing and in one that binds the same keys, Print arriving as a
// press, a release or both, the key list naming only the free keys and the
// game's own in the game's language, and the names screenshots get.
#include "app/hotkeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "engine/alias_table.h"
#include "graphics/surface.h"
#include "platform/png.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace platform;

constexpr uint32_t kF9 = VK_F1 + 8;
constexpr uint32_t kF11 = VK_F1 + 10;

Message Down(uint32_t key, bool repeat = false) { return {WM_KEYDOWN, key, KeyDownLParam(repeat)}; }
Message Up(uint32_t key) { return {WM_KEYUP, key, KeyUpLParam()}; }
Message AltDown(uint32_t key) { return {WM_SYSKEYDOWN, key, KeyDownLParam(false)}; }

bool Contains(const std::vector<std::string>& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

TEST(Hotkeys, FreeKeysAreHotkeysAndBoundOnesStayTheGames) {
  struct Case {
    Message m;
    Hotkey free;   // in a game that binds nothing
    Hotkey bound;  // in a game that binds the key (Return for Alt+Enter)
  } cases[] = {
      {Down(VK_F1), Hotkey::kKeyList, Hotkey::kNone},
      {Down(kF9), Hotkey::kSelfVoicing, Hotkey::kNone},
      {Down(kF11), Hotkey::kFullScreen, Hotkey::kNone},
      {AltDown(VK_RETURN), Hotkey::kFullScreen, Hotkey::kNone},
      {Down(VK_F12), Hotkey::kScreenshot, Hotkey::kNone},
      {Down(VK_SNAPSHOT), Hotkey::kScreenshot, Hotkey::kNone},
      {{WM_TEXTENTRYKEYDOWN, VK_F12, KeyDownLParam(false)}, Hotkey::kScreenshot, Hotkey::kNone},
      {Down(VK_BACK), Hotkey::kRewind, Hotkey::kNone},
      {Down(VK_LEFT), Hotkey::kRewind, Hotkey::kNone},
      // One line back per press, however long the key is held.
      {Down(VK_BACK, true), Hotkey::kNone, Hotkey::kNone},
      {Down(VK_LEFT, true), Hotkey::kNone, Hotkey::kNone},
      // The text entry box edits with them.
      {{WM_TEXTENTRYKEYDOWN, VK_BACK, KeyDownLParam(false)}, Hotkey::kNone, Hotkey::kNone},
      {{WM_TEXTENTRYKEYDOWN, VK_LEFT, KeyDownLParam(false)}, Hotkey::kNone, Hotkey::kNone},
      {Up(VK_BACK), Hotkey::kNone, Hotkey::kNone},
      {Down(VK_RIGHT), Hotkey::kNone, Hotkey::kNone},
      // Auto-repeat does not switch again.
      {Down(kF11, true), Hotkey::kNone, Hotkey::kNone},
      // Keys of the window procedure and of the game are never hotkeys.
      {Down(VK_RETURN), Hotkey::kNone, Hotkey::kNone},
      {Down(VK_ESCAPE), Hotkey::kNone, Hotkey::kNone},
      {Down('S'), Hotkey::kNone, Hotkey::kNone},
      {Up(VK_F12), Hotkey::kNone, Hotkey::kNone},
      {AltDown(VK_F1 + 3), Hotkey::kNone, Hotkey::kNone},  // Alt+F4 is the close box's
  };
  for (const Case& c : cases) {
    const uint32_t key = static_cast<uint32_t>(c.m.wParam);
    CHotkeys none([](uint32_t) { return false; }, true);
    CHotkeys binds([key](uint32_t k) { return k == key; }, true);
    EXPECT_EQ(none.OnKey(c.m), c.free) << std::hex << c.m.message << " " << key;
    EXPECT_EQ(binds.OnKey(c.m), c.bound) << std::hex << c.m.message << " " << key;
  }
  // Without speech F9 is left to the game.
  CHotkeys mute([](uint32_t) { return false; }, false);
  EXPECT_EQ(mute.OnKey(Down(kF9)), Hotkey::kNone);
}

TEST(Hotkeys, PrintCountsOnceWhetherItsPressItsReleaseOrBothArrive) {
  CHotkeys keys([](uint32_t) { return false; }, false);
  // Press and release: the press takes it.
  EXPECT_EQ(keys.OnKey(Down(VK_SNAPSHOT)), Hotkey::kScreenshot);
  EXPECT_EQ(keys.OnKey(Up(VK_SNAPSHOT)), Hotkey::kNone);
  // Only releases, as some systems send it.
  EXPECT_EQ(keys.OnKey(Up(VK_SNAPSHOT)), Hotkey::kScreenshot);
  EXPECT_EQ(keys.OnKey(Up(VK_SNAPSHOT)), Hotkey::kScreenshot);
  // A game that binds Print gets neither.
  CHotkeys bound([](uint32_t k) { return k == VK_SNAPSHOT; }, false);
  EXPECT_EQ(bound.OnKey(Down(VK_SNAPSHOT)), Hotkey::kNone);
  EXPECT_EQ(bound.OnKey(Up(VK_SNAPSHOT)), Hotkey::kNone);
  EXPECT_EQ(bound.OnKey(Up(VK_SNAPSHOT)), Hotkey::kNone);
}

TEST(Hotkeys, TheKeyListNamesOnlyTheFreeHotkeys) {
  const std::vector<std::string> all = CHotkeys([](uint32_t) { return false; }, true).KeyList();
  for (const char* part : {"F1 ", "F11, Alt+Enter", "F12, Print", "F9 ", "Ctrl or Shift", "Page Up", "Controller"})
    EXPECT_TRUE(Contains(all, part)) << part;

  const std::set<uint32_t> taken = {VK_F12, VK_RETURN, kF9};
  const std::vector<std::string> some =
      CHotkeys([&](uint32_t k) { return taken.count(k) != 0; }, true).KeyList();
  EXPECT_TRUE(Contains(some, "F11 "));
  EXPECT_FALSE(Contains(some, "Alt+Enter"));
  EXPECT_TRUE(Contains(some, "Print "));
  EXPECT_FALSE(Contains(some, "F12"));
  EXPECT_FALSE(Contains(some, "F9"));
  EXPECT_FALSE(Contains(CHotkeys([](uint32_t) { return false; }, false).KeyList(), "self-voicing"));
  // The standard keys stay listed whatever the game binds.
  EXPECT_TRUE(Contains(some, "Click, Return, Space"));
}

TEST(Hotkeys, TheRewindLineNamesTheFreeOnesOfItsTwoKeys) {
  struct Case {
    std::set<uint32_t> taken;
    const char* english;   // the line's keys, "" for no line
    const char* japanese;
  } cases[] = {
      {{}, "Backspace / Left ", "Backspace / ← "},
      {{VK_LEFT}, "Backspace ", "Backspace "},
      {{VK_BACK}, "Left ", "← "},
      {{VK_BACK, VK_LEFT}, "", ""},
  };
  for (const Case& c : cases) {
    CHotkeys keys([&](uint32_t k) { return c.taken.count(k) != 0; }, false);
    const std::vector<std::string> english = keys.KeyList();
    keys.SetGameText([] { return Utf8ToShiftJis("夕凪の約束"); });
    const std::vector<std::string> japanese = keys.KeyList();
    if (*c.english) {
      EXPECT_TRUE(Contains(english, std::string(c.english))) << c.english;
      EXPECT_TRUE(Contains(english, "Back to the previous line")) << c.english;
      EXPECT_TRUE(Contains(japanese, std::string(c.japanese))) << c.japanese;
      EXPECT_TRUE(Contains(japanese, "前の文に戻る")) << c.japanese;
    } else {
      EXPECT_FALSE(Contains(english, "previous line"));
      EXPECT_FALSE(Contains(japanese, "前の文に戻る"));
    }
  }
}

TEST(Hotkeys, TheLanguageIsJapaneseOnlyForShiftJisDoubleByteText) {
  struct Case {
    std::string text;
    KeyListLanguage language;
  } cases[] = {
      {"", KeyListLanguage::kEnglish},
      {"/MES [1] 'Anna' Hello there.\r\n", KeyListLanguage::kEnglish},
      {Utf8ToShiftJis("/MES [1] '美咲' 来てくれたんだ。"), KeyListLanguage::kJapanese},
      // Half-width katakana are single bytes; a lead byte at the end has no
      // character behind it.
      {"\xB1\xB2\xB3", KeyListLanguage::kEnglish},
      {"abc\x82", KeyListLanguage::kEnglish},
      {"\x82\xA0", KeyListLanguage::kJapanese},
  };
  for (const Case& c : cases) EXPECT_EQ(LanguageOfText(c.text), c.language) << c.text;
}

TEST(Hotkeys, AJapaneseGamesListIsJapaneseAndNamesTheGamesKeys) {
  // The demo's key table: S, L, C and Q open its menus.
  CAliasTable table(CAliasTables::kKeyBindingCapacity);
  ASSERT_TRUE(table.Add("save", "scx\\S_SAVE.scx", 'S'));
  ASSERT_TRUE(table.Add("load", "scx\\S_LOAD.scx", 'L'));
  ASSERT_TRUE(table.Add("novalue", nullptr, 'X'));
  ASSERT_TRUE(table.Add("config", "scx\\S_CONFIG.scx", 'C'));
  ASSERT_TRUE(table.Add(Utf8ToShiftJis("終了").c_str(), "scx\\S_EXIT.scx", 'Q'));
  ASSERT_TRUE(table.Add("again", "scx\\S_LOAD.scx", 'L'));
  ASSERT_TRUE(table.Add("f5", "scx\\S_QSAVE.scx", VK_F1 + 4));
  const std::vector<GameKey> bound = BoundKeys(table);
  std::vector<uint32_t> codes;
  for (const GameKey& k : bound) codes.push_back(k.key);
  // Unbound names and the later entry for a key are never reached by a key.
  EXPECT_EQ(codes, (std::vector<uint32_t>{'S', 'L', 'C', 'Q', VK_F1 + 4}));

  CHotkeys keys([&](uint32_t k) { return table.FindValueByNumber(k) != nullptr; }, false);
  keys.SetGameKeys([&] { return BoundKeys(table); });
  keys.SetGameText([] { return Utf8ToShiftJis("/MES [1] 'タロウ' 行こう。"); });
  EXPECT_EQ(keys.Language(), KeyListLanguage::kJapanese);
  const std::vector<std::string> list = keys.KeyList();
  for (const char* part : {"キー", "早送り", "全画面／ウィンドウ", "ゲームのキー", "コントローラー"})
    EXPECT_TRUE(Contains(list, part)) << part;
  EXPECT_FALSE(Contains(list, "skip"));
  // Each of the game's keys on its own line with the game's name for it,
  // in the key column.
  for (const char* line : {"S                       save", "Q                       終了",
                           "F5                      f5"})
    EXPECT_NE(std::find(list.begin(), list.end(), std::string(line)), list.end()) << line;

  // Every line converts to the game's text and keeps the column: the
  // descriptions start at the same cell, counted in Shift-JIS bytes.
  for (const std::string& line : list) {
    const std::string sjis = Utf8ToShiftJis(line);
    EXPECT_EQ(ShiftJisToUtf8(sjis), line);
  }
  const std::string readOn = Utf8ToShiftJis(*std::find_if(
      list.begin(), list.end(), [](const std::string& l) { return l.find("読み進める／ボタン") != std::string::npos; }));
  EXPECT_EQ(readOn.find(Utf8ToShiftJis("読み進める")), 24u) << readOn;

  // An English game's list stays English, with its keys under their heading.
  keys.SetGameText([] { return std::string("/MES [1] 'Anna' Hello."); });
  const std::vector<std::string> english = keys.KeyList();
  EXPECT_TRUE(Contains(english, "The game's keys"));
  EXPECT_TRUE(Contains(english, "skip"));
  EXPECT_FALSE(Contains(english, "早送り"));
  // A game that binds nothing has no such heading.
  CHotkeys none([](uint32_t) { return false; }, false);
  none.SetGameKeys([] { return std::vector<GameKey>{}; });
  EXPECT_FALSE(Contains(none.KeyList(), "The game's keys"));
}

TEST(Hotkeys, ScreenshotNamesCarryTheTimeAndCountUpWhenTaken) {
  const LocalTime t{2024, 3, 7, 9, 5, 2};
  EXPECT_EQ(ScreenshotName(t, nullptr), "velmora-20240307-090502.png");
  std::set<std::string> names;
  for (int i = 0; i < 3; ++i) names.insert(ScreenshotName(t, [&](const std::string& n) { return names.count(n) != 0; }));
  EXPECT_EQ(names, (std::set<std::string>{"velmora-20240307-090502.png", "velmora-20240307-090502-2.png",
                                          "velmora-20240307-090502-3.png"}));
}

constexpr LocalTime kNow{2024, 3, 7, 9, 5, 2};

TEST(Hotkeys, AScreenshotIsThePictureTopDownInAFolderMadeForIt) {
  CTempDir dir;
  CSurface picture;
  ASSERT_TRUE(picture.Create(4, 3));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) picture.SetPixel(0xFF000000u | static_cast<uint32_t>(y * 16 + x), x, y);
  const std::string folder = (dir.path() / "shots" / "deep").string();
  std::string path, error;
  ASSERT_TRUE(SaveScreenshot(picture, folder, kNow, &path, &error)) << error;
  std::string second;
  ASSERT_TRUE(SaveScreenshot(picture, folder, kNow, &second, &error)) << error;
  EXPECT_NE(path, second);
  EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(folder));
  EXPECT_EQ(std::filesystem::path(path).filename().string(), "velmora-20240307-090502.png");

  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  ASSERT_TRUE(ReadPng(path, &pixels, &w, &h, &error)) << error;
  ASSERT_EQ(w, 4);
  ASSERT_EQ(h, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(pixels[y * 4 + x] & 0xFFFFFFu, picture.GetPixel(x, y) & 0xFFFFFFu);
}

TEST(Hotkeys, AScreenshotThatCannotBeWrittenSaysWhy) {
  CTempDir dir;
  CSurface picture;
  ASSERT_TRUE(picture.Create(2, 2));
  // A file stands where the folder should be.
  dir.Write("blocked", "x");
  std::string path, error;
  EXPECT_FALSE(SaveScreenshot(picture, (dir.path() / "blocked").string(), kNow, &path, &error));
  EXPECT_NE(error.find("blocked"), std::string::npos) << error;
  EXPECT_TRUE(path.empty());
  CSurface none;
  EXPECT_FALSE(SaveScreenshot(none, dir.path().string(), kNow, &path, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
