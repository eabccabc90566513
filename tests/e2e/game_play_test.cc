// Fixture games as a player sees them: skip mode racing through messages
// and waits and stopping at unread text, a fade-in and the wait for it,
// the same frames on every run, and the velmora program playing a game
// headless with its frame, state and trace output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/game_system.h"
#include "platform/png.h"
#include "tests/e2e/game_harness.h"
#include "tests/e2e/play_fixture.h"

namespace {

using namespace playtest;

bool HasFlag(const nlohmann::json& flags, int n) {
  for (const auto& f : flags)
    if (f == n) return true;
  return false;
}

TEST(GamePlay, SkipModeCompletesMessagesAndEndsTimedWaitsWithinTwoTicks) {
  CGameFixture game;
  WriteMessageWindow(game);
  game.WriteScript(kStartup, std::string("/WAIT\n") + kMessageWindowSetup +
                                 "/SYSSET [90]\n"
                                 "/MES [1] skippingthroughthefirstmessageofthisgame\n"
                                 "/MESWAIT\n"
                                 "/SET 'm1' \"1\"\n"
                                 "/MES [2] andthroughthesecondone\n"
                                 "/MESWAIT\n"
                                 "/SET 'm2' \"1\"\n"
                                 "/WAIT [5000]\n"
                                 "/SET 'w' \"1\"\n"
                                 "/KEYWAIT\n");
  Milestones milestones({"m1", "m2", "w"});
  std::vector<int> inked;  // text pixels in the window after each tick
  PlayOptions options{.ticks = 12};
  options.onTick = [&](const TickView& v) {
    milestones(v);
    inked.push_back(v.frame.CountDiffering(20, 420, 780, 580, kWindowColour));
  };
  PlayResult run = game.Play(options);
  for (int tick : milestones.ticks) ASSERT_GT(tick, 0);
  EXPECT_LE(milestones.ticks[0], 2);
  EXPECT_LE(milestones.ticks[1] - milestones.ticks[0], 2);
  EXPECT_LE(milestones.ticks[2] - milestones.ticks[1], 2);
  // The text was on screen, whole, on the way.
  EXPECT_GT(inked.front(), 0);
  // Passing a message marks it read.
  EXPECT_TRUE(HasFlag(run.state["systemFlags"], 1001));
  EXPECT_TRUE(HasFlag(run.state["systemFlags"], 1002));
  EXPECT_TRUE(HasFlag(run.state["systemFlags"], 90));
}

TEST(GamePlay, KidokuStopsSkipModeAtAnUnreadMessage) {
  struct Case {
    const char* setup;
    bool stops;
  } cases[] = {
      {"/SYSSET 'kidoku' [1]\n", true},               // message 5 was never read
      {"/SYSSET 'kidoku' [1]\n/SYSSET [1005]\n", false},  // it was
      {"", false},                                    // skip ignores read marks
  };
  for (const Case& c : cases) {
    CGameFixture game;
    WriteMessageWindow(game);
    game.WriteScript(kStartup, std::string("/WAIT\n") + kMessageWindowSetup + c.setup +
                                   "/SYSSET [90]\n"
                                   "/MES [5] anunreadmessage\n"
                                   "/MESWAIT\n"
                                   "/SET 'after' \"1\"\n"
                                   "/KEYWAIT\n");
    PlayResult run = game.Play({.ticks = 10});
    EXPECT_EQ(run.Work("after"), c.stops ? "" : "1") << c.setup;
    EXPECT_EQ(HasFlag(run.state["systemFlags"], 90), !c.stops) << c.setup;
    if (c.stops) {
      EXPECT_EQ(run.state["lastCode"], 2);  // waiting for a click
      EXPECT_FALSE(HasFlag(run.state["systemFlags"], 1005));
    }
  }
}

TEST(GamePlay, FadeInReachesFullOpacityAndFadeWaitHoldsTheScriptTillThen) {
  struct Case {
    int effect;
    std::vector<int> opacity;  // object BG after each tick
  } cases[] = {
      {1, {32, 64, 96, 128, 160, 192, 224, 255, 255}},
      {0, {83, 166, 249, 255, 255}},  // transitions off: a fixed step
  };
  for (const Case& c : cases) {
    CGameFixture game;
    game.WriteBmp("bg/red.bmp", 800, 600, 0xFFFF0000);
    game.WriteScript(kStartup, "/WAIT\n/SYSSET 'effect' [" + std::to_string(c.effect) +
                                   "]\n"
                                   "/FADEIN \"bg\\red.bmp\"\n"
                                   "/SET 'faded' \"1\"\n"
                                   "/FADEWAIT\n"
                                   "/SET 'waited' \"1\"\n"
                                   "/KEYWAIT\n");
    std::vector<int> opacity;
    std::vector<uint32_t> centre;
    Milestones milestones({"faded", "waited"});
    PlayOptions options{.ticks = static_cast<uint32_t>(c.opacity.size()) + 4};
    options.onTick = [&](const TickView& v) {
      milestones(v);
      if (opacity.size() < c.opacity.size()) {
        opacity.push_back(v.game->ObjectAt(1)->GetOpacity());
        centre.push_back(Rgb(v.frame.At(400, 300)));
      }
    };
    game.Play(options);
    EXPECT_EQ(opacity, c.opacity) << "effect " << c.effect;
    // The picture brightens tick by tick and ends pure red.
    for (size_t i = 1; i + 1 < centre.size(); ++i) {
      if (c.opacity[i] > c.opacity[i - 1]) {
        EXPECT_GT(centre[i] >> 16, centre[i - 1] >> 16) << i;
      }
      EXPECT_EQ(centre[i] & 0xFFFF, 0u);
    }
    EXPECT_EQ(centre.back(), 0xFF0000u);
    // FADEIN with a file waits for its fade; FADEWAIT then waits for
    // nothing more and lets the script on one tick later.
    const int full = static_cast<int>(std::find(c.opacity.begin(), c.opacity.end(), 255) - c.opacity.begin()) + 1;
    EXPECT_EQ(milestones.ticks[0], full + 1) << "effect " << c.effect;
    EXPECT_EQ(milestones.ticks[1], full + 2) << "effect " << c.effect;
  }
}

// A scene with pictures, a fade, a shaking character and a typed message.
void WriteBusyScene(CGameFixture& game) {
  WriteMessageWindow(game);
  game.WriteBmp("bg/sky.bmp", 800, 600, 0xFF3060A0);
  std::vector<uint32_t> stripes(200 * 300);
  for (size_t i = 0; i < stripes.size(); ++i) stripes[i] = (i / 200) % 20 < 10 ? 0xFFE0C080 : 0xFF804020;
  game.WriteBmp("chr/a.bmp", 200, 300, stripes);
  game.WriteScript(kStartup, std::string("/WAIT\n/SYSSET 'effect' [1]\n/SYSSET 'speed' [30]\n") +
                                 kMessageWindowSetup +
                                 "/FADEIN \"bg\\sky.bmp\"\n"
                                 "/READ <CHR_1> \"chr\\a.bmp\"\n"
                                 "/SETPOS <CHR_1> (300,50)\n"
                                 "/DISPON <CHR_1>\n"
                                 "/SHAKE <CHR_1> [6]\n"
                                 "/MES [1] 'ann' ごきげんよう、今日もいい天気ですね。\n"
                                 "/MESWAIT\n");
}

TEST(GamePlay, TheSameGamePlaysTheSameFramesTwice) {
  CGameFixture game;
  WriteBusyScene(game);
  PlayResult first = game.Play({.ticks = 40});
  PlayResult second = game.Play({.ticks = 40});
  ASSERT_EQ(first.frameHashes.size(), 40u);
  EXPECT_EQ(first.frameHashes, second.frameHashes);
  // And the frames really moved: fade, shake and typing.
  std::set<uint64_t> distinct(first.frameHashes.begin(), first.frameHashes.end());
  EXPECT_GT(distinct.size(), 10u);
  EXPECT_EQ(first.state, second.state);
}

TEST(GamePlay, TheProgramPlaysAGameHeadlessAndWritesFramesStateAndTrace) {
  CGameFixture game;
  WriteMessageWindow(game);
  game.WriteBmp("bg/sky.bmp", 800, 600, 0xFF3060A0);
  game.WriteScript(kStartup, std::string("/WAIT\n/SYSSET 'speed' [100]\n") + kMessageWindowSetup +
                                 "/READ <BG> \"bg\\sky.bmp\"\n"
                                 "/DISPON <BG>\n"
                                 "/MES [1] 'ann' Helloworld\n"
                                 "/MESWAIT\n");
  CTempDir out;
  const std::string frames = (out.path() / "frames").string();
  const std::string shot = (out.path() / "end.png").string();
  const std::string state = (out.path() / "state.json").string();
  ProgramRun r = RunVelmora("--headless " + ShellQuote(game.Dir().string()) + " --ticks 10 --trace --dump-frames " +
                            ShellQuote(frames) + " --screenshot " + ShellQuote(shot) + " --dump-state " +
                            ShellQuote(state));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("trace scx\\init_system.scx:1 #0 WAIT -> 6"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(" MESWAIT -> 2"), std::string::npos) << r.output;
  EXPECT_TRUE(std::filesystem::exists(frames + "/frame_000001.png"));

  std::vector<uint32_t> px;
  int w = 0, h = 0;
  std::string error;
  ASSERT_TRUE(platform::ReadPng(shot, &px, &w, &h, &error)) << error;
  ASSERT_EQ(w, 800);
  ASSERT_EQ(h, 600);
  EXPECT_EQ(Rgb(px[100 * 800 + 100]), 0x3060A0u);  // the picture
  // The translucent window tints the picture; the text on it is white.
  int text = 0, tinted = 0;
  for (int y = 420; y < 460; ++y)
    for (int x = 20; x < 400; ++x) {
      uint32_t p = Rgb(px[static_cast<size_t>(y) * 800 + x]);
      text += (p >> 16) >= 0xC0 && ((p >> 8) & 0xFF) >= 0xC0 && (p & 0xFF) >= 0xC0;
      tinted += p != 0x3060A0u;
    }
  EXPECT_GT(text, 50);
  EXPECT_GT(tinted, 10000);

  std::ifstream in(state);
  nlohmann::json j = nlohmann::json::parse(in);
  EXPECT_EQ(j["lastCode"], 2);
  EXPECT_EQ(j["waitCounter"], 0);  // a click wait on an idle screen
  EXPECT_EQ(j["system"]["speed"], "100");
  ASSERT_EQ(j["frames"].size(), 1u);
  EXPECT_EQ(j["frames"][0]["file"], "scx\\init_system.scx");
  bool background = false, messageWindow = false;
  for (const auto& o : j["objects"]) {
    if (o["id"] == 1) {
      background = true;
      EXPECT_EQ(o["layers"][0], "bg\\sky.bmp");
      EXPECT_EQ(o["opacity"], 255);
    }
    if (o["id"] == 9) {
      messageWindow = true;
      EXPECT_EQ(o["y"], 400);
      EXPECT_EQ(o["text"], "Helloworld");
    }
  }
  EXPECT_TRUE(background);
  EXPECT_TRUE(messageWindow);
}

}  // namespace

