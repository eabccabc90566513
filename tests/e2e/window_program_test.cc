// The velmora program as a user runs it: headless captures, scripted input,
// frame dumps, and the errors it gives.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/test_picture.h"
#include "platform/png.h"
#include "tests/support/temp_dir.h"

namespace {

// Drives the built binary from outside: a test composes a shell command line, Velmora runs it
// through popen, and the result is judged by exit status, by the merged output or by the files
// left behind. Paths have to pass through Quote before they join the command. ReadPicture turns a
// PNG back into pixels, which are held against TestPicturePixel. Runs share no files, since each
// test makes its own CTempDir.
const std::string kProgram = std::string(VELMORA_BINARY_DIR) + "/velmora";

struct ProgramRun {
  int status = -1;
  std::string output;  // stdout and stderr
};

// Nothing is special to the shell inside single quotes, and a single quote can't be escaped there.
// So each one closes the string, adds an escaped quote and opens the string again: a'b becomes
// 'a'\''b'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Both arguments are raw shell text. That lets env be a prefix such as "env -u DISPLAY" or a whole
// "cd dir &&", and leaves quoting to the caller.
ProgramRun Velmora(const std::string& args, const std::string& env = "") {
  ProgramRun r;
  std::string cmd = env + " " + Quote(kProgram) + " " + args + " 2>&1";
  FILE* f = ::popen(cmd.c_str(), "r");
  if (!f) return r;
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) r.output.append(buf, n);
  // The pipe is drained first: closing it early could end the program with SIGPIPE while it still
  // writes. pclose then waits for the shell and gives its wait status.
  int st = ::pclose(f);
  // WEXITSTATUS has a meaning only after a normal exit; any other ending becomes -1, a status no
  // test expects.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// ASSERT macros need a void function, so failures here don't stop the caller. The caller must
// check the size of the result before indexing it.
std::vector<uint32_t> ReadPicture(const std::string& path) {
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  std::string error;
  EXPECT_TRUE(platform::ReadPng(path, &px, &w, &h, &error)) << error;
  EXPECT_EQ(w, kPictureWidth);
  EXPECT_EQ(h, kPictureHeight);
  return px;
}

TEST(Program, HeadlessRunWritesTheScreenshot) {
  ASSERT_TRUE(std::filesystem::exists(kProgram)) << "build the velmora program first";
  CTempDir dir;
  const std::string shot = (dir.path() / "x.png").string();
  ProgramRun r = Velmora("--headless --test-picture --ticks 10 --screenshot " + Quote(shot));
  ASSERT_EQ(r.status, 0) << r.output;
  std::vector<uint32_t> px = ReadPicture(shot);
  ASSERT_EQ(px.size(), static_cast<size_t>(kPictureWidth * kPictureHeight));
  // Counting mismatches gives one failure for a wrong picture instead of one for each pixel.
  size_t differ = 0;
  for (int y = 0; y < kPictureHeight; ++y)
    for (int x = 0; x < kPictureWidth; ++x)
      differ += px[static_cast<size_t>(y) * kPictureWidth + x] != TestPicturePixel(x, y);
  EXPECT_EQ(differ, 0u);
}

TEST(Program, ScriptedClicksReachTheWindowAndFramesAreDumped) {
  CTempDir dir;
  dir.Write("game/readme.txt", "a game directory");
  // A bare number is a tick of the run and "+3" counts from the line before, so the clicks fall on
  // ticks 2 and 5, inside the 8 ticks asked for.
  dir.Write("input.txt", "# a click at tick 2, another three ticks later\n2 click 100 120\n+3 click 700 500\n");
  const std::string frames = (dir.path() / "frames").string();
  const std::string shot = (dir.path() / "end.png").string();
  // Relative names are meant from where the program starts, not the game.
  ProgramRun r = Velmora("--headless --test-picture " + Quote((dir.path() / "game").string()) +
                  " --input input.txt --ticks 8 --dump-frames frames --frame-every 2 --screenshot end.png",
                  "cd " + Quote(dir.path().string()) + " &&");
  ASSERT_EQ(r.status, 0) << r.output;
  // Frames: the first paint, then one per click; every second one is kept.
  EXPECT_TRUE(std::filesystem::exists(frames + "/frame_000001.png"));
  EXPECT_FALSE(std::filesystem::exists(frames + "/frame_000002.png"));
  EXPECT_TRUE(std::filesystem::exists(frames + "/frame_000003.png"));
  std::vector<uint32_t> px = ReadPicture(shot);
  ASSERT_EQ(px.size(), static_cast<size_t>(kPictureWidth * kPictureHeight));
  // A click paints its own pixel opaque black. The centre was not clicked and must still show the
  // pattern.
  EXPECT_EQ(px[120 * kPictureWidth + 100], 0xFF000000u);
  EXPECT_EQ(px[500 * kPictureWidth + 700], 0xFF000000u);
  EXPECT_EQ(px[300 * kPictureWidth + 400], TestPicturePixel(400, 300));
  // Frame 1 is painted before tick 2, so the pixel clicked later still has its pattern colour
  // here.
  std::vector<uint32_t> first = ReadPicture(frames + "/frame_000001.png");
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first[120 * kPictureWidth + 100], TestPicturePixel(100, 120));
}

TEST(Program, ExplainsWhatIsWrong) {
  CTempDir dir;
  // The click lacks its y coordinate, so the script fails on its first line.
  dir.Write("bad.txt", "1 click 5\n");
  struct Case {
    std::string args, env;
    int status;
    const char* says;
  } cases[] = {
      {"", "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", 1, "--headless"},
      {"--headless --input " + Quote((dir.path() / "bad.txt").string()), "", 1, "line 1"},
      {"--input " + Quote((dir.path() / "bad.txt").string()), "", 2, "need --headless"},
      {"--headless " + Quote((dir.path() / "no-such-game").string()), "", 1, "game directory"},
      // (With no game here it plays the demo: its writes go to the save directory.)
      {"--headless --ticks 1 --save-dir " + Quote((dir.path() / "saves").string()) + " --screenshot " +
           Quote((dir.path() / "no/dir/x.png").string()),
       "", 1, "screenshot"},
      {"--version", "", 0, "velmora 0.1.0"},
      {"--help", "", 0, "--dump-frames"},
  };
  // EXPECT rather than ASSERT lets the remaining cases run after one fails.
  for (const Case& c : cases) {
    ProgramRun r = Velmora(c.args, c.env);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
  }
}

}  // namespace
