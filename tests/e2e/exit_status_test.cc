// How a run ends, as the player's shell sees it: a start that cannot go on
// and a script error say one line and end with status 1; SIGTERM closes the
// game as the close question's OK does, with a box up too; a save past the
// file-size limit fails like one on a full disk and the run goes on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/game_harness.h"
#include "tests/e2e/x11_fixture.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace x11test;

const std::string kProgram = std::string(VELMORA_BINARY_DIR) + "/velmora";

// Polls `ready` every 100 ms for up to `ms`; bounded, so a hang fails.
template <typename F>
bool Within(int ms, F ready) {
  for (int waited = 0; waited < ms; waited += 100) {
    if (ready()) return true;
    ::usleep(100 * 1000);
  }
  return ready();
}

// The lines of `output` that contain `text`.
int LinesWith(const std::string& output, const std::string& text) {
  std::istringstream in(output);
  int n = 0;
  for (std::string line; std::getline(in, line);) n += line.find(text) != std::string::npos;
  return n;
}

// velmora in the background, its pid at hand for signals, its output in a
// file; its own runtime directory, so its lock is its own.
class CBackgroundRun {
 public:
  CBackgroundRun(const std::vector<std::string>& args, const fs::path& log, const fs::path& runtimeDir) {
    std::vector<std::string> all = {kProgram};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry(*e);
      if (entry.rfind("XDG_RUNTIME_DIR=", 0) != 0 && entry.rfind("LSAN_OPTIONS=", 0) != 0) env.push_back(entry);
    }
    env.push_back("XDG_RUNTIME_DIR=" + runtimeDir.string());
    // The X drivers' own allocations are not ours (as in the window tests).
    env.push_back("LSAN_OPTIONS=detect_leaks=0");
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~CBackgroundRun() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool Started() const { return pid_ > 0 || ended_; }
  void Signal(int signal) const {
    if (pid_ > 0) ::kill(pid_, signal);
  }
  bool Ended() {
    if (pid_ <= 0) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    pid_ = -1;
    ended_ = true;
    // As a shell reports it: 128 + n for a process a signal killed.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    return true;
  }
  int Status() const { return status_; }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = -1;
};

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Files the program's atomic writes leave behind when they are cut short.
int Temporaries(const fs::path& dir) {
  int n = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    n += e.path().filename().string().rfind(".velmora-", 0) == 0;
  return n;
}

// Every run that cannot do what was asked ends at once with 1 and one line
// saying why; a game spelled otherwise on disk is still a game.
TEST(ExitStatus, FailedStartsAndScriptErrorsSayOneLineAndEndWithOne) {
  CTempDir empty;
  const std::string fatal = "[謎のコマンド] scx\\init_system.scx の  /FOO ってなんすか？";
  struct Case {
    const char* what;
    const char* script;  // scx/init_system.scx; null: none
    const char* scriptName;
    std::string environment;  // words before the program
    std::string options;
    std::string line;    // the one line said (" ...": after "velmora: GAME_DIR")
    std::string key;     // what no other line repeats
    int status;
  } cases[] = {
      {"a script error in the start-up script", "/FOO\n", "scx/init_system.scx", "", "--headless --ticks 20",
       fatal + " -> OK", "ってなんすか", 1},
      {"a script error while playing", "/WAIT\n/SET 'a' \"1\"\n/FOO\n/KEYWAIT\n", "scx/init_system.scx", "",
       "--headless --ticks 20", fatal + " -> OK", "ってなんすか", 1},
      {"a directory without a game", nullptr, nullptr, "", "--headless --ticks 20",
       " holds no game (no scx.arc and no scx/init_system.scx)", "no game", 1},
      // Said before any window: the display named is never reached.
      {"a directory without a game, in a window", nullptr, nullptr, "env -u WAYLAND_DISPLAY DISPLAY=:987", "",
       " holds no game (no scx.arc and no scx/init_system.scx)", "no game", 1},
      {"a display nobody serves", "/WAIT\n/KEYWAIT\n", "scx/init_system.scx",
       "env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:987 XDG_RUNTIME_DIR=" + empty.path().string(),
       "--ticks 20", "velmora: cannot open the display DISPLAY=:987", "display", 1},
      {"a game spelled in capitals", "/WAIT\n/KEYWAIT\n", "SCX/INIT_SYSTEM.SCX", "", "--headless --ticks 3", "",
       "no game", 0},
  };
  for (const Case& c : cases) {
    CGameFixture game;
    if (c.script) game.WriteScript(c.scriptName, c.script);
    const std::string dir = game.Dir().string();
    const ProgramRun run = RunVelmoraUnder("timeout -s KILL 60 " + c.environment, c.options + " " + ShellQuote(dir));
    EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.output;
    if (c.line.empty()) {
      EXPECT_EQ(LinesWith(run.output, c.key), 0) << c.what << "\n" << run.output;
      continue;
    }
    const std::string line = c.line[0] == ' ' ? "velmora: " + dir + c.line : c.line;
    EXPECT_EQ(LinesWith(run.output, line), 1) << c.what << "\n" << run.output;
    EXPECT_EQ(LinesWith(run.output, c.key), 1) << c.what << "\n" << run.output;
  }
}

