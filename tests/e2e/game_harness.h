// Small fixture games, written into a temporary directory by the test and
// played headless in this process, tick by tick on virtual time: what a
// player would see (the picture after every tick), the boxes shown, the
// commands run and the engine's state at the end.
//
//   CGameFixture game;
//   game.WriteScript("scx/init_system.scx", "/WAIT\n/READ <BG> \"bg\\a.bmp\"\n/DISPON <BG>\n/KEYWAIT\n");
//   game.WriteBmp("bg/a.bmp", 800, 600, 0xFF102030);
//   PlayResult run = game.Play({.ticks = 5});
//   EXPECT_EQ(run.last.At(10, 10), 0xFF102030u);
//   EXPECT_EQ(run.state["work"]["ret"], "1");
//
// As in the program, the start-up script first runs before the window
// exists, and its first wait ends as soon as the window opens (WM_USER runs
// the engine): fixture scripts begin with a /WAIT for it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/temp_dir.h"

class CGameSystem;
class CShell;

// A picture as it stands on the window: top-down 0xAARRGGBB rows.
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;

  bool empty() const { return pixels.empty(); }
  // 0 outside the picture.
  uint32_t At(int x, int y) const;
  // Pixels of the rectangle [left, right) x [top, bottom) that differ from
  // `background` in their colour (alpha ignored).
  int CountDiffering(int left, int top, int right, int bottom, uint32_t background) const;
  // Runs of pixels differing from `background` along row y between left
  // and right: separate glyphs on a line of blocks, for instance.
  int CountRuns(int y, int left, int right, uint32_t background) const;
  uint64_t Hash() const;
};

// What the test can look at after each tick, while the run goes on.
struct TickView {
  int tick;              // 1 for the first tick
  CShell& shell;
  CGameSystem* game;     // null once the engine is gone
  const Frame& frame;    // the picture after this tick
};

struct PlayOptions {
  // Ticks of 40 ms to play (the run may end earlier, when the game closes).
  uint32_t ticks = 10;
  // Input script text (docs/input-script.md); empty: none.
  std::string input = {};
  // Keep the picture after every tick in PlayResult::frames.
  bool keepFrames = false;
  std::function<void(const TickView&)> onTick = {};
  // Called once the start-up script has first run, before the window opens.
  std::function<void(CShell&)> afterBoot = {};
  // The run's sound mix as a WAV file (empty: a silent device).
  std::string audioOut = {};
};

struct PlayResult {
  // After every tick: the picture (keepFrames) and its hash.
  std::vector<Frame> frames;
  std::vector<uint64_t> frameHashes;
  Frame last;
  // The engine's state when the run ended (the --dump-state JSON).
  nlohmann::json state;
  // Every message box, texts in UTF-8.
  struct Box {
    std::string text, caption;
    unsigned style = 0;
    int answer = 0;
  };
  std::vector<Box> boxes;
  // One line per executed command: "file:line #index NAME -> code".
  std::vector<std::string> trace;
  // The run ended by itself (the program closed, or a fatal script error).
  bool ended = false;
  // Ticks the engine handled.
  int ticks = 0;

  // Trace lines whose command name is `name`.
  int CountCommands(const std::string& name) const;
  // The work variable's value ("" when it does not exist).
  std::string Work(const std::string& name) const;
};

class CGameFixture {
 public:
  CGameFixture();
  ~CGameFixture();
  CGameFixture(const CGameFixture&) = delete;
  CGameFixture& operator=(const CGameFixture&) = delete;

  const std::filesystem::path& Dir() const { return dir_.path(); }

  // A script from UTF-8 text: converted to Shift-JIS, each line ended by
  // CR LF. Names use "/" or "\".
  void WriteScript(const std::string& name, const std::string& utf8);
  void WriteFile(const std::string& name, const std::string& bytes);
  // A 24-bit BMP of one colour (0xAARRGGBB; alpha is dropped), or of the
  // given top-down pixels.
  void WriteBmp(const std::string& name, int width, int height, uint32_t colour);
  void WriteBmp(const std::string& name, int width, int height, const std::vector<uint32_t>& topDown);
  // An 8-bit grey BMP whose bytes after the header are weight(x, y) in the
  // file's own bottom-up order, as mask pictures are.
  void WriteMask(const std::string& name, int width, int height,
                 const std::function<uint8_t(int x, int y)>& weight);

  // Boots the game in the directory and plays it.
  PlayResult Play(const PlayOptions& options);

 private:
  CTempDir dir_;
};

// The velmora program run as a user runs it (stdout and stderr together).
struct ProgramRun {
  int status = -1;
  std::string output;
};
ProgramRun RunVelmora(const std::string& args, const std::string& workingDir = "");
// The same, started through `wrapper`: shell words put before the program,
// such as "timeout -s KILL 60 prlimit --as=N --" or "env -u NAME".
ProgramRun RunVelmoraUnder(const std::string& wrapper, const std::string& args,
                           const std::string& workingDir = "");
// A shell command line's status and what it printed (both streams).
ProgramRun RunShell(const std::string& command);
std::string ShellQuote(const std::string& s);
