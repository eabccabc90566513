// The program's own keys in played fixture games: full screen from F11 and
// Alt+Enter with the game's "full" setting following, screenshots of the
// game's picture (never of the program's own pictures) with the note that
// says where they went, the key list over the presented picture only, and
// a game that binds the same keys keeping every one of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/shell.h"
#include "engine/system_store.h"
#include "graphics/display.h"
#include "platform/platform.h"
#include "platform/png.h"
#include "tests/e2e/game_harness.h"
#include "tests/e2e/shell_session.h"

namespace {

using namespace platform;

constexpr const char* kStartup = "scx/init_system.scx";
constexpr uint32_t kF9 = VK_F1 + 8;
constexpr uint32_t kF11 = VK_F1 + 10;

// A picture with something in every part of it, so that any pixel out of
// place shows.
void WritePicture(CGameFixture& game) {
  std::vector<uint32_t> pixels(800 * 600);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x)
      pixels[y * 800 + x] = 0xFF000000u | static_cast<uint32_t>((x * 7) & 0xFF) << 16 |
                            static_cast<uint32_t>((y * 5) & 0xFF) << 8 | static_cast<uint32_t>((x + y) & 0xFF);
  game.WriteBmp("bg/a.bmp", 800, 600, pixels);
}

// A game that shows the picture and waits for clicks for ever; its key
// table holds what `bindings` adds.
void WriteGame(CGameFixture& game, const std::string& bindings = "") {
  WritePicture(game);
  game.WriteScript(kStartup,
                   "/SYSTEMBOOT 'screen'\n" + bindings +
                       "/WAIT\n"
                       "/READ <BG> \"bg\\a.bmp\"\n"
                       "/DISPON <BG>\n"
                       "#LOOP\n/KEYWAIT\n/JUMP @LOOP\n");
}

std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) files.push_back(e.path());
  return files;
}

Frame ReadFrame(const std::filesystem::path& png) {
  Frame f;
  std::string error;
  EXPECT_TRUE(ReadPng(png.string(), &f.pixels, &f.width, &f.height, &error)) << error;
  return f;
}

TEST(HotkeysE2E, F11AndAltEnterSwitchFullScreenAndTheGamesSettingFollows) {
  CGameFixture game;
  WriteGame(game);
  CShellSession s(game);
  ASSERT_TRUE(s.Ready());
  s.Ticks(3);
  ASSERT_NE(s.Shell().Display(), nullptr);
  struct Step {
    Message m;
    int full;
  } steps[] = {
      {{WM_KEYDOWN, kF11, KeyDownLParam(false)}, 1},
      {{WM_KEYDOWN, kF11, KeyDownLParam(true)}, 1},  // held: no second switch
      {{WM_KEYUP, kF11, KeyUpLParam()}, 1},
      {{WM_KEYDOWN, kF11, KeyDownLParam(false)}, 0},
      {{WM_SYSKEYDOWN, VK_RETURN, KeyDownLParam(false)}, 1},
      {{WM_SYSKEYDOWN, VK_RETURN, KeyDownLParam(false)}, 0},
  };
  int i = 0;
  for (const Step& step : steps) {
    s.Shell().WindowProc(step.m);
    EXPECT_EQ(s.Shell().Store()->Get("full"), step.full) << "step " << i;
    EXPECT_EQ(s.Shell().Display()->fullScreen, static_cast<uint32_t>(step.full)) << "step " << i;
    EXPECT_EQ((s.Shell().Window()->GetStyle() & WS_POPUP) != 0, step.full == 1) << "step " << i;
    ++i;
  }
}

