// The main thread's message loop: every message of the main window's queue
// goes to the window procedure, in order, until WM_QUIT.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/platform.h"

struct MessageLoopOptions {
  // Ends the loop once this many tick periods of the platform clock have
  // passed and the messages due by then are handled (0: no limit).
  uint32_t stopAfterTicks = 0;
  // Every this many tick periods (0: never), once the messages due by then
  // are handled, `atTicks` is called with the number of periods passed, as
  // the loop would stand had stopAfterTicks ended it there. False from it
  // ends the loop as the tick limit does.
  uint32_t everyTicks = 0;
  std::function<bool(uint32_t ticks)> atTicks;
};

// The result of a loop: how it ended and with what code.
struct MessageLoopResult {
  bool quit = false;  // WM_QUIT arrived (else the tick limit or atTicks ended it)
  int exitCode = 0;   // wParam of WM_QUIT
};

// Waits for messages instead of polling: an idle program sleeps until the
// next tick or input (headless: virtual time moves on to it at once).
MessageLoopResult RunMessageLoop(platform::IMessageQueue& queue, platform::IClock& clock,
                                 const std::function<void(const platform::Message&)>& dispatch,
                                 const MessageLoopOptions& options = {});