// A headless run in an endless wait: SIGTERM ends it as OK on the close
// question does (the end hook writes the state, the system data file is
// written on the way out), with status 0. SIGKILL would leave neither.
TEST(ExitStatus, SigtermClosesAHeadlessRunAsTheCloseQuestionsOkDoes) {
  CGameFixture game;
  game.WriteScript("scx/init_system.scx", "/READSYSDAT \"system.dat\"\n/WAIT\n/SET 'a' \"1\"\n/KEYWAIT\n");
  const fs::path dir = game.Dir();
  CBackgroundRun run({"--headless", "--trace", "--ticks", "100000000", "--dump-state", (dir / "state.json").string(),
                      dir.string()},
                     dir / "log.txt", dir);
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(Within(60000, [&] { return run.Ended() || ReadAll(dir / "log.txt").find("KEYWAIT") != std::string::npos; }))
      << ReadAll(dir / "log.txt");
  ASSERT_FALSE(run.Ended()) << ReadAll(dir / "log.txt");
  EXPECT_FALSE(fs::exists(dir / "system.dat"));

  run.Signal(SIGTERM);
  ASSERT_TRUE(Within(60000, [&] { return run.Ended(); })) << "SIGTERM did not end the run";
  const std::string log = ReadAll(dir / "log.txt");
  EXPECT_EQ(run.Status(), 0) << log;
  EXPECT_EQ(LinesWith(log, "velmora: SIGTERM"), 1) << log;
  const nlohmann::json state = nlohmann::json::parse(ReadAll(dir / "state.json"), nullptr, false);
  ASSERT_FALSE(state.is_discarded()) << log;
  EXPECT_EQ(state["work"]["a"], "1");
  EXPECT_TRUE(fs::exists(dir / "system.dat")) << log;
  EXPECT_EQ(Temporaries(dir), 0);
}

// Under a file-size limit a save that does not fit fails as on a full disk:
// the old save stays whole, no temporary is left, the run plays on to its
// end with status 0. A temporary an earlier, killed run left long ago is
// cleared at the start; one still fresh is left to whoever writes it.
TEST(ExitStatus, PastTheFileSizeLimitASaveFailsAndTheRunGoesOn) {
  ASSERT_TRUE(HaveProgram("prlimit")) << "needs prlimit (util-linux)";
  CGameFixture game;
  game.WriteScript("scx/init_system.scx",
                   "/READSYSDAT \"system.dat\"\n/WAIT\n/SAVEDATA \"save11.dat\"\n/SET 'after' \"1\"\n/KEYWAIT\n");
  game.WriteFile("save11.dat", "the old save");
  game.WriteFile("save/.velmora-Old123", "half of an old save");
  game.WriteFile("save/.velmora-New123", "a save being written");
  const fs::path dir = game.Dir();
  fs::last_write_time(dir / "save/.velmora-Old123", fs::file_time_type::clock::now() - std::chrono::hours(2));

  // A whole save (with its thumbnail) is far larger than the limit; the
  // system data file and the state are not.
  const ProgramRun run = RunVelmoraUnder(
      "timeout -s KILL 60 prlimit --fsize=16384",
      "--headless --ticks 5 --dump-state " + ShellQuote((dir / "state.json").string()) + " " + ShellQuote(dir.string()));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(ReadAll(dir / "save11.dat"), "the old save");
  EXPECT_FALSE(fs::exists(dir / "save/.velmora-Old123"));
  EXPECT_TRUE(fs::exists(dir / "save/.velmora-New123"));
  fs::remove(dir / "save/.velmora-New123");
  EXPECT_EQ(Temporaries(dir), 0);
  EXPECT_EQ(LinesWith(run.output, "velmora: removed 1 unfinished save file"), 1) << run.output;
  const nlohmann::json state = nlohmann::json::parse(ReadAll(dir / "state.json"), nullptr, false);
  ASSERT_FALSE(state.is_discarded()) << run.output;
  EXPECT_EQ(state["work"]["after"], "1");
  EXPECT_TRUE(fs::exists(dir / "system.dat"));
}

