// Virtual time for deterministic runs: the clock, the sleeps of worker
// threads and the periodic timers all follow one counter that only the main
// thread moves forward.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace platform {

// Something else that happens at given virtual times (scripted input).
class IScheduled {
 public:
  virtual ~IScheduled() = default;
  // The earliest time >= now at which something is due, or kNever.
  virtual uint64_t NextDue(uint64_t now) = 0;
  // Delivers what is due at `now`.
  virtual void Fire(uint64_t now) = 0;
};

class CVirtualTime : public IClock, public ITimerService {
 public:
  static constexpr uint64_t kNever = ~uint64_t{0};

  // The thread that creates the object drives time (the main thread).
  CVirtualTime();
  ~CVirtualTime() override;

  void SetScheduled(IScheduled* scheduled) { scheduled_ = scheduled; }

  uint64_t Now() const;
  // Earliest time anything is due (timers, sleepers, the scheduled source);
  // kNever when nothing is.
  uint64_t NextDue();
  // Main thread: moves time to `t` step by step, at each step delivering
  // scripted events, then waking the sleepers that are due one at a time in
  // the order they went to sleep (each runs until it sleeps again), then
  // firing the timers that are due.
  void AdvanceTo(uint64_t t);
  // Main thread: waits until every attached worker sleeps.
  void WaitQuiescent();

  // IClock
  uint32_t TickCount() override;
  void Sleep(uint32_t ms) override;
  bool SleepUntil(uint32_t due, uint32_t stepMs, std::stop_token stop) override;
  void AttachThread() override;
  void DetachThread() override;

  // ITimerService
  TimerCaps GetDevCaps() override { return {1, 1000000}; }
  [[nodiscard]] bool BeginPeriod(uint32_t resolutionMs) override;
  bool EndPeriod(uint32_t resolutionMs) override;
  uint32_t SetEvent(uint32_t periodMs, TimerCallback callback, void* user) override;
  void KillEvent(uint32_t timerId) override;

  int PeriodDepth() const { return periodDepth_; }

 private:
  struct Timer {
    uint32_t period;
    uint64_t due;
    TimerCallback callback;
    void* user;
  };
  // Where one sleeping thread waits to be woken, on a cache line of its own
  // since the sleeper spins on it; owned by the clock, so the driver may
  // still touch it after the sleeper has gone on.
  struct alignas(64) WakeSlot {
    std::atomic<uint32_t> woken{0};
  };
  // A sleeper and its wake time; a handful at most, so a plain list that
  // never allocates once it has grown. One that parks until `until` is due
  // every `step` before that, and each such step passes it to the back of
  // the list without waking it, as its sleep and wake would have done.
  struct Wake {
    uint64_t time;
    WakeSlot* slot;
    uint64_t until;
    uint64_t step;
  };

  void Step(uint64_t t);
  // The first sleeper due at or before `t` (the earliest, then the first
  // to sleep), or wakes_.end().
  std::vector<Wake>::iterator FirstDueLocked(uint64_t t);
  WakeSlot* TakeSlotLocked();
  // Sleeps `length` from now, due every `step` meanwhile; a request on
  // `stop` (may be null) brings the wake forward to the next step.
  void Park(uint64_t step, uint64_t length, const std::stop_token* stop);
  void StopSleeper(WakeSlot* slot);
  void Settle();
  void Idle();

  mutable std::mutex mutex_;
  std::thread::id driver_;
  std::atomic<uint64_t> now_{0};
  // Attached workers that are not sleeping, plus woken sleepers that have not
  // yet gone on: time stands while it is above 0. The driver spins on it.
  alignas(64) std::atomic<int32_t> busy_{0};
  alignas(64) std::vector<Wake> wakes_;  // in the order they went to sleep
  std::deque<WakeSlot> slots_;
  std::vector<WakeSlot*> freeSlots_;
  std::map<uint32_t, Timer> timers_;  // touched by the main thread only
  uint32_t nextTimerId_ = 1;
  int periodDepth_ = 0;
  IScheduled* scheduled_ = nullptr;
};

}  // namespace platform
