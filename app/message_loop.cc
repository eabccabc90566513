#include "app/message_loop.h"

#include <algorithm>

#include "app/tick_timer.h"

MessageLoopResult RunMessageLoop(platform::IMessageQueue& queue, platform::IClock& clock,
                                 const std::function<void(const platform::Message&)>& dispatch,
                                 const MessageLoopOptions& options) {
  MessageLoopResult result;
  const bool limited = options.stopAfterTicks > 0;
  const bool periodic = options.everyTicks > 0 && options.atTicks;
  const uint32_t start = clock.TickCount();
  const uint64_t limit = static_cast<uint64_t>(options.stopAfterTicks) * kTickPeriodMs;
  const uint64_t period = static_cast<uint64_t>(options.everyTicks) * kTickPeriodMs;
  uint64_t nextCall = period;  // ms after the start
  // Differences of the wrapping clock stay right across a wrap.
  auto elapsed = [&] { return static_cast<uint64_t>(clock.TickCount() - start); };
  auto callDue = [&] { return periodic && (!limited || nextCall <= limit); };
  // The next periodic call; false when it asks for the end.
  auto call = [&] {
    const bool goOn = options.atTicks(static_cast<uint32_t>(nextCall / kTickPeriodMs));
    nextCall += period;
    return goOn;
  };
  // Handles what is due by now; true when WM_QUIT came among it.
  auto drain = [&] {
    platform::Message m;
    while (queue.Peek(&m)) {
      if (m.message == platform::WM_QUIT) {
        result.quit = true;
        result.exitCode = static_cast<int>(m.wParam);
        return true;
      }
      dispatch(m);
    }
    return false;
  };

  for (;;) {
    uint64_t now = elapsed();
    if (callDue() && now >= nextCall) {
      // What is due by then is handled first, as at the tick limit.
      if (drain() || !call()) return result;
      continue;
    }
    if (limited && now >= limit) {
      drain();
      return result;
    }
    // A limited loop also wakes for its periodic calls. An unlimited one
    // waits for the next message, so that a headless run in which nothing
    // can happen any more still ends; the calls it slept through come
    // before that message.
    uint64_t wait = platform::kWaitForever;
    if (limited) {
      wait = limit - now;
      if (periodic) wait = std::min(wait, nextCall - now);
      wait = std::min<uint64_t>(wait, platform::kWaitForever - 1);
    }
    platform::Message m;
    if (!queue.Get(&m, static_cast<uint32_t>(wait))) continue;
    now = elapsed();
    while (callDue() && now > nextCall) {
      if (!call()) return result;  // ended before this message
    }
    if (m.message == platform::WM_QUIT) {
      result.quit = true;
      result.exitCode = static_cast<int>(m.wParam);
      return result;
    }
    dispatch(m);
  }
}