TEST(HotkeysE2E, AScreenshotIsTheGamesPictureAndANoteSaysWhereItWent) {
  struct Case {
    const char* folder;  // ShellOptions::screenshotDir; relative to the game here
    const char* expect;  // where the file must be
    uint32_t key;
    bool releaseOnly;
  } cases[] = {
      {"", "screenshots", VK_F12, false},
      {"my shots/deep", "my shots/deep", VK_SNAPSHOT, false},
      {"", "screenshots", VK_SNAPSHOT, true},  // Print seen only as its release
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    CGameFixture game;
    WriteGame(game);
    ShellOptions options;
    if (*c.folder) options.screenshotDir = (game.Dir() / c.folder).string();
    CShellSession s(game, options);
    ASSERT_TRUE(s.Ready());
    s.Ticks(3);
    const Frame back = s.Back();
    ASSERT_EQ(CountDifferences(s.Presented(), back), 0);

    testing::internal::CaptureStderr();
    if (c.releaseOnly) {
      s.Send(WM_KEYUP, c.key, KeyUpLParam());
    } else {
      s.Key(c.key);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    const std::vector<std::filesystem::path> files = FilesIn(game.Dir() / c.expect);
    ASSERT_EQ(files.size(), 1u) << err;
    EXPECT_EQ(files[0].filename().string().rfind("velmora-", 0), 0u);
    EXPECT_EQ(files[0].extension(), ".png");
    EXPECT_NE(err.find("velmora: screenshot saved to "), std::string::npos) << err;
    EXPECT_NE(err.find(files[0].filename().string()), std::string::npos) << err;
    EXPECT_EQ(CountDifferences(ReadFrame(files[0]), back), 0);

    // The note is on the window, not in the game's picture, and goes after
    // about three seconds.
    EXPECT_TRUE(s.Shell().NoteShown());
    EXPECT_GT(CountDifferences(s.Presented(), back), 100);
    EXPECT_EQ(CountDifferences(s.Back(), back), 0);
    s.Ticks(60);
    EXPECT_TRUE(s.Shell().NoteShown());
    s.Ticks(20);
    EXPECT_FALSE(s.Shell().NoteShown());
    EXPECT_EQ(CountDifferences(s.Presented(), back), 0);

    // A second one in the same second gets a name of its own.
    s.Key(VK_F12);
    EXPECT_EQ(FilesIn(game.Dir() / c.expect).size(), 2u);
  }
}

TEST(HotkeysE2E, TheKeyListIsOnTheWindowOnlyAndScreenshotsLeaveItOut) {
  CGameFixture game;
  WriteGame(game);
  CShellSession s(game);
  ASSERT_TRUE(s.Ready());
  s.Ticks(3);
  const Frame back = s.Back();

  s.Key(VK_F1);
  EXPECT_TRUE(s.Shell().KeyListShown());
  const Frame shown = s.Presented();
  EXPECT_GT(CountDifferences(shown, back), 10000);
  // The list is light text on a dark panel in the middle of the picture.
  int light = 0, dark = 0;
  for (int y = 200; y < 400; ++y) {
    for (int x = 250; x < 550; ++x) {
      const uint32_t p = shown.At(x, y);
      const uint32_t least = std::min({(p >> 16) & 0xFFu, (p >> 8) & 0xFFu, p & 0xFFu});
      const uint32_t most = std::max({(p >> 16) & 0xFFu, (p >> 8) & 0xFFu, p & 0xFFu});
      light += least > 0xB0;
      dark += most < 0x40;
    }
  }
  EXPECT_GT(light, 1000);
  EXPECT_GT(dark, 30000);
  EXPECT_EQ(CountDifferences(s.Back(), back), 0);
  // It stays over the frames that follow.
  s.Ticks(5);
  EXPECT_EQ(CountDifferences(s.Presented(), shown), 0);

  s.Key(VK_F12);
  const std::vector<std::filesystem::path> files = FilesIn(game.Dir() / "screenshots");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(CountDifferences(ReadFrame(files[0]), back), 0);

  s.Key(VK_F1);
  EXPECT_FALSE(s.Shell().KeyListShown());
  s.Ticks(80);  // the screenshot's note goes too
  EXPECT_EQ(CountDifferences(s.Presented(), back), 0);
}

TEST(HotkeysE2E, AScreenshotThatCannotBeSavedSaysSoAndTheGameGoesOn) {
  CGameFixture game;
  WriteGame(game);
  game.WriteFile("taken", "a file where the folder should be");
  ShellOptions options;
  options.screenshotDir = (game.Dir() / "taken").string();
  CShellSession s(game, options);
  ASSERT_TRUE(s.Ready());
  s.Ticks(3);
  testing::internal::CaptureStderr();
  s.Key(VK_F12);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("velmora: screenshot not saved: "), std::string::npos) << err;
  EXPECT_TRUE(s.Shell().NoteShown());
  EXPECT_FALSE(s.Shell().Ended());
  s.Ticks(5);
  EXPECT_FALSE(s.Shell().Ended());
  EXPECT_TRUE(s.Shell().InputAccepted());
}

