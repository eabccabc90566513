#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <semaphore>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless/virtual_time.h"
#include "platform/platform.h"

namespace {

using platform::CVirtualTime;

// What the workers and timers saw, in the order they saw it.
class CLog {
 public:
  void Add(const std::string& who, uint64_t t) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(who + "@" + std::to_string(t));
  }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// A streaming-style worker: attached for its life, waking every `period` ms
// `rounds` times. The driver waits until it is on the clock and asleep.
class CWorker {
 public:
  CWorker(CVirtualTime& time, CLog& log, std::string name, uint32_t period, int rounds,
          std::atomic<int>* active = nullptr, std::atomic<int>* mostActive = nullptr)
      : thread_([=, &time, &log, this] {
          platform::CClockThread attached(time);
          ready_.release();
          for (int i = 0; i < rounds; ++i) {
            time.Sleep(period);
            const int now = active ? ++*active : 0;
            if (mostActive) *mostActive = std::max(mostActive->load(), now);
            // A little work with room for another worker to run alongside,
            // if the clock let it.
            const uint32_t at = time.TickCount();
            for (int k = 0; k < 50; ++k) std::this_thread::yield();
            log.Add(name, at);
            if (time.TickCount() != at) log.Add(name + " saw time move", time.TickCount());
            if (active) --*active;
          }
        }) {
    ready_.acquire();
    time.WaitQuiescent();
  }
  ~CWorker() { thread_.join(); }

 private:
  std::binary_semaphore ready_{0};
  std::thread thread_;
};

TEST(VirtualTime, SleepersDueTogetherRunOneAtATimeInTheOrderTheySlept) {
  CVirtualTime time;
  CLog log;
  std::atomic<int> active{0};
  std::atomic<int> mostActive{0};
  {
    // The same period for all: every step wakes the three of them.
    CWorker a(time, log, "a", 10, 20, &active, &mostActive);
    CWorker b(time, log, "b", 10, 20, &active, &mostActive);
    CWorker c(time, log, "c", 10, 20, &active, &mostActive);
    time.AdvanceTo(200);
  }
  std::vector<std::string> expected;
  for (uint64_t t = 10; t <= 200; t += 10) {
    for (const char* who : {"a", "b", "c"}) expected.push_back(std::string(who) + "@" + std::to_string(t));
  }
  EXPECT_EQ(log.Lines(), expected);
  EXPECT_EQ(mostActive.load(), 1);
  EXPECT_EQ(time.NextDue(), CVirtualTime::kNever);
}

void LogTimer(uint32_t, void* user) {
  auto* target = static_cast<std::pair<CLog*, CVirtualTime*>*>(user);
  target->first->Add("timer", target->second->Now());
}

TEST(VirtualTime, TimeStandsWhileAWorkerRunsAndTimersFireAfterTheSleepers) {
  CVirtualTime time;
  CLog log;
  std::pair<CLog*, CVirtualTime*> target{&log, &time};
  ASSERT_NE(time.SetEvent(14, &LogTimer, &target), 0u);
  {
    CWorker w(time, log, "w", 7, 5);
    EXPECT_EQ(time.NextDue(), 7u);
    time.AdvanceTo(35);
    EXPECT_EQ(time.Now(), 35u);
  }
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"w@7", "w@14", "timer@14", "w@21", "w@28", "timer@28",
                                                   "w@35"}));
  EXPECT_EQ(time.NextDue(), 42u);
}

TEST(VirtualTime, OtherSleepersWakeOnTimeAndSleepsOfNothingReturnAtOnce) {
  CVirtualTime time;
  std::atomic<bool> unattachedUp{false};
  std::vector<uint32_t> seen;
  // A thread that is not on the clock still sleeps on it; it is not waited
  // for, so the test waits until it is asleep.
  std::thread other([&] {
    time.Sleep(50);
    unattachedUp = true;
  });
  while (time.NextDue() != 50) std::this_thread::yield();
  std::binary_semaphore ready{0};
  std::thread attached([&] {
    platform::CClockThread on(time);
    ready.release();
    for (int i = 0; i < 3; ++i) time.Sleep(0);
    seen.push_back(time.TickCount());
    time.Sleep(30);
    seen.push_back(time.TickCount());
  });
  ready.acquire();
  EXPECT_EQ(time.NextDue(), 30u);
  time.AdvanceTo(49);
  EXPECT_FALSE(unattachedUp.load());
  time.AdvanceTo(50);
  other.join();
  attached.join();
  EXPECT_TRUE(unattachedUp.load());
  EXPECT_EQ(seen, (std::vector<uint32_t>{0, 30}));
  EXPECT_EQ(time.NextDue(), CVirtualTime::kNever);
}

}  // namespace

// A worker that parks until its due time in steps of 20 ms, or takes those
// steps as sleeps, and notes each time it runs; `stopAt` (0: never) asks it
// to stop at that time.
struct ParkCase {
  const char* name;
  bool parked;
  uint64_t stopAt;
};

std::vector<std::string> PlayParkedAgainstStepping(const ParkCase& c, bool* woke) {
  CVirtualTime time;
  CLog log;
  std::stop_source stop;
  std::binary_semaphore ready{0};
  {
    // The stepping worker goes to sleep first; at 100 ms both are due, and
    // it runs first as long as the other's skipped steps count as sleeps.
    CWorker stepper(time, log, "s", 20, 5);
    std::jthread parker([&] {
      platform::CClockThread attached(time);
      ready.release();
      bool ended = true;
      if (c.parked) {
        ended = time.SleepUntil(100, 20, stop.get_token());
      } else {
        while (ended && time.TickCount() < 100) ended = time.IClock::SleepUntil(time.TickCount() + 20, 20, stop.get_token());
      }
      *woke = ended;
      log.Add("p", time.Now());
    });
    ready.acquire();
    time.WaitQuiescent();
    if (c.stopAt) {
      time.AdvanceTo(c.stopAt);
      stop.request_stop();
    }
    time.AdvanceTo(120);
  }
  return log.Lines();
}

TEST(VirtualTime, AParkedSleepComesOutAsTheStepsItStandsFor) {
  const ParkCase cases[] = {
      {"to its due time", true, 0},
      {"stopped between steps", true, 50},
      {"stopped on a step", true, 40},
  };
  for (const ParkCase& c : cases) {
    bool parkedWoke = false, steppedWoke = false;
    const auto parked = PlayParkedAgainstStepping(c, &parkedWoke);
    const auto stepped = PlayParkedAgainstStepping({c.name, false, c.stopAt}, &steppedWoke);
    EXPECT_EQ(parked, stepped) << c.name;
    EXPECT_EQ(parkedWoke, steppedWoke) << c.name;
    EXPECT_EQ(parkedWoke, c.stopAt == 0) << c.name;
  }
  // The stop is seen at the first step after it was asked for.
  bool woke = true;
  const auto lines = PlayParkedAgainstStepping({"", true, 50}, &woke);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "p@60"), lines.end());
}

TEST(VirtualTime, AStopAskedBeforeParkingWakesAtTheFirstStep) {
  CVirtualTime time;
  std::stop_source stop;
  stop.request_stop();
  std::atomic<uint64_t> wokeAt{0};
  std::binary_semaphore ready{0};
  std::jthread parker([&] {
    platform::CClockThread attached(time);
    ready.release();
    EXPECT_FALSE(time.SleepUntil(1000, 20, stop.get_token()));
    wokeAt = time.Now();
  });
  ready.acquire();
  time.WaitQuiescent();
  time.AdvanceTo(1000);
  parker.join();
  EXPECT_EQ(wokeAt.load(), 20u);
}
