#include "app/message_loop.h"

#include "app/tick_timer.h"

MessageLoopResult RunMessageLoop(platform::IMessageQueue& queue, platform::IClock& clock,
                                 const std::function<void(const platform::Message&)>& dispatch,
                                 const MessageLoopOptions& options) {
  MessageLoopResult result;
  const bool limited = options.stopAfterTicks > 0;
  const uint32_t start = clock.TickCount();
  const uint64_t limit = static_cast<uint64_t>(options.stopAfterTicks) * kTickPeriodMs;
  for (;;) {
    platform::Message m;
    if (limited) {
      // Differences of the wrapping clock stay right across a wrap.
      const uint32_t elapsed = clock.TickCount() - start;
      if (elapsed >= limit) {
        // What is due by the limit is still handled.
        while (queue.Peek(&m)) {
          if (m.message == platform::WM_QUIT) {
            result.quit = true;
            result.exitCode = static_cast<int>(m.wParam);
            return result;
          }
          dispatch(m);
        }
        return result;
      }
      if (!queue.Get(&m, static_cast<uint32_t>(limit - elapsed))) continue;
    } else if (!queue.Get(&m, platform::kWaitForever)) {
      continue;
    }
    if (m.message == platform::WM_QUIT) {
      result.quit = true;
      result.exitCode = static_cast<int>(m.wParam);
      return result;
    }
    dispatch(m);
  }
}