TEST(HotkeysE2E, AGameThatBindsTheKeysKeepsThemAndNoHotkeyFires) {
  struct Binding {
    const char* name;
    uint32_t key;
  } bindings[] = {{"f12", VK_F12}, {"f11", kF11}, {"ret", VK_RETURN}, {"f1", VK_F1}, {"print", VK_SNAPSHOT}, {"f9", kF9}};
  CGameFixture game;
  std::string table;
  for (const Binding& b : bindings) {
    table += std::string("/ALIASSET <2> '") + b.name + "' \"scx\\" + b.name + ".scx\" [" + std::to_string(b.key) + "]\n";
    game.WriteScript(std::string("scx/") + b.name + ".scx", std::string("/ADD 'got_") + b.name + "' [1]\n/SYSTEMMODE\n");
  }
  WriteGame(game, table);
  std::unique_ptr<CRecordingSpeech> speech;
  CShellSession s(game, {}, [&](IPlatform& p, ShellOptions& o) {
    speech = std::make_unique<CRecordingSpeech>(p.Clock());
    o.speech = speech.get();
  });
  ASSERT_TRUE(s.Ready());
  s.Ticks(3);
  const Frame back = s.Back();

  struct Press {
    Message m;
    const char* runs;  // the bound script that must run, null: none
  } presses[] = {
      {{WM_KEYDOWN, VK_F12, KeyDownLParam(false)}, "f12"},
      {{WM_KEYDOWN, kF11, KeyDownLParam(false)}, "f11"},
      {{WM_SYSKEYDOWN, VK_RETURN, KeyDownLParam(false)}, nullptr},  // Alt+Enter: Return is the game's
      {{WM_KEYDOWN, VK_RETURN, KeyDownLParam(false)}, "ret"},
      {{WM_KEYDOWN, VK_F1, KeyDownLParam(false)}, "f1"},
      {{WM_KEYDOWN, VK_SNAPSHOT, KeyDownLParam(false)}, "print"},
      {{WM_KEYUP, VK_SNAPSHOT, KeyUpLParam()}, nullptr},
      {{WM_KEYUP, VK_SNAPSHOT, KeyUpLParam()}, nullptr},  // a lone release too
      {{WM_KEYDOWN, kF9, KeyDownLParam(false)}, "f9"},
  };
  int i = 0;
  for (const Press& p : presses) {
    SCOPED_TRACE(i++);
    std::vector<int32_t> before;
    for (const Binding& b : bindings) before.push_back(s.Game().work.Get((std::string("got_") + b.name).c_str()));
    s.Shell().WindowProc(p.m);
    for (size_t k = 0; k < std::size(bindings); ++k) {
      const int32_t now = s.Game().work.Get((std::string("got_") + bindings[k].name).c_str());
      const bool expected = p.runs && std::string(p.runs) == bindings[k].name;
      EXPECT_EQ(now - before[k], expected ? 1 : 0) << bindings[k].name;
    }
    EXPECT_EQ(s.Game().Mode(), 0);
    EXPECT_EQ(s.Shell().Store()->Get("full"), 0);
    EXPECT_EQ(s.Shell().Display()->fullScreen, 0u);
    EXPECT_FALSE(s.Shell().KeyListShown());
    EXPECT_FALSE(s.Shell().NoteShown());
    EXPECT_FALSE(std::filesystem::exists(game.Dir() / "screenshots"));
    EXPECT_TRUE(speech->Requests().empty());
    EXPECT_EQ(CountDifferences(s.Presented(), back), 0);
  }
}

}  // namespace
