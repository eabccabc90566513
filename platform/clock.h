// The clock, sleeping and the periodic tick source.
#pragma once

#include <atomic>
#include <cstdint>
#include <stop_token>

namespace platform {

// ---------------------------------------------------------------------------
// Clock, sleep and the periodic tick source
// ---------------------------------------------------------------------------

class IClock {
 public:
  virtual ~IClock() = default;
  // Milliseconds since an arbitrary start; wraps like GetTickCount.
  virtual uint32_t TickCount() = 0;
  // Any thread.
  virtual void Sleep(uint32_t ms) = 0;
  // A worker thread that paces itself with Sleep (sound streaming) declares
  // itself for its lifetime, so that the headless clock never runs ahead of
  // it: virtual time then only advances while every such thread sleeps. Such
  // a thread must wait on nothing but this clock. No effect on real time.
  virtual void AttachThread() = 0;
  virtual void DetachThread() = 0;

  // A worker that would sleep `stepMs` at a time and look for a stop
  // request after each sleep parks instead until TickCount() reads `due`
  // (a whole number of steps away): true then, false once it woke for the
  // stop. A real clock wakes it for the stop at once. The virtual one wakes
  // it at the first step after the request and counts the steps it slept
  // through as such sleeps, so that a run comes out as if it had taken
  // them. The default takes the steps.
  virtual bool SleepUntil(uint32_t due, uint32_t stepMs, std::stop_token stop) {
    do {
      Sleep(stepMs);
      if (stop.stop_requested()) return false;
    } while (static_cast<int32_t>(due - TickCount()) > 0);
    return true;
  }
  // The thread that asked such a worker to stop: returns once `flag` reads
  // 0; the worker clears it and then notifies it. The virtual clock lets
  // time run on meanwhile, `stepMs` at a time as the default does; a real
  // clock just waits.
  virtual void SleepWhileSet(const std::atomic<uint8_t>& flag, uint32_t stepMs) {
    while (flag.load() != 0) Sleep(stepMs);
  }
};

// Attaches the current thread to a clock for the scope.
class CClockThread {
 public:
  explicit CClockThread(IClock& clock) : clock_(clock) { clock_.AttachThread(); }
  ~CClockThread() { clock_.DetachThread(); }
  CClockThread(const CClockThread&) = delete;
  CClockThread& operator=(const CClockThread&) = delete;

 private:
  IClock& clock_;
};

// Runs on a thread of the timer service (or, headless, on the main thread as
// virtual time passes): it may only post messages and touch atomics.
using TimerCallback = void (*)(uint32_t timerId, void* user);

struct TimerCaps {
  uint32_t periodMin = 1;
  uint32_t periodMax = 1000000;
};

// Periodic events as timeSetEvent gives them, with the resolution calls.
class ITimerService {
 public:
  virtual ~ITimerService() = default;
  virtual TimerCaps GetDevCaps() = 0;
  [[nodiscard]] virtual bool BeginPeriod(uint32_t resolutionMs) = 0;
  virtual bool EndPeriod(uint32_t resolutionMs) = 0;
  // A periodic event; its id, 0 on failure.
  virtual uint32_t SetEvent(uint32_t periodMs, TimerCallback callback, void* user) = 0;
  // When it returns, the callback of that event is not running and never
  // runs again.
  virtual void KillEvent(uint32_t timerId) = 0;
};

}  // namespace platform