// Started inside a game whose files were named on Windows in capitals, the
// program plays that game, not the bundled demo.
TEST(GamePlay, TheProgramStartedInsideAGameWithCapitalNamesPlaysIt) {
  CGameFixture game;
  game.WriteScript(kStartup, "/WAIT\n/SET 'here' \"1\"\n/KEYWAIT\n");
  std::filesystem::rename(game.Dir() / "scx" / "init_system.scx", game.Dir() / "scx" / "INIT_SYSTEM.SCX");
  std::filesystem::rename(game.Dir() / "scx", game.Dir() / "SCX");
  ProgramRun r = RunVelmora("--headless --ticks 5 --trace", game.Dir().string());
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("playing the demo"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(" SET -> "), std::string::npos) << r.output;
}

// --fullscreen and --window choose the mode through the game's own switch,
// so the game's "full" setting names the mode on show; without either the
// game's setting stands.
TEST(GamePlay, TheScreenModeOptionsGoThroughTheGamesSetting) {
  struct Case {
    const char* option;
    int savedFull;  // the game's setting before the window opens
    const char* full;
  } cases[] = {
      {"--fullscreen", 0, "1"},
      {"--window", 1, "0"},
      {"", 1, "1"},
      {"", 0, "0"},
  };
  for (const Case& c : cases) {
    CGameFixture game;
    game.WriteScript(kStartup, "/SYSSET 'full' [" + std::to_string(c.savedFull) +
                                   "]\n/SYSTEMBOOT 'screen'\n/WAIT\n/KEYWAIT\n");
    CTempDir out;
    const std::string state = (out.path() / "state.json").string();
    ProgramRun r = RunVelmora(std::string("--headless --ticks 5 ") + c.option + " --dump-state " + ShellQuote(state) +
                              " " + ShellQuote(game.Dir().string()));
    ASSERT_EQ(r.status, 0) << r.output;
    std::ifstream in(state);
    const nlohmann::json s = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(s.is_object()) << r.output;
    EXPECT_EQ(s["system"].value("full", std::string("?")), c.full) << c.option << " " << c.savedFull;
  }
}

