// A second velmora started while one runs ends at once, and the first one's
// window is brought forward at its request.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/e2e/game_harness.h"
#include "tests/e2e/x11_fixture.h"

namespace {

using namespace x11test;

// Polls `ready` every 100 ms for up to `ms`; bounded, so a hang fails.
template <typename F>
bool Within(int ms, F ready) {
  for (int waited = 0; waited < ms; waited += 100) {
    if (ready()) return true;
    ::usleep(100 * 1000);
  }
  return ready();
}

TEST(SecondCopy, EndsAtOnceAndBringsTheRunningWindowForward) {
  ASSERT_TRUE(HaveProgram("Xvfb") && HaveProgram("xdotool")) << "needs Xvfb and xdotool (./build.sh deps)";
  CVirtualDisplay display;
  ASSERT_TRUE(display.ok());
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);

  CGameFixture game;
  game.WriteScript("scx/init_system.scx", "/WAIT\n/KEYWAIT\n");
  const std::string dir = game.Dir().string();
  // Both logs in one directory: both copies share the runtime directory and
  // so the lock.
  const std::string firstLog = dir + "/first.txt", secondLog = dir + "/second.txt";
  const std::string socket = dir + "/__velmora__.sock";
  CProgram first({"--ticks", "250", dir}, firstLog);
  ASSERT_TRUE(Within(30000, [&] { return first.Ended() || XDo("search --onlyvisible --name '^Velmora$'"); }))
      << ReadText(firstLog);
  ASSERT_FALSE(first.Ended()) << ReadText(firstLog);
  ASSERT_TRUE(std::filesystem::exists(socket)) << ReadText(firstLog);

  CProgram second({dir}, secondLog);
  ASSERT_TRUE(Within(10000, [&] { return second.Ended(); })) << "the second copy did not end";
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_NE(ReadText(secondLog).find("velmora: another copy is already running; its window was brought forward"),
            std::string::npos)
      << ReadText(secondLog);
  EXPECT_TRUE(Within(5000, [&] {
    return ReadText(firstLog).find("velmora: brought forward by another copy") != std::string::npos;
  })) << ReadText(firstLog);

  // The first copy plays on to its end and takes its socket with it.
  EXPECT_EQ(first.Wait(), 0) << ReadText(firstLog);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(socket)));
}

}  // namespace
