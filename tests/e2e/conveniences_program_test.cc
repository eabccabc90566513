// The player's conveniences as the velmora program offers them, headless:
// a screenshot key, a controller reading on, and self-voicing saying the
// messages, all from one input script.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/e2e/game_harness.h"
#include "tests/e2e/play_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace playtest;

TEST(ConveniencesProgram, ScreenshotKeyPadAndSpokenMessagesInOneRun) {
  CGameFixture game;
  WriteMessageWindow(game);
  game.WriteScript(kStartup, std::string("/WAIT\n/SYSSET 'speed' [100]\n") + kMessageWindowSetup +
                                 "/MES [1] Helloworld\n"
                                 "/MESWAIT\n"
                                 "/SET 'first' \"1\"\n"
                                 "/MES [2] Secondline\n"
                                 "/MESWAIT\n"
                                 "/SET 'second' \"1\"\n"
                                 "/KEYWAIT\n");
  CTempDir out;
  const std::filesystem::path saves = out.path() / "saves";
  const std::string input = (out.path() / "input.txt").string();
  std::ofstream(input) << "10 key f12\n"
                          "20 pad a\n"
                          "40 pad a\n";
  const std::string state = (out.path() / "state.json").string();
  ProgramRun r = RunVelmora("--headless --self-voicing --ticks 60 --input " + ShellQuote(input) + " --save-dir " +
                            ShellQuote(saves.string()) + " --dump-state " + ShellQuote(state) + " " +
                            ShellQuote(game.Dir().string()));
  ASSERT_EQ(r.status, 0) << r.output;

  // The screenshot went into the write place and the player was told.
  int shots = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(saves / "screenshots", ec))
    if (e.path().extension() == ".png") ++shots;
  EXPECT_EQ(shots, 1) << r.output;
  EXPECT_NE(r.output.find("velmora: screenshot saved to "), std::string::npos) << r.output;

  // A read on both messages; each was said, in order.
  std::ifstream in(state);
  const nlohmann::json s = nlohmann::json::parse(in, nullptr, false);
  ASSERT_TRUE(s.is_object()) << r.output;
  EXPECT_EQ(s["work"].value("first", std::string()), "1") << r.output;
  EXPECT_EQ(s["work"].value("second", std::string()), "1") << r.output;
  const size_t first = r.output.find("speech: Helloworld");
  const size_t second = r.output.find("speech: Secondline");
  EXPECT_NE(first, std::string::npos) << r.output;
  EXPECT_NE(second, std::string::npos) << r.output;
  EXPECT_LT(first, second) << r.output;
}

}  // namespace