// Without any Japanese font the text cannot show: the player is told once,
// with what to install, and the game still plays.
TEST(GamePlay, AMachineWithoutAJapaneseFontIsToldSoOnce) {
  CGameFixture game;
  WriteMessageWindow(game);
  game.WriteScript(kStartup, std::string("/WAIT\n") + kMessageWindowSetup +
                                 "/MES [1] 日本語の文\n/MESWAIT\n/MES [2] もう一つ\n/MESWAIT\n");
  CTempDir fonts;
  std::ofstream(fonts.path() / "fonts.conf")
      << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig><dir>"
      << (fonts.path() / "none").string() << "</dir><cachedir>" << (fonts.path() / "cache").string()
      << "</cachedir></fontconfig>\n";
  const std::string input = (fonts.path() / "input.txt").string();
  std::ofstream(input) << "20 click 400 300\n";
  const std::string run = "--headless --ticks 40 --input " + ShellQuote(input) + " " + ShellQuote(game.Dir().string());
  const std::string warning = "no Japanese font is installed";

  ProgramRun withFonts = RunVelmora(run);
  ASSERT_EQ(withFonts.status, 0) << withFonts.output;
  EXPECT_EQ(withFonts.output.find(warning), std::string::npos) << withFonts.output;

  ::setenv("FONTCONFIG_FILE", (fonts.path() / "fonts.conf").c_str(), 1);
  ProgramRun without = RunVelmora(run);
  ::unsetenv("FONTCONFIG_FILE");
  ASSERT_EQ(without.status, 0) << without.output;
  const size_t first = without.output.find(warning);
  ASSERT_NE(first, std::string::npos) << without.output;
  EXPECT_EQ(without.output.find(warning, first + 1), std::string::npos) << without.output;
  EXPECT_NE(without.output.find("fonts-ipafont-gothic"), std::string::npos);
}
