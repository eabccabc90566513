// The system speech, run against stand-in speech programs that record the
// arguments they were started with: the text arrives as one argument and
// never as an option, a new text cuts off the one before, and no child is
// left behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

constexpr auto kPatience = std::chrono::seconds(5);

bool Gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// A directory of stand-in programs that is the whole PATH while it lives.
class CFakePrograms {
 public:
  CFakePrograms() : bin_(dir_.path() / "bin"), calls_(dir_.path() / "calls") {
    fs::create_directories(bin_);
    fs::create_directories(calls_);
    const char* old = std::getenv("PATH");
    hadPath_ = old != nullptr;
    if (old) oldPath_ = old;
    ::setenv("PATH", bin_.c_str(), 1);
  }
  ~CFakePrograms() {
    if (hadPath_) {
      ::setenv("PATH", oldPath_.c_str(), 1);
    } else {
      ::unsetenv("PATH");
    }
  }

  // A program that records its arguments (NUL-separated, in a file named
  // after its process) and then talks for a long time or ends at once.
  void Install(const char* name, bool talks) const {
    const fs::path p = bin_ / name;
    {
      std::ofstream s(p);
      s << "#!/bin/sh\nPATH=/usr/bin:/bin\n"
        << "calls='" << calls_.string() << "'\n"
        << "printf '%s\\0' \"$@\" > \"$calls/.$$\" && mv \"$calls/.$$\" \"$calls/$$\"\n"
        << (talks ? "exec sleep 30\n" : "exit 0\n");
    }
    ::chmod(p.c_str(), 0755);
  }

  const fs::path& Bin() const { return bin_; }

  // Waits for the next program start not seen yet and returns its process
  // and arguments; pid 0 when none came.
  std::pair<pid_t, Args> NextCall() {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      for (const auto& e : fs::directory_iterator(calls_)) {
        const std::string name = e.path().filename().string();
        if (name[0] == '.') continue;
        const pid_t pid = std::stoi(name);
        if (!seen_.insert(pid).second) continue;
        return {pid, Read(e.path())};
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return {0, {}};
  }

  // Every program start recorded so far.
  size_t CallCount() const {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(calls_)) n += e.path().filename().string()[0] != '.';
    return n;
  }

 private:
  static Args Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    Args args;
    std::string arg;
    while (std::getline(in, arg, '\0')) args.push_back(arg);
    return args;
  }

  CTempDir dir_;
  fs::path bin_, calls_;
  bool hadPath_ = false;
  std::string oldPath_;
  std::set<pid_t> seen_;
};

#define KONNICHIWA "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF"  // こんにちは

TEST(SystemSpeech, EspeakGetsTheTextAsOneArgumentAfterTheOptions) {
  CFakePrograms programs;
  programs.Install("espeak-ng", true);
  std::string error;
  auto speech = platform::CreateSystemSpeech(&error);
  ASSERT_TRUE(speech) << error;
  struct Case {
    std::string text;
    Args want;
  } cases[] = {
      {"hello", {"-b", "1", "--", "hello"}},
      {"-x", {"-b", "1", "--", "-x"}},
      {"--help me", {"-b", "1", "--", "--help me"}},
      {"$(touch pwned); `touch pwned2` | x > y", {"-b", "1", "--", "$(touch pwned); `touch pwned2` | x > y"}},
      {"two\nlines", {"-b", "1", "--", "two\nlines"}},
      {KONNICHIWA, {"-b", "1", "-v", "ja", "--", KONNICHIWA}},
  };
  for (const Case& c : cases) {
    speech->Say(c.text);
    auto [pid, args] = programs.NextCall();
    ASSERT_NE(pid, 0) << c.text;
    EXPECT_EQ(args, c.want);
  }
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists(programs.Bin() / "pwned"));
}

TEST(SystemSpeech, EspeakIsCutOffByTheNextTextAndBySilenceAndNothingIsLeft) {
  CFakePrograms programs;
  programs.Install("espeak-ng", true);
  auto speech = platform::CreateSystemSpeech(nullptr);
  ASSERT_TRUE(speech);

  speech->Say("first");
  const pid_t first = programs.NextCall().first;
  ASSERT_NE(first, 0);
  EXPECT_FALSE(Gone(first)) << "still talking";

  // The next text ends the first child and reaps it (a zombie would still
  // answer the signal test).
  speech->Say("second");
  const pid_t second = programs.NextCall().first;
  ASSERT_NE(second, 0);
  EXPECT_TRUE(Gone(first));
  EXPECT_FALSE(Gone(second));

  // Silence ends it too, and starts nothing.
  speech->Silence();
  EXPECT_TRUE(Gone(second));
  EXPECT_EQ(programs.CallCount(), 2u);
  speech->Say("");  // nothing to say is silence
  EXPECT_EQ(programs.CallCount(), 2u);

  // Going away ends whatever is still talking.
  speech->Say("third");
  const pid_t third = programs.NextCall().first;
  ASSERT_NE(third, 0);
  speech.reset();
  EXPECT_TRUE(Gone(third));
}

TEST(SystemSpeech, SpeechDispatcherIsPreferredAndCancelsWhatItSaid) {
  CFakePrograms programs;
  programs.Install("espeak-ng", true);
  programs.Install("spd-say", false);
  auto speech = platform::CreateSystemSpeech(nullptr);
  ASSERT_TRUE(speech);

  speech->Say("-S now");
  EXPECT_EQ(programs.NextCall().second, (Args{"-N", "velmora", "-C", "--", "-S now"}));
  speech->Say(KONNICHIWA);
  EXPECT_EQ(programs.NextCall().second, (Args{"-N", "velmora", "-C", "-l", "ja", "--", KONNICHIWA}));
  speech->Silence();
  EXPECT_EQ(programs.NextCall().second, (Args{"-N", "velmora", "-C"}));
  // Nothing of ours is left to cancel.
  speech->Silence();
  speech->Say("last");
  EXPECT_EQ(programs.NextCall().second, (Args{"-N", "velmora", "-C", "--", "last"}));
  // Going away cancels what the server may still be saying.
  speech.reset();
  EXPECT_EQ(programs.NextCall().second, (Args{"-N", "velmora", "-C"}));
  EXPECT_EQ(programs.CallCount(), 5u);
}

TEST(SystemSpeech, NoProgramNoSpeech) {
  CFakePrograms programs;
  // Only absolute PATH entries count: the current directory is the game's.
  CTempDir game(true);
  game.Write("espeak-ng", "#!/bin/sh\nexit 0\n");
  ::chmod((game.path() / "espeak-ng").c_str(), 0755);
  // Nor does a file that cannot be run.
  {
    std::ofstream s(programs.Bin() / "spd-say");
    s << "#!/bin/sh\nexit 0\n";
  }
  for (const std::string& path : {programs.Bin().string(), std::string("."), std::string(":"), std::string("")}) {
    ::setenv("PATH", path.c_str(), 1);
    std::string error;
    EXPECT_FALSE(platform::CreateSystemSpeech(&error)) << path;
    EXPECT_NE(error.find("espeak-ng"), std::string::npos) << error;
    EXPECT_NE(error.find("spd-say"), std::string::npos) << error;
  }
}

}  // namespace
