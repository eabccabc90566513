// The signals that ask the program to end, turned into a close on the
// window's queue. The handler itself only writes the signal's number into a
// pipe (about all a handler may safely do); a thread reads it and posts,
// since posting takes locks (SDL's event queue, the headless mutex).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/platform.h"

namespace platform {
namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Made once and never closed: a handler may still run after the watch has
// gone, and a closed descriptor's number may by then name some other file.
int gPipe[2] = {-1, -1};
volatile sig_atomic_t gReceived = 0;
std::atomic<bool> gWatching{false};

void OnEndSignal(int signal) {
  if (gReceived != 0) _exit(128 + signal);
  gReceived = signal;
  const int saved = errno;
  const unsigned char b = static_cast<unsigned char>(signal);
  // Non-blocking: a full pipe already holds a request.
  [[maybe_unused]] ssize_t n = ::write(gPipe[1], &b, 1);
  errno = saved;
}

const char* SignalName(int signal) {
  switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
  }
}

class CSignalWatch : public ISignalWatch {
 public:
  explicit CSignalWatch(IMessageQueue& queue) : thread_([&queue] { Watch(queue); }) {}
  ~CSignalWatch() override {
    // 0 is no signal: it only stops the thread.
    const unsigned char stop = 0;
    while (::write(gPipe[1], &stop, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
    gWatching = false;
  }
  int Received() const override { return gReceived; }

 private:
  static void Watch(IMessageQueue& queue) {
    for (;;) {
      unsigned char b = 0;
      const ssize_t n = ::read(gPipe[0], &b, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || b == 0) return;
      std::fprintf(stderr, "velmora: %s: closing the game as its close question's OK does (a second one ends at once)\n",
                   SignalName(b));
      // A full queue already holds work; the next signal asks again.
      static_cast<void>(queue.Post(WM_CLOSE, kCloseOnSignal, 0));
    }
  }

  std::thread thread_;
};

}  // namespace

std::unique_ptr<ISignalWatch> WatchEndSignals(IMessageQueue& queue, std::string* error) {
  bool expected = false;
  if (!gWatching.compare_exchange_strong(expected, true)) {
    if (error) *error = "the signals are watched already";
    return nullptr;
  }
  if (gPipe[0] < 0) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      if (error) *error = std::string("pipe: ") + std::strerror(errno);
      gWatching = false;
      return nullptr;
    }
    // Only the handler's end must never block; the thread waits on the other.
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    gPipe[0] = fds[0];
    gPipe[1] = fds[1];
  }
  auto watch = std::make_unique<CSignalWatch>(queue);

  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnEndSignal;
  // Interrupted reads and writes go on: nothing in the program expects them
  // to stop for this.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int s : kEndSignals) sigaddset(&action.sa_mask, s);
  for (int s : kEndSignals) {
    // A signal ignored by whoever started the program (nohup, a background
    // job) stays ignored.
    struct sigaction old;
    if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    if (::sigaction(s, &action, nullptr) != 0) {
      if (error) *error = std::string("sigaction: ") + std::strerror(errno);
      return nullptr;
    }
  }
  ::signal(SIGXFSZ, SIG_IGN);
  return watch;
}

}  // namespace platform
