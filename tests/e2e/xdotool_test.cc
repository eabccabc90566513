// The velmora program in a real SDL window on a virtual X server, played
// with the mouse by xdotool as a person would: two clicks bring the second
// message on screen. And a run where SDL has no sound card takes the
// no-device path: the boxes say so, then the game runs on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/png.h"
#include "tests/e2e/game_harness.h"
#include "tests/e2e/x11_fixture.h"

namespace {

using namespace x11test;

TEST(XdotoolPlay, TwoClicksBringTheSecondMessageOnScreen) {
  ASSERT_TRUE(HaveProgram("Xvfb") && HaveProgram("xdotool")) << "needs Xvfb and xdotool (./build.sh deps)";
  CVirtualDisplay display;
  ASSERT_TRUE(display.ok());
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);

  CGameFixture game;
  game.WriteBmp("sys/win.bmp", 800, 200, 0xFF202060);
  game.WriteScript("scx/init_system.scx",
                   "/WAIT\n"
                   "/CREATEMESWIN <MESWIN> \"sys\\win.bmp\"\n"
                   "/SETPOS <MESWIN> (0,400)\n"
                   "/SETTEXTAREA <MESWIN> {20,20,780,180}\n"
                   "/KEYWAIT\n"  // the title: the first click leaves it
                   "/MES [1] first\n/MESWAIT\n"
                   "/MES [2] secondmessage\n/MESWAIT\n"
                   "/SET 'passed' \"1\"\n/KEYWAIT\n");
  const std::string dir = game.Dir().string();
  const std::string state = dir + "/state.json", shot = dir + "/shot.png", log = dir + "/log.txt";
  // The run ends on its own after 8 s of ticks; the clicks come well before.
  CProgram program({"--ticks", "200", "--dump-state", state, "--screenshot", shot, dir}, log);
  // Bounded: a program that never shows its window must not hang the suite.
  bool shown = false;
  for (int i = 0; i < 300 && !shown && !program.Ended(); ++i) {
    shown = XDo("search --onlyvisible --name '^Velmora$'");
    if (!shown) ::usleep(100 * 1000);
  }
  ASSERT_TRUE(shown) << ReadText(log);
  ::usleep(800 * 1000);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(XDo("search --onlyvisible --name '^Velmora$' mousemove --window %1 400 300 click 1"));
    ::usleep(600 * 1000);
  }
  ASSERT_EQ(program.Wait(), 0) << ReadText(log);

  nlohmann::json j = nlohmann::json::parse(ReadText(state));
  EXPECT_EQ(j["lastCode"], 2);  // waiting at the second message
  EXPECT_FALSE(j["work"].contains("passed"));
  bool found = false;
  for (const auto& o : j["objects"])
    if (o["id"] == 9) found = o["text"] == "secondmessage";
  EXPECT_TRUE(found) << j["objects"].dump();
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  std::string why;
  ASSERT_TRUE(platform::ReadPng(shot, &pixels, &width, &height, &why)) << why;
  ASSERT_EQ(width, 800);
  int ink = 0;
  for (int y = 420; y < 580; ++y)
    for (int x = 20; x < 780; ++x) ink += (pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF) != 0x202060;
  EXPECT_GT(ink, 0);
}

TEST(XdotoolPlay, WithoutASoundCardTheBoxesComeAndTheGameRunsOn) {
  ASSERT_TRUE(HaveProgram("Xvfb") && HaveProgram("xdotool")) << "needs Xvfb and xdotool (./build.sh deps)";
  CVirtualDisplay display;
  ASSERT_TRUE(display.ok());
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);

  CGameFixture game;
  game.WriteFile("bgm/m01.wav", "RIFF");
  game.WriteScript("scx/init_system.scx",
                   "/SYSTEMBOOT 'sound'\n"
                   "/WAIT\n"
                   "/BGMPLAY [1]\n"
                   "/SEPLAY [3]\n"
                   "/SET 'ran' \"1\"\n"
                   "/KEYWAIT\n");
  const std::string dir = game.Dir().string();
  const std::string state = dir + "/state.json", log = dir + "/log.txt";
  CProgram program({"--ticks", "60", "--dump-state", state, dir}, log);
  // The sound system's box comes before the window: it is said on stderr
  // at once, the script goes on with OK, and the box is shown in the window
  // once that is there, where Return answers it. No other window ever
  // opens for it.
  for (int i = 0; i < 300 && !program.Ended(); ++i) {
    EXPECT_FALSE(XDo("search --onlyvisible --name '^DirectSound$'"));
    XDo("search --onlyvisible --name '^Velmora$' windowfocus %1 key Return");
    ::usleep(50 * 1000);
  }
  ASSERT_EQ(program.Wait(), 0) << ReadText(log);
  nlohmann::json j = nlohmann::json::parse(ReadText(state));
  EXPECT_EQ(j["work"]["ran"], "1");
  // "初期化に失敗しました。": no device could be opened.
  EXPECT_NE(ReadText(log).find("DirectSound"), std::string::npos) << ReadText(log);
}

}  // namespace