// The box of a missing picture is up in the window when SIGTERM comes: the
// box goes, the game closes as on OK, no process stays and the lock is free
// for the next start in the same place.
TEST(ExitStatusXvfb, SigtermWithABoxUpLeavesNothingAndTheNextStartRuns) {
  ASSERT_TRUE(HaveProgram("Xvfb") && HaveProgram("pgrep")) << "needs Xvfb (./build.sh deps) and pgrep";
  CVirtualDisplay display;
  ASSERT_TRUE(display.ok()) << display.Error();
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);

  CGameFixture game;
  game.WriteScript("scx/init_system.scx",
                   "/READSYSDAT \"system.dat\"\n/WAIT\n/READ <BG> \"bg\\none.bmp\"\n/SET 'a' \"1\"\n/KEYWAIT\n");
  const fs::path dir = game.Dir();
  const fs::path log = dir / "first.txt";
  {
    CBackgroundRun run({"--ticks", "100000", "--dump-state", (dir / "state.json").string(), dir.string()}, log, dir);
    ASSERT_TRUE(run.Started());
    // Said as it opens in the window.
    ASSERT_TRUE(Within(60000, [&] { return run.Ended() || ReadAll(log).find("none.bmp") != std::string::npos; }))
        << ReadAll(log);
    ASSERT_FALSE(run.Ended()) << ReadAll(log);
    run.Signal(SIGTERM);
    ASSERT_TRUE(Within(60000, [&] { return run.Ended(); })) << "SIGTERM did not end the run\n" << ReadAll(log);
    EXPECT_EQ(run.Status(), 0) << ReadAll(log);
  }
  const nlohmann::json state = nlohmann::json::parse(ReadAll(dir / "state.json"), nullptr, false);
  ASSERT_FALSE(state.is_discarded()) << ReadAll(log);
  // The box answered as its close box does, and the script went on to its wait.
  EXPECT_EQ(state["work"]["a"], "1");
  EXPECT_TRUE(fs::exists(dir / "system.dat"));
  EXPECT_NE(std::system(("pgrep -f " + ShellQuote("^" + kProgram + " .*" + dir.string()) + " >/dev/null").c_str()), 0);

  game.WriteScript("scx/init_system.scx", "/WAIT\n/KEYWAIT\n");
  const fs::path second = dir / "second.txt";
  CBackgroundRun next({"--ticks", "5", dir.string()}, second, dir);
  ASSERT_TRUE(Within(60000, [&] { return next.Ended(); })) << ReadAll(second);
  EXPECT_EQ(next.Status(), 0) << ReadAll(second);
  EXPECT_EQ(ReadAll(second).find("another copy"), std::string::npos) << ReadAll(second);
}

// In a window the script error's box is read there; once answered the
// program ends with 1, the terminal having had the box's one line.
TEST(ExitStatusXvfb, AScriptErrorInAWindowSaysOneLineAndEndsWithOne) {
  ASSERT_TRUE(HaveProgram("Xvfb") && HaveProgram("xdotool")) << "needs Xvfb and xdotool (./build.sh deps)";
  CVirtualDisplay display;
  ASSERT_TRUE(display.ok()) << display.Error();
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);

  CGameFixture game;
  game.WriteScript("scx/init_system.scx", "/WAIT\n/FOO\n/KEYWAIT\n");
  const fs::path dir = game.Dir();
  const fs::path log = dir / "log.txt";
  CBackgroundRun run({"--ticks", "100000", dir.string()}, log, dir);
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(Within(60000, [&] {
    if (run.Ended()) return true;
    if (ReadAll(log).find("/FOO") != std::string::npos)
      XDo("search --onlyvisible --name '^Velmora$' windowfocus %1 key Return");
    return false;
  })) << ReadAll(log);
  EXPECT_EQ(run.Status(), 1) << ReadAll(log);
  EXPECT_EQ(LinesWith(ReadAll(log), "[謎のコマンド] scx\\init_system.scx の  /FOO ってなんすか？"), 1) << ReadAll(log);
  EXPECT_EQ(LinesWith(ReadAll(log), "ってなんすか"), 1) << ReadAll(log);
}

}  // namespace

// The name dialog runs a loop of its own; SIGTERM does not wait for a name:
// the dialog ends unanswered and the game closes as on OK.
TEST(ExitStatusXvfb, SigtermWithTheNameDialogOpenClosesTheGame) {
  ASSERT_TRUE(HaveProgram("Xvfb")) << "needs Xvfb (./build.sh deps)";
  CVirtualDisplay display;
  ASSERT_TRUE(display.ok()) << display.Error();
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);

  CGameFixture game;
  // The save written just before the dialog opens tells the test it is up.
  game.WriteScript("scx/init_system.scx",
                   "/WAIT\n/SAVEDATA \"ready.dat\"\n/ENTRY (100,100)\n/SET 'named' \"1\"\n/KEYWAIT\n");
  const fs::path dir = game.Dir();
  const fs::path log = dir / "log.txt";
  CBackgroundRun run({"--ticks", "100000", "--dump-state", (dir / "state.json").string(), dir.string()}, log, dir);
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(Within(60000, [&] { return run.Ended() || fs::exists(dir / "ready.dat"); })) << ReadAll(log);
  ASSERT_FALSE(run.Ended()) << ReadAll(log);
  ::usleep(500 * 1000);  // into the dialog's loop
  run.Signal(SIGTERM);
  ASSERT_TRUE(Within(60000, [&] { return run.Ended(); })) << "SIGTERM did not end the run\n" << ReadAll(log);
  EXPECT_EQ(run.Status(), 0) << ReadAll(log);
  const nlohmann::json state = nlohmann::json::parse(ReadAll(dir / "state.json"), nullptr, false);
  ASSERT_FALSE(state.is_discarded()) << ReadAll(log);
}
