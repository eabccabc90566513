// Spoken text: the recording speech of headless runs and tests, and the
// system's speech programs, started as child processes with an argument
// vector (never through a shell).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/spawn.h"

extern char** environ;

namespace platform {

void CRecordingSpeech::Say(const std::string& utf8) {
  requests_.push_back({clock_.TickCount(), false, utf8});
  if (echo_) std::fprintf(stderr, "speech: %s\n", utf8.c_str());
}

void CRecordingSpeech::Silence() {
  requests_.push_back({clock_.TickCount(), true, {}});
  if (echo_) std::fprintf(stderr, "speech: (silence)\n");
}

namespace {

// Longer texts are cut (at a character boundary): far beyond any message,
// well inside the kernel's limit for one argument.
constexpr size_t kMaxTextBytes = 16 * 1024;
// How long a cut-off child is given to end before it is left to end (and be
// reaped) on its own; the programs end on SIGTERM at once.
constexpr int kStopWaitMs = 200;
// How long the destructor waits for children before it kills them hard.
constexpr int kShutdownWaitMs = 500;
constexpr char kApplicationName[] = "velmora";

// The program's path in an absolute directory of PATH; empty when there is
// none. Relative entries are skipped: the current directory is the game's,
// and a game must never bring its own "speech program".
std::string FindProgram(const char* name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    start = end + 1;
    if (dir.empty() || dir[0] != '/') continue;
    std::string candidate = dir + "/" + name;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return {};
}

// Kana or kanji anywhere in the text: it is read with a Japanese voice.
bool IsJapanese(const std::string& utf8) {
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    uint32_t c = b;
    size_t n = 1;
    if (b >= 0xF0 && i + 3 < utf8.size()) {
      c = (b & 0x07u) << 18 | (utf8[i + 1] & 0x3Fu) << 12 | (utf8[i + 2] & 0x3Fu) << 6 | (utf8[i + 3] & 0x3Fu);
      n = 4;
    } else if (b >= 0xE0 && i + 2 < utf8.size()) {
      c = (b & 0x0Fu) << 12 | (utf8[i + 1] & 0x3Fu) << 6 | (utf8[i + 2] & 0x3Fu);
      n = 3;
    } else if (b >= 0xC0 && i + 1 < utf8.size()) {
      c = (b & 0x1Fu) << 6 | (utf8[i + 1] & 0x3Fu);
      n = 2;
    }
    i += n;
    if ((c >= 0x3040 && c <= 0x30FF) ||  // hiragana, katakana
        (c >= 0x31F0 && c <= 0x31FF) ||  // small katakana
        (c >= 0x3400 && c <= 0x4DBF) ||  // kanji
        (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
        (c >= 0xFF66 && c <= 0xFF9F))  // half-width katakana
      return true;
  }
  return false;
}

// At most kMaxTextBytes, never ending inside a UTF-8 sequence.
std::string Bounded(const std::string& utf8) {
  if (utf8.size() <= kMaxTextBytes) return utf8;
  size_t n = kMaxTextBytes;
  while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80) --n;
  return utf8.substr(0, n);
}

// A started speech program, reaped by a thread of its own as soon as it
// ends, so that no zombie is left while nothing new is said. Signals are
// sent under the lock that reaping takes, so they never reach a process
// that took over the number of a reaped child.
class CChild {
 public:
  explicit CChild(pid_t pid) : pid_(pid), waiter_([this] { Wait(); }) {}
  ~CChild() {
    End(kShutdownWaitMs);
    waiter_.join();
  }
  CChild(const CChild&) = delete;
  CChild& operator=(const CChild&) = delete;

  void Signal(int signal) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!reaped_) ::kill(pid_, signal);
  }
  bool WaitFor(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return ended_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return reaped_; });
  }
  bool Reaped() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reaped_;
  }
  // Gives the child ms to end, then kills it hard.
  void End(int ms) {
    if (WaitFor(ms)) return;
    Signal(SIGKILL);
    std::unique_lock<std::mutex> lock(mutex_);
    ended_.wait(lock, [this] { return reaped_; });
  }

 private:
  void Wait() {
    // Wait for the end without reaping, then reap under the lock.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    std::lock_guard<std::mutex> lock(mutex_);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    ended_.notify_all();
  }

  const pid_t pid_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool reaped_ = false;
  std::thread waiter_;  // last: it starts once the rest exists
};

