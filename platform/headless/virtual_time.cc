#include "platform/headless/virtual_time.h"

#include <algorithm>
#include <optional>

namespace platform {

namespace {

// The clock a worker thread is attached to (one at a time per thread).
thread_local const CVirtualTime* tAttachedTo = nullptr;
thread_local void* tAttachedSlot = nullptr;

// A fast-forward run hands over between the driver and a worker every few
// microseconds, far less than a sleep in the kernel and the wake-up after it
// cost; so each side first spins this many rounds (some tens of
// microseconds) before it blocks.
constexpr int kSpinRounds = 2000;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Waits until `done(value)` holds.
template <class T, class Done>
void Await(const std::atomic<T>& value, Done done) {
  for (int i = 1; i <= kSpinRounds; ++i) {
    if (done(value.load(std::memory_order_acquire))) return;
    // Now and then the processor goes to whoever else waits for it: on a
    // busy machine that may be the other side.
    if (i % 128 == 0)
      std::this_thread::yield();
    else
      CpuRelax();
  }
  for (;;) {
    const T v = value.load(std::memory_order_acquire);
    if (done(v)) return;
    value.wait(v, std::memory_order_acquire);
  }
}

}  // namespace

CVirtualTime::CVirtualTime() : driver_(std::this_thread::get_id()) {}

CVirtualTime::~CVirtualTime() = default;

uint64_t CVirtualTime::Now() const { return now_.load(std::memory_order_acquire); }

uint32_t CVirtualTime::TickCount() { return static_cast<uint32_t>(Now()); }

void CVirtualTime::Settle() {
  Await(busy_, [](int32_t n) { return n <= 0; });
}

void CVirtualTime::Idle() {
  if (busy_.fetch_sub(1, std::memory_order_acq_rel) == 1) busy_.notify_all();
}

void CVirtualTime::WaitQuiescent() { Settle(); }

CVirtualTime::WakeSlot* CVirtualTime::TakeSlotLocked() {
  if (freeSlots_.empty()) return &slots_.emplace_back();
  WakeSlot* slot = freeSlots_.back();
  freeSlots_.pop_back();
  return slot;
}

uint64_t CVirtualTime::NextDue() {
  Settle();
  uint64_t next = kNever;
  for (const auto& [id, t] : timers_) next = std::min(next, t.due);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Wake& w : wakes_) next = std::min(next, w.time);
  }
  if (scheduled_) next = std::min(next, scheduled_->NextDue(Now()));
  return next;
}

std::vector<CVirtualTime::Wake>::iterator CVirtualTime::FirstDueLocked(uint64_t t) {
  auto first = wakes_.end();
  for (auto it = wakes_.begin(); it != wakes_.end(); ++it) {
    if (it->time <= t && (first == wakes_.end() || it->time < first->time)) first = it;
  }
  return first;
}

void CVirtualTime::Step(uint64_t t) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    now_.store(t, std::memory_order_release);
  }
  if (scheduled_) scheduled_->Fire(t);
  // One sleeper at a time, so that what two of them do at the same moment
  // (messages, buffer calls) comes in the same order on every run; a step
  // without a sleeper due costs no hand-over at all.
  for (;;) {
    WakeSlot* slot = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto due = FirstDueLocked(t);
      if (due == wakes_.end()) break;
      if (due->time < due->until) {
        Wake passed = *due;
        wakes_.erase(due);
        passed.time = std::min(passed.time + passed.step, passed.until);
        wakes_.push_back(passed);
        continue;
      }
      slot = due->slot;
      wakes_.erase(due);
      busy_.fetch_add(1, std::memory_order_acq_rel);
      slot->woken.store(1, std::memory_order_release);
    }
    // Slots outlive their sleepers: a late notice only wakes a reused slot
    // that looks again and goes on waiting.
    slot->woken.notify_one();
    Settle();
  }
  // Timers in the order they fall due; one callback per period that passed.
  for (;;) {
    uint32_t id = 0;
    uint64_t due = kNever;
    for (const auto& [tid, timer] : timers_) {
      if (timer.due < due) {
        due = timer.due;
        id = tid;
      }
    }
    if (id == 0 || due > t) break;
    Timer& timer = timers_[id];
    timer.due += timer.period;
    TimerCallback cb = timer.callback;
    void* user = timer.user;
    cb(id, user);
  }
}

