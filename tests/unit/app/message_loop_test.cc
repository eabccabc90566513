// The message loop over the headless platform: order, WM_QUIT, and the
// tick limit with a running tick timer.
#include <gtest/gtest.h>

#include "app/message_loop.h"
#include "app/tick_timer.h"
#include "platform/platform.h"

namespace {

using namespace platform;

std::unique_ptr<IPlatform> Headless(const std::string& script = "") {
  HeadlessOptions o;
  o.inputScript = script;
  std::string error;
  auto p = CreateHeadlessPlatform(o, &error);
  EXPECT_TRUE(p) << error;
  return p;
}

TEST(MessageLoop, DispatchesInOrderUntilQuitWithItsCode) {
  auto p = Headless();
  IMessageQueue& q = p->Queue();
  q.Post(WM_USER, 1, 0);
  q.Post(WM_USER, 2, 0);
  std::vector<uintptr_t> seen;
  MessageLoopResult r = RunMessageLoop(q, p->Clock(), [&](const Message& m) {
    seen.push_back(m.wParam);
    // A message posted while handling comes after what is already queued.
    if (m.wParam == 1) q.Post(WM_USER, 3, 0);
    if (m.wParam == 3) q.PostQuit(7);
    if (m.wParam == 3) q.Post(WM_USER, 4, 0);  // still handled before the quit
  });
  EXPECT_TRUE(r.quit);
  EXPECT_EQ(r.exitCode, 7);
  EXPECT_EQ(seen, (std::vector<uintptr_t>{1, 2, 3, 4}));
}

TEST(MessageLoop, StopsAfterTheGivenTicksHavingHandledEachOne) {
  for (uint32_t ticks : {1u, 10u, 250u}) {
    auto p = Headless("3 click 10 10\n");
    ASSERT_TRUE(p->CreateMainWindow("Velmora", 800, 600, kMainWindowStyle));
    auto timer = StartTimer(p->Timers(), p->Queue());
    p->Queue().Post(WM_USER, 0, 0);
    uint32_t timerMessages = 0, clicks = 0, user = 0;
    MessageLoopOptions options;
    options.stopAfterTicks = ticks;
    MessageLoopResult r = RunMessageLoop(
        p->Queue(), p->Clock(),
        [&](const Message& m) {
          if (m.message == WM_TIMER) {
            ++timerMessages;
            // A slow handler: ticks that fall due meanwhile are dropped.
            if (timerMessages == 2) p->Clock().Sleep(200);
            timer->Acknowledge();
          }
          clicks += m.message == WM_LBUTTONDOWN;
          user += m.message == WM_USER;
        },
        options);
    StopTimer(timer);
    EXPECT_FALSE(r.quit);
    EXPECT_EQ(p->Clock().TickCount(), ticks * kTickPeriodMs);
    // The 200 ms spent on the second tick swallowed the five that fell due
    // meanwhile; they were dropped, not queued up.
    EXPECT_EQ(timerMessages, ticks == 1 ? 1u : ticks - 5);
    EXPECT_EQ(user, 1u);
    EXPECT_EQ(clicks, ticks >= 3 ? 1u : 0u);
  }
}

TEST(MessageLoop, HeadlessRunWithNothingScheduledEnds) {
  auto p = Headless();
  int handled = 0;
  MessageLoopResult r = RunMessageLoop(p->Queue(), p->Clock(), [&](const Message&) { ++handled; });
  EXPECT_TRUE(r.quit);
  EXPECT_EQ(handled, 0);
}

}  // namespace
