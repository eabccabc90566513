// --save-dir: what the game writes goes to the save directory and is read
// from there first, so a game directory that must not change stays as it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "tests/e2e/game_harness.h"
#include "tests/support/temp_dir.h"

namespace {

// Exceptions are off in the parse, so a missing or malformed dump yields a discarded value instead
// of throwing here.
nlohmann::json ReadState(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return nlohmann::json::parse(text, nullptr, false);
}

TEST(SaveDir, SystemDataGoesToTheSaveDirectoryAndComesBackFromIt) {
  CGameFixture game;
  // The volume is fetched before it is set, so 'volume' holds what the run started with: 77 in the
  // second run can only have come from what the first one saved.
  game.WriteScript("scx/init_system.scx",
                   "/READSYSDAT \"system.dat\"\n"
                   "/SET 'read' \"$ret\"\n"
                   "/WAIT\n"
                   "/SYSGET 'volume'\n"
                   "/SET 'volume' \"$ret\"\n"
                   "/SYSSET 'volume' [77]\n"
                   "/KEYWAIT\n");
  CTempDir saves;
  const auto saveDir = saves.path() / "nested" / "saves";  // made when missing
  const auto state = saves.path() / "state.json";
  // Both runs share these arguments, so the second finds the directory the first one filled, and
  // its dump replaces the first.
  const std::string args = "--headless --ticks 4 --save-dir " + ShellQuote(saveDir.string()) +
                           " --dump-state " + ShellQuote(state.string()) + " " +
                           ShellQuote(game.Dir().string());

  ProgramRun first = RunVelmora(args);
  ASSERT_EQ(first.status, 0) << first.output;
  nlohmann::json j = ReadState(state);
  // 0 with no saved file yet; the second run must get 1.
  EXPECT_EQ(j["work"]["read"], "0");
  EXPECT_TRUE(std::filesystem::exists(saveDir / "system.dat"));
  EXPECT_FALSE(std::filesystem::exists(game.Dir() / "system.dat"));

  ProgramRun second = RunVelmora(args);
  ASSERT_EQ(second.status, 0) << second.output;
  j = ReadState(state);
  EXPECT_EQ(j["work"]["read"], "1");
  EXPECT_EQ(j["work"]["volume"], "77");
  EXPECT_FALSE(std::filesystem::exists(game.Dir() / "system.dat"));
}

TEST(SaveDir, AnUnusableSaveDirectoryIsRefusedWithAReason) {
  CTempDir dir;
  // The temporary stream closes at the end of this statement, so a plain file already occupies the
  // path when the program starts.
  std::ofstream(dir.path() / "file") << "x";
  ProgramRun run = RunVelmora("--headless --ticks 1 --save-dir " + ShellQuote((dir.path() / "file").string()));
  EXPECT_EQ(run.status, 1);
  // The message is checked as well, since status 1 alone would not show which argument was
  // refused.
  EXPECT_NE(run.output.find("save directory"), std::string::npos) << run.output;
}

}  // namespace
