#include "app/tick_timer.h"

#include <algorithm>

CTickTimer::~CTickTimer() {
  // Whatever happened before, no callback may run on a deleted timer.
  Stop();
  Kill();
}

bool CTickTimer::Init(platform::IMessageQueue* window, uint32_t wantedResolution) {
  targetWindow = window;
  timerId = 0;
  resolution = 0;
  posted = 0;
  tickCount = 0;
  if (running) Stop();
  running = 0;
  platform::TimerCaps caps = timers_.GetDevCaps();
  resolution = std::clamp(wantedResolution, caps.periodMin, std::max(caps.periodMin, caps.periodMax));
  return timers_.BeginPeriod(resolution);
}

uint32_t CTickTimer::Start(uint32_t period, platform::TimerCallback callback) {
  Kill();
  timerId = timers_.SetEvent(period, callback ? callback : &CTickTimer::Callback, this);
  tickCount = 0;
  running = 1;
  return timerId;
}

void CTickTimer::Kill() {
  if (timerId != 0) {
    timers_.KillEvent(timerId);
    timerId = 0;
  }
}

void CTickTimer::Stop() {
  if (!running) return;
  Kill();
  timers_.EndPeriod(resolution);
  running = 0;
}

void CTickTimer::Callback(uint32_t, void* user) {
  auto* t = static_cast<CTickTimer*>(user);
  if (!t->running) return;
  t->tickCount.fetch_add(1);
  const uint32_t message = t->tickMessage.load();
  if (message == 0 || !t->targetWindow) return;
  // Claim the slot before posting: if the main thread handled the tick
  // between a post and a later "posted = 1", ticks would stop for good.
  uint8_t expected = 0;
  if (!t->posted.compare_exchange_strong(expected, 1)) return;
  if (!t->targetWindow->Post(message, t->tickWParam, t->tickLParam)) t->posted = 0;
}

std::unique_ptr<CTickTimer> StartTimer(platform::ITimerService& timers,
                                       platform::IMessageQueue& window) {
  auto timer = std::make_unique<CTickTimer>(timers);
  // A resolution the timer service refuses only makes the ticks coarser; the
  // timer runs anyway.
  static_cast<void>(timer->Init(&window, kTimerResolutionMs));
  timer->tickMessage = platform::WM_TIMER;
  timer->tickWParam = 0;
  timer->tickLParam = 0;
  timer->Start(kTickPeriodMs);
  return timer;
}

void StopTimer(std::unique_ptr<CTickTimer>& timer) {
  if (!timer) return;
  timer->Stop();
  timer.reset();
}
