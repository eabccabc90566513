// The movie player is a module loaded when the first movie plays. A program
// installed without it says so once, plays no movie and goes on with the
// story, as for a movie that cannot be opened.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/e2e/game_harness.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(MovieModule, WithoutItMoviesAreSaidOnceAndTheStoryGoesOn) {
  CTempDir place;
  // The program alone, with no module beside it or in ../lib/velmora.
  fs::create_directories(place.path() / "bin");
  const fs::path program = place.path() / "bin" / "velmora";
  fs::copy_file(fs::path(VELMORA_BINARY_DIR) / "velmora", program);
  fs::permissions(program, fs::perms::owner_all);

  CGameFixture game;
  game.WriteFile("mov/op.avi", "not really a movie");
  game.WriteScript("scx/init_system.scx",
                   "/MOVIE \"mov\\op.avi\"\n/MOVIE \"mov\\op.avi\"\n/SET 'after' \"1\"\n/KEYWAIT\n");
  const fs::path state = place.path() / "state.json";
  const std::string command = ShellQuote(program.string()) + " --headless --ticks 10 --dump-state " +
                              ShellQuote(state.string()) + " " + ShellQuote(game.Dir().string()) + " 2>&1";
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[4096];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  const int status = ::pclose(pipe);
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
  EXPECT_EQ(Count(output, "velmora: movies cannot play: velmora_movie_ffmpeg.so is not installed with the program"),
            1u)
      << output;
  std::ifstream in(state);
  const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
  ASSERT_FALSE(j.is_discarded()) << output;
  EXPECT_EQ(j["work"]["after"], "1");
}

}  // namespace
