#include "platform/headless/virtual_time.h"

#include <algorithm>
#include <vector>

namespace platform {

namespace {
// The clock a worker thread is attached to (one at a time per thread).
thread_local const CVirtualTime* tAttachedTo = nullptr;
}  // namespace

CVirtualTime::CVirtualTime() : driver_(std::this_thread::get_id()) {}

CVirtualTime::~CVirtualTime() = default;

uint64_t CVirtualTime::Now() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return now_;
}

uint32_t CVirtualTime::TickCount() { return static_cast<uint32_t>(Now()); }

bool CVirtualTime::QuiescentLocked() const {
  if (running_ > 0) return false;
  // A sleeper whose time has come but that has not yet woken is still busy.
  return wakes_.empty() || wakes_.begin()->first > now_;
}

void CVirtualTime::WaitQuiescent() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return QuiescentLocked(); });
}

uint64_t CVirtualTime::NextDueLocked(uint64_t limit) {
  uint64_t next = limit;
  for (const auto& [id, t] : timers_) next = std::min(next, t.due);
  if (!wakes_.empty()) next = std::min(next, wakes_.begin()->first);
  return next;
}

uint64_t CVirtualTime::NextDue() {
  uint64_t now;
  uint64_t next;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return QuiescentLocked(); });
    now = now_;
    next = NextDueLocked(kNever);
  }
  if (scheduled_) next = std::min(next, scheduled_->NextDue(now));
  return next;
}

void CVirtualTime::Step(uint64_t t) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    now_ = t;
  }
  if (scheduled_) scheduled_->Fire(t);
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.notify_all();
    changed_.wait(lock, [this] { return QuiescentLocked(); });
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
  const bool attached = tAttachedTo == this;
  std::unique_lock<std::mutex> lock(mutex_);
  const uint64_t wake = now_ + ms;
  auto it = wakes_.emplace(wake, attached ? 1 : 0);
  if (attached) --running_;
  changed_.notify_all();
  changed_.wait(lock, [&] { return now_ >= wake; });
  wakes_.erase(it);
  if (attached) ++running_;
  changed_.notify_all();
}

void CVirtualTime::AttachThread() {
  if (std::this_thread::get_id() == driver_ || tAttachedTo == this) return;
  tAttachedTo = this;
  std::lock_guard<std::mutex> lock(mutex_);
  ++running_;
}

void CVirtualTime::DetachThread() {
  if (tAttachedTo != this) return;
  tAttachedTo = nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  --running_;
  changed_.notify_all();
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