void CVirtualTime::AdvanceTo(uint64_t t) {
  for (;;) {
    uint64_t now = Now();
    uint64_t next = std::min(NextDue(), t);
    if (next < now) next = now;
    Step(next);
    if (next >= t) break;
  }
}

void CVirtualTime::Sleep(uint32_t ms) {
  if (std::this_thread::get_id() == driver_) {
    AdvanceTo(Now() + ms);
    return;
  }
  // Time only moves on between a worker's steps: a sleep of nothing would
  // wake at once.
  if (ms == 0) return;
  Park(ms, ms, nullptr);
}

bool CVirtualTime::SleepUntil(uint32_t due, uint32_t stepMs, std::stop_token stop) {
  if (std::this_thread::get_id() == driver_ || stepMs == 0) return IClock::SleepUntil(due, stepMs, stop);
  // At least one step, as the sleeps it stands for.
  const int32_t left = static_cast<int32_t>(due - TickCount());
  const uint64_t steps = left <= 0 ? 1 : (static_cast<uint64_t>(left) + stepMs - 1) / stepMs;
  Park(stepMs, steps * stepMs, &stop);
  return !stop.stop_requested();
}

void CVirtualTime::Park(uint64_t step, uint64_t length, const std::stop_token* stop) {
  const bool attached = tAttachedTo == this;
  WakeSlot* slot;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    slot = attached ? static_cast<WakeSlot*>(tAttachedSlot) : TakeSlotLocked();
    slot->woken.store(0, std::memory_order_relaxed);
    const uint64_t now = now_.load(std::memory_order_relaxed);
    wakes_.push_back({now + step, slot, now + length, step});
  }
  // Registered while the sleeper is listed, so that a request made before
  // (the callback then runs here) or during the sleep finds it.
  auto onStop = [this, slot] { StopSleeper(slot); };
  std::optional<std::stop_callback<decltype(onStop)>> stopCallback;
  if (stop) stopCallback.emplace(*stop, onStop);
  if (attached) Idle();
  Await(slot->woken, [](uint32_t w) { return w != 0; });
  // Waits for a callback still running on the requesting thread.
  stopCallback.reset();
  // The driver counted the woken sleeper busy; an attached one now runs
  // until it sleeps again, any other only had to be up.
  if (!attached) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      freeSlots_.push_back(slot);
    }
    Idle();
  }
}

void CVirtualTime::StopSleeper(WakeSlot* slot) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Wake& w : wakes_) {
    if (w.slot == slot) w.until = w.time;
  }
}

void CVirtualTime::AttachThread() {
  if (std::this_thread::get_id() == driver_ || tAttachedTo == this) return;
  std::lock_guard<std::mutex> lock(mutex_);
  tAttachedTo = this;
  tAttachedSlot = TakeSlotLocked();
  busy_.fetch_add(1, std::memory_order_acq_rel);
}

void CVirtualTime::DetachThread() {
  if (tAttachedTo != this) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    freeSlots_.push_back(static_cast<WakeSlot*>(tAttachedSlot));
    tAttachedTo = nullptr;
    tAttachedSlot = nullptr;
  }
  Idle();
}

bool CVirtualTime::BeginPeriod(uint32_t resolutionMs) {
  if (resolutionMs == 0) return false;
  ++periodDepth_;
  return true;
}

bool CVirtualTime::EndPeriod(uint32_t resolutionMs) {
  if (resolutionMs == 0 || periodDepth_ == 0) return false;
  --periodDepth_;
  return true;
}

uint32_t CVirtualTime::SetEvent(uint32_t periodMs, TimerCallback callback, void* user) {
  if (periodMs == 0 || !callback) return 0;
  uint32_t id = nextTimerId_++;
  timers_[id] = Timer{periodMs, Now() + periodMs, callback, user};
  return id;
}

void CVirtualTime::KillEvent(uint32_t timerId) { timers_.erase(timerId); }

}  // namespace platform
