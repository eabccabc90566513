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

extern char** environ;

namespace {

bool HaveProgram(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Xvfb on a display number of its own choosing, DISPLAY pointing at it for
// the scope.
class CVirtualDisplay {
 public:
  CVirtualDisplay() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                          nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int rc = ::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
      ::close(fds[0]);
      pid_ = -1;
      return;
    }
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) return;
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("SDL_VIDEODRIVER");
    ok_ = true;
  }
  ~CVirtualDisplay() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  bool ok() const { return ok_; }

 private:
  pid_t pid_ = -1;
  bool ok_ = false;
};

// velmora started in the background, output into a file.
class CProgram {
 public:
  CProgram(const std::vector<std::string>& args, const std::string& log) {
    std::vector<std::string> all = {std::string(VELMORA_BINARY_DIR) + "/velmora"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The X and GL drivers keep process-lifetime allocations that a
    // sanitizer build's leak check cannot tell from ours (their stacks end
    // in the drivers); the window tests leave them out the same way.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string entry(*e);
      if (entry.rfind("LSAN_OPTIONS=", 0) != 0 && entry.rfind("XDG_RUNTIME_DIR=", 0) != 0)
        env.push_back(entry);
    }
    // Each run gets its own single-instance lock, so tests running side by
    // side are not taken for a second copy of one game.
    env.push_back("XDG_RUNTIME_DIR=" + std::filesystem::path(log).parent_path().string());
    const char* lsan = std::getenv("LSAN_OPTIONS");
    env.push_back(std::string("LSAN_OPTIONS=") + (lsan ? std::string(lsan) + ":" : "") + "detect_leaks=0");
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~CProgram() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
  }
  // Whether it has ended; its status then comes from Wait.
  bool Ended() {
    if (pid_ <= 0) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    pid_ = -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
  }
  // The exit status; -1 when it did not exit normally.
  int Wait() {
    if (pid_ <= 0) return status_;
    if (pid_ <= 0) return -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs xdotool with the arguments; true when it succeeded.
bool XDo(const std::string& args) { return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()) == 0; }

TEST(XdotoolPlay, TwoClicksBringTheSecondMessageOnScreen) {
  if (!HaveProgram("Xvfb") || !HaveProgram("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool (./build.sh deps)";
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
  if (!HaveProgram("Xvfb") || !HaveProgram("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool (./build.sh deps)";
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
  // Where SDL can show the sound system's box it is answered with Return;
  // where it cannot, the box goes to stderr with its safe answer.
  for (int i = 0; i < 300 && !program.Ended(); ++i) {
    XDo("search --onlyvisible --name '^DirectSound$' key --window %1 Return");
    ::usleep(50 * 1000);
  }
  ASSERT_EQ(program.Wait(), 0) << ReadText(log);
  nlohmann::json j = nlohmann::json::parse(ReadText(state));
  EXPECT_EQ(j["work"]["ran"], "1");
  // "初期化に失敗しました。": no device could be opened.
  EXPECT_NE(ReadText(log).find("DirectSound"), std::string::npos) << ReadText(log);
}

}  // namespace
