// The tick timer: one tick queued at most, posting suspended while the
// message is 0, the resolution raised and lowered in pairs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/tick_timer.h"
#include "platform/platform.h"

namespace {

using namespace platform;

// A timer service whose events the test fires by hand.
class CFakeTimers : public ITimerService {
 public:
  TimerCaps GetDevCaps() override { return caps; }
  // The request is logged before the result is returned, so a refused one still shows up as "begin
  // 10".
  bool BeginPeriod(uint32_t r) override {
    log.push_back("begin " + std::to_string(r));
    return beginResult;
  }
  bool EndPeriod(uint32_t r) override {
    log.push_back("end " + std::to_string(r));
    return true;
  }
  // Holds a single event: a new one replaces the callback before it. Ids count up from 1, which
  // leaves 0 free to mean that no event is set.
  uint32_t SetEvent(uint32_t period, TimerCallback cb, void* user) override {
    log.push_back("set " + std::to_string(period));
    callback = cb;
    this->user = user;
    return ++lastId;
  }
  // Drops the callback whatever id comes in. lastId stays, so the next SetEvent gives a fresh id.
  void KillEvent(uint32_t id) override {
    log.push_back("kill " + std::to_string(id));
    callback = nullptr;
  }
  // Calls back synchronously on the test's own thread, and looks at the callback before each
  // round, so a kill from inside it ends the firing.
  void Fire(int times = 1) {
    for (int i = 0; i < times && callback; ++i) callback(lastId, user);
  }

  TimerCaps caps{1, 1000000};
  bool beginResult = true;
  std::vector<std::string> log;
  TimerCallback callback = nullptr;
  void* user = nullptr;
  uint32_t lastId = 0;
};

// Records each post even when it refuses it, so the size of `posted` counts attempts, not messages
// accepted.
class CCountingQueue : public IMessageQueue {
 public:
  bool Post(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    posted.push_back({message, wParam, lParam});
    return accept;
  }
  void PostQuit(int) override {}
  bool Peek(Message*) override { return false; }
  bool Get(Message*, uint32_t) override { return false; }
  std::vector<Message> posted;
  bool accept = true;
};

TEST(TickTimer, NeverQueuesASecondTickAndResumesWhenTheFirstIsHandled) {
  CFakeTimers timers;
  CCountingQueue queue;
  auto timer = StartTimer(timers, queue);
  EXPECT_EQ(timers.log, (std::vector<std::string>{"begin 10", "set 40"}));
  EXPECT_EQ(timer->tickMessage, WM_TIMER);
  timers.Fire(5);  // five periods pass while nobody handles the first tick
  ASSERT_EQ(queue.posted.size(), 1u);
  EXPECT_EQ(queue.posted[0].message, WM_TIMER);
  EXPECT_EQ(queue.posted[0].wParam, 0u);
  EXPECT_EQ(queue.posted[0].lParam, 0);
  EXPECT_EQ(timer->tickCount, 5u);
  EXPECT_EQ(timer->posted, 1);
  // Frees the slot. Of the next three periods the first posts and the other two only count, which
  // gives two posts and 5 + 3 = 8 ticks.
  timer->Acknowledge();  // the window procedure handled it
  timers.Fire(3);
  EXPECT_EQ(queue.posted.size(), 2u);
  EXPECT_EQ(timer->tickCount, 8u);
}

TEST(TickTimer, PostsNothingWhileTheTickMessageIsZero) {
  CFakeTimers timers;
  CCountingQueue queue;
  auto timer = StartTimer(timers, queue);
  timer->tickMessage = 0;  // the engine is running commands
  timers.Fire(4);
  EXPECT_TRUE(queue.posted.empty());
  EXPECT_EQ(timer->posted, 0);
  EXPECT_EQ(timer->tickCount, 4u);  // the callbacks still count
  timer->tickMessage = WM_TIMER;
  timers.Fire();
  EXPECT_EQ(queue.posted.size(), 1u);
}

// The refused attempt is recorded too, hence two entries at the end. Were the slot kept after a
// refusal, no later tick could be posted, as there would be no message to acknowledge.
TEST(TickTimer, AFailedPostLeavesTheSlotFree) {
  CFakeTimers timers;
  CCountingQueue queue;
  queue.accept = false;
  auto timer = StartTimer(timers, queue);
  timers.Fire();
  EXPECT_EQ(timer->posted, 0);
  queue.accept = true;
  timers.Fire();
  EXPECT_EQ(queue.posted.size(), 2u);
  EXPECT_EQ(timer->posted, 1);
}

TEST(TickTimer, ClampsTheResolutionAndPairsBeginWithEnd) {
  // The wanted value is held between the two caps: 10 rises to a minimum of 16 and falls to a
  // maximum of 5, and 0 rises to 1.
  struct Case {
    TimerCaps caps;
    uint32_t wanted, resolution;
  } cases[] = {{{1, 1000000}, 10, 10}, {{16, 1000000}, 10, 16}, {{1, 5}, 10, 5}, {{1, 1000}, 0, 1}};
  for (const Case& c : cases) {
    CFakeTimers timers;
    timers.caps = c.caps;
    CCountingQueue queue;
    CTickTimer t(timers);
    // Init raises the resolution but sets no event; that waits for Start.
    EXPECT_TRUE(t.Init(&queue, c.wanted));
    EXPECT_EQ(t.resolution, c.resolution);
    EXPECT_EQ(t.running, 0);
    t.Start(40);
    t.Stop();
    t.Stop();  // only once while running
    EXPECT_EQ(timers.log, (std::vector<std::string>{"begin " + std::to_string(c.resolution), "set 40",
                                                    "kill 1", "end " + std::to_string(c.resolution)}));
  }
}

TEST(TickTimer, RestartKillsTheOldEventAndStoppedTimersStayQuiet) {
  CFakeTimers timers;
  CCountingQueue queue;
  CTickTimer t(timers);
  timers.beginResult = false;
  EXPECT_FALSE(t.Init(&queue, 10));  // reported, and ignored by the shell
  // Start works although the resolution was refused. The second Start kills event 1 before it sets
  // event 2, so two events never tick at once.
  EXPECT_EQ(t.Start(40), 1u);
  EXPECT_EQ(t.Start(40), 2u);
  EXPECT_EQ(timers.log, (std::vector<std::string>{"begin 10", "set 40", "kill 1", "set 40"}));
  // The fake has no callback left after this, so the test calls the timer's callback directly.
  // With `running` still 1, that call counts and posts.
  t.Kill();
  EXPECT_EQ(t.timerId, 0u);
  EXPECT_EQ(t.running, 1);  // Kill only kills the event
  // A callback that still comes after Stop does nothing.
  CTickTimer::Callback(2, &t);
  EXPECT_EQ(queue.posted.size(), 1u);
  t.Stop();
  CTickTimer::Callback(2, &t);
  EXPECT_EQ(queue.posted.size(), 1u);
  // The first tick was never acknowledged, so its slot alone would hold back a second post. The
  // count staying at 1 is what shows that the callback after Stop returned early.
  EXPECT_EQ(t.tickCount, 1u);

  std::unique_ptr<CTickTimer> none;
  StopTimer(none);  // no timer: nothing to do
  auto running = StartTimer(timers, queue);
  // Stops the timer and empties the caller's pointer. The period is ended last, after the event is
  // killed, even though BeginPeriod returned false.
  StopTimer(running);
  EXPECT_FALSE(running);
  EXPECT_EQ(timers.log.back(), "end 10");
}

}  // namespace
