// A virtual X server and the velmora program in it, for tests that play a
// real SDL window with xdotool as a person would.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

// X and GL drivers keep process-lifetime allocations that LeakSanitizer
// would report; they are not ours.
extern "C" __attribute__((weak)) void __lsan_disable();
extern "C" __attribute__((weak)) void __lsan_enable();

namespace x11test {

// Leak checking off for the scope, while the X drivers are loaded.
class CDriverAllocations {
 public:
  CDriverAllocations() {
    if (__lsan_disable) __lsan_disable();
  }
  ~CDriverAllocations() {
    if (__lsan_enable) __lsan_enable();
  }
};

inline bool HaveProgram(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Xvfb on a display number of its own choosing (-displayfd), DISPLAY
// pointing at it for the scope. Error() says why it is not there.
class CVirtualDisplay {
 public:
  explicit CVirtualDisplay(const char* screen = "1024x768x24") {
    int fds[2];
    if (::pipe(fds) != 0) {
      error_ = "pipe failed";
      return;
    }
    std::string fd = std::to_string(fds[1]);
    // -noreset: a server whose last client has gone resets itself, and
    // refuses connections meanwhile; a test opening a second platform
    // after the first would then find no display.
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp", "-noreset",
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
      error_ = "Xvfb is not installed (./build.sh deps installs the xvfb package)";
      return;
    }
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) {
      error_ = "Xvfb did not start";
      return;
    }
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
  const std::string& Error() const { return error_; }

 private:
  pid_t pid_ = -1;
  bool ok_ = false;
  std::string error_;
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
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs xdotool with the arguments; true when it succeeded.
inline bool XDo(const std::string& args) { return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace x11test
