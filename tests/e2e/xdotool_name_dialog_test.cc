// The velmora program in a real SDL window on a virtual X server: the name
// dialog opened by the script takes a name typed on the keyboard by
// xdotool, and Return brings it into the next message.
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

#include "tests/e2e/game_harness.h"
#include "tests/e2e/x11_fixture.h"

namespace {

using namespace x11test;

TEST(NameDialogXdotool, TypedNameConfirmedWithReturnAppearsInTheMessage) {
  ASSERT_TRUE(HaveProgram("Xvfb") && HaveProgram("xdotool")) << "needs Xvfb and xdotool (./build.sh deps)";
  CVirtualDisplay display;
  ASSERT_TRUE(display.ok());
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);

  CGameFixture game;
  game.WriteBmp("sys/win.bmp", 800, 200, 0xFF202060);
  // The capture written just before the dialog opens tells the test when
  // to type: the dialog's own loop then takes every key that follows.
  game.WriteScript("scx/init_system.scx",
                   "/WAIT\n"
                   "/CREATEMESWIN <MESWIN> \"sys\\win.bmp\"\n"
                   "/SETPOS <MESWIN> (0,400)\n"
                   "/SETTEXTAREA <MESWIN> {20,20,780,180}\n"
                   "/SAVEDATA \"ready.dat\"\n"
                   "/ENTRY (100,100)\n"
                   "/MES [1] hello$name\n"
                   "/MESWAIT\n"
                   "/SET 'passed' \"1\"\n"
                   "/KEYWAIT\n");
  const std::string dir = game.Dir().string();
  const std::string state = dir + "/state.json", log = dir + "/log.txt";
  const std::filesystem::path ready = game.Dir() / "ready.dat";
  // The engine stands still while the dialog is open; the ticks left after
  // Return are enough for the message to be set.
  CProgram program({"--ticks", "100", "--dump-state", state, dir}, log);
  // Bounded waits: a program that never opens its dialog must not hang the
  // suite.
  bool open = false;
  for (int i = 0; i < 600 && !open && !program.Ended(); ++i) {
    open = std::filesystem::exists(ready) && XDo("search --onlyvisible --name '^Velmora$'");
    if (!open) ::usleep(100 * 1000);
  }
  ASSERT_TRUE(open) << ReadText(log);
  ASSERT_TRUE(XDo("search --onlyvisible --name '^Velmora$' windowfocus %1 mousemove --window %1 400 300"));
  ::usleep(300 * 1000);
  ASSERT_TRUE(XDo("type --delay 40 Taro"));
  ASSERT_TRUE(XDo("key Return"));
  bool ended = false;
  for (int i = 0; i < 600 && !ended; ++i) {
    ended = program.Ended();
    if (!ended) ::usleep(100 * 1000);
  }
  ASSERT_TRUE(ended) << "the dialog did not close\n" << ReadText(log);
  ASSERT_EQ(program.Wait(), 0) << ReadText(log);

  nlohmann::json j = nlohmann::json::parse(ReadText(state));
  EXPECT_EQ(j["work"]["name"], "Taro");
  EXPECT_FALSE(j["work"].contains("passed"));  // still at the message
  bool found = false;
  for (const auto& o : j["objects"])
    if (o["id"] == 9) found = o["text"] == "helloTaro";
  EXPECT_TRUE(found) << j["objects"].dump();
}

}  // namespace
