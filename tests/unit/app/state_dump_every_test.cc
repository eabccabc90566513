// The message loop's periodic calls, which the periodic state dumps ride on:
// each at its tick with the ticks due by then handled, an end on request,
// and no calls for ever once nothing can happen.
#include <gtest/gtest.h>

#include <vector>

#include "app/message_loop.h"
#include "app/tick_timer.h"
#include "platform/platform.h"

namespace {

using namespace platform;

struct LoopRun {
  std::vector<uint32_t> calls;
  std::vector<uint32_t> clockAtCall;
  std::vector<uint32_t> ticksHandledAtCall;
  MessageLoopResult result;
  uint32_t clockAtEnd = 0;
};

// A headless run with the tick timer; `quitAfter` timer messages post
// WM_QUIT (0: never), `stopAt` is the call that ends the loop (0: none).
LoopRun Play(uint32_t limit, uint32_t every, uint32_t quitAfter, uint32_t stopAt, bool timer = true) {
  HeadlessOptions o;
  std::string error;
  auto p = CreateHeadlessPlatform(o, &error);
  EXPECT_TRUE(p) << error;
  std::unique_ptr<CTickTimer> t;
  if (timer) t = StartTimer(p->Timers(), p->Queue());
  LoopRun run;
  uint32_t ticks = 0;
  MessageLoopOptions options;
  options.stopAfterTicks = limit;
  options.everyTicks = every;
  options.atTicks = [&](uint32_t tick) {
    run.calls.push_back(tick);
    run.clockAtCall.push_back(p->Clock().TickCount());
    run.ticksHandledAtCall.push_back(ticks);
    return tick != stopAt;
  };
  run.result = RunMessageLoop(
      p->Queue(), p->Clock(),
      [&](const Message& m) {
        if (m.message != WM_TIMER) return;
        t->Acknowledge();
        if (++ticks == quitAfter) p->Queue().PostQuit(3);
      },
      options);
  run.clockAtEnd = p->Clock().TickCount();
  StopTimer(t);
  return run;
}

TEST(PeriodicLoopCalls, ComeEveryNTicksWithThoseTicksHandled) {
  struct Case {
    const char* what;
    uint32_t limit, every, quitAfter, stopAt;
    std::vector<uint32_t> calls;
    bool quit;
    uint32_t endMs;
  } cases[] = {
      {"up to a tick limit, the last call on it", 9, 3, 0, 0, {3, 6, 9}, false, 360},
      {"a limit between calls", 10, 4, 0, 0, {4, 8}, false, 400},
      {"every tick", 3, 1, 0, 0, {1, 2, 3}, false, 120},
      {"no limit: until the program quits", 0, 3, 8, 0, {3, 6}, true, 320},
      {"a call that asks for the end", 20, 5, 0, 10, {5, 10}, false, 400},
  };
  for (const Case& c : cases) {
    LoopRun run = Play(c.limit, c.every, c.quitAfter, c.stopAt);
    EXPECT_EQ(run.calls, c.calls) << c.what;
    EXPECT_EQ(run.result.quit, c.quit) << c.what;
    EXPECT_EQ(run.clockAtEnd, c.endMs) << c.what;
    for (size_t i = 0; i < run.calls.size(); ++i) {
      // On time, and after the tick of that moment: what --ticks N would end with.
      EXPECT_EQ(run.clockAtCall[i], run.calls[i] * kTickPeriodMs) << c.what;
      EXPECT_EQ(run.ticksHandledAtCall[i], run.calls[i]) << c.what;
    }
  }
}

TEST(PeriodicLoopCalls, AHeadlessRunWhereNothingCanHappenStillEnds) {
  LoopRun run = Play(0, 2, 0, 0, /*timer=*/false);
  EXPECT_TRUE(run.result.quit);
  EXPECT_TRUE(run.calls.empty());
}

}  // namespace
