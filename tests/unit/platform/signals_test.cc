// The signals that ask the program to end arrive as a close on the queue;
// a second one ends the process at once. Each case runs in a child process
// of its own: the handlers stay for the life of a process.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/platform.h"

namespace {

using namespace platform;

// Keeps what is posted, from any thread.
class CRecordingQueue : public IMessageQueue {
 public:
  bool Post(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    std::lock_guard<std::mutex> lock(mutex_);
    posted_.push_back({message, wParam, lParam});
    changed_.notify_all();
    return true;
  }
  void PostQuit(int) override {}
  bool Peek(Message*) override { return false; }
  bool Get(Message*, uint32_t) override { return false; }
  // Waits for the n-th message; false when it does not come (the child then
  // fails with its own status, so a missing post shows as that).
  bool WaitFor(size_t n, Message* m) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::seconds(60), [&] { return posted_.size() >= n; })) return false;
    *m = posted_[n - 1];
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Message> posted_;
};

// In the child: each signal of the table closes through the queue, the
// first one named by Received; the second signal then ends at once.
void CloseThenEndAtOnce(int first, int second) {
  CRecordingQueue queue;
  std::string error;
  auto watch = WatchEndSignals(queue, &error);
  if (!watch || WatchEndSignals(queue, &error)) std::_Exit(10);
  ::raise(first);
  Message m;
  if (!queue.WaitFor(1, &m)) std::_Exit(11);
  if (m.message != WM_CLOSE || m.wParam != kCloseOnSignal || watch->Received() != first) std::_Exit(12);
  ::raise(second);
  std::_Exit(13);  // not reached: the second signal ended the process
}

TEST(SignalWatchDeathTest, AnEndSignalClosesThroughTheQueueAndASecondEndsAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    int first, second;
  } cases[] = {{SIGTERM, SIGTERM}, {SIGINT, SIGHUP}, {SIGHUP, SIGINT}};
  for (const auto& c : cases) {
    EXPECT_EXIT(CloseThenEndAtOnce(c.first, c.second), ::testing::ExitedWithCode(128 + c.second), "")
        << c.first << " then " << c.second;
  }
}

// A signal ignored by whoever started the program stays ignored, and a
// write past the file-size limit no longer kills: both leave the process
// running, with no close asked for (the handler notes a signal before
// raise returns).
void IgnoredSignalsDoNothing() {
  ::signal(SIGHUP, SIG_IGN);
  CRecordingQueue queue;
  std::string error;
  auto watch = WatchEndSignals(queue, &error);
  if (!watch) std::_Exit(10);
  ::raise(SIGHUP);
  ::raise(SIGXFSZ);
  std::_Exit(watch->Received() == 0 ? 0 : 11);
}

TEST(SignalWatchDeathTest, IgnoredHangupAndTheFileSizeSignalLeaveTheRunAlone) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(IgnoredSignalsDoNothing(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