// Starts the program with its output thrown away, default signal handling
// and none of our descriptors; null when it cannot be started.
std::unique_ptr<CChild> Spawn(const std::string& program, std::vector<std::string> args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&files, 3);

  posix_spawnattr_t attr;
  InitChildAttributes(&attr);

  pid_t pid = -1;
  if (::posix_spawnp(&pid, program.c_str(), &files, &attr, argv.data(), environ) != 0) pid = -1;
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&files);
  if (pid <= 0) return nullptr;
  try {
    return std::make_unique<CChild>(pid);
  } catch (const std::system_error&) {
    // No thread to wait with: end the child here rather than leave it.
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return nullptr;
  }
}

// One child process per utterance. espeak-ng talks for as long as its
// process lives, so cutting off means ending it; spd-say only hands the
// text to the speech-dispatcher server and ends, so cutting off is the
// server's cancel ("-C"), sent with the next text or alone.
class CProgramSpeech : public ISpeech {
 public:
  enum class Kind { kSpeechDispatcher, kEspeak };

  CProgramSpeech(Kind kind, std::string program) : kind_(kind), program_(std::move(program)) {}

  ~CProgramSpeech() override {
    if (kind_ == Kind::kEspeak) {
      StopSpeaking();
    } else {
      // spd-say ends by itself; its text must reach the server before the
      // cancel does, or the server would go on talking after we are gone.
      if (speaking_) ending_.push_back(std::move(speaking_));
      ending_.clear();
      if (talked_) {
        if (auto cancel = Spawn(program_, {"-N", kApplicationName, "-C"})) ending_.push_back(std::move(cancel));
      }
    }
    ending_.clear();  // each waits a little for its child, then kills it
  }
  CProgramSpeech(const CProgramSpeech&) = delete;
  CProgramSpeech& operator=(const CProgramSpeech&) = delete;

  void Say(const std::string& utf8) override {
    if (utf8.empty()) {
      Silence();
      return;
    }
    ForgetEnded();
    StopSpeaking();
    const bool japanese = IsJapanese(utf8);
    std::vector<std::string> args;
    if (kind_ == Kind::kSpeechDispatcher) {
      args = {"-N", kApplicationName, "-C"};
      if (japanese) args.insert(args.end(), {"-l", "ja"});
    } else {
      args = {"-b", "1"};  // the text is UTF-8 whatever the locale says
      if (japanese) args.insert(args.end(), {"-v", "ja"});
    }
    // "--": text that starts with "-" is still text.
    args.insert(args.end(), {"--", Bounded(utf8)});
    speaking_ = Spawn(program_, std::move(args));
    talked_ = true;
  }

  void Silence() override {
    ForgetEnded();
    StopSpeaking();
    // Nothing said since the last cancel: the server has nothing of ours.
    if (kind_ == Kind::kSpeechDispatcher && talked_) speaking_ = Spawn(program_, {"-N", kApplicationName, "-C"});
    talked_ = false;
  }

 private:
  // Ends the child that says the last text. spd-say is ended too when it is
  // still running, so that its text cannot reach the server after our
  // cancel.
  void StopSpeaking() {
    if (!speaking_) return;
    speaking_->Signal(SIGTERM);
    speaking_->WaitFor(kStopWaitMs);
    ending_.push_back(std::move(speaking_));
    ForgetEnded();
  }

  // Drops the children already reaped.
  void ForgetEnded() {
    std::erase_if(ending_, [](const std::unique_ptr<CChild>& c) { return c->Reaped(); });
    if (speaking_ && speaking_->Reaped()) speaking_.reset();
  }

  Kind kind_;
  std::string program_;
  std::unique_ptr<CChild> speaking_;
  bool talked_ = false;  // something was said since the last cancel
  std::vector<std::unique_ptr<CChild>> ending_;  // signalled, not yet reaped
};

}  // namespace

std::unique_ptr<ISpeech> CreateSystemSpeech(std::string* error) {
  if (std::string spd = FindProgram("spd-say"); !spd.empty())
    return std::make_unique<CProgramSpeech>(CProgramSpeech::Kind::kSpeechDispatcher, std::move(spd));
  if (std::string espeak = FindProgram("espeak-ng"); !espeak.empty())
    return std::make_unique<CProgramSpeech>(CProgramSpeech::Kind::kEspeak, std::move(espeak));
  if (error)
    *error = "no speech program found: install speech-dispatcher (spd-say) or espeak-ng";
  return nullptr;
}

}  // namespace platform
