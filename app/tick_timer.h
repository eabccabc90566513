// The engine's heartbeat: a periodic timer that posts one tick message to
// the main window, never more than one at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/platform.h"

constexpr uint32_t kTickPeriodMs = 40;
constexpr uint32_t kTimerResolutionMs = 10;

class CTickTimer {
 public:
  explicit CTickTimer(platform::ITimerService& timers) : timers_(timers) {}
  ~CTickTimer();
  CTickTimer(const CTickTimer&) = delete;
  CTickTimer& operator=(const CTickTimer&) = delete;

  // Binds the timer to the window and raises the timer resolution (clamped
  // into what the timer service offers). Whether that succeeded.
  [[nodiscard]] bool Init(platform::IMessageQueue* window, uint32_t wantedResolution);
  // A periodic event of `period` ms calling `callback` (the built-in one when
  // null) with this object; its id, which nobody checks.
  uint32_t Start(uint32_t period, platform::TimerCallback callback = nullptr);
  // Kills the event only.
  void Kill();
  // Kills the event and ends the raised resolution, when running.
  void Stop();

  // The built-in callback: counts, and posts the tick message unless one is
  // already queued or being handled, or posting is suspended.
  static void Callback(uint32_t timerId, void* user);
  // The window procedure has handled the tick message: the next one may
  // be posted.
  void Acknowledge() { posted = 0; }

  // Shared with the timer's thread, hence atomic; each is written by one
  // side and read by the other.
  std::atomic<uint8_t> running{0};
  std::atomic<uint8_t> posted{0};
  uint32_t timerId = 0;
  uint32_t resolution = 0;
  platform::IMessageQueue* targetWindow = nullptr;
  std::atomic<uint32_t> tickMessage{platform::WM_TIMER};  // 0 suspends posting
  uint32_t tickWParam = 0;
  uint32_t tickLParam = 0;
  std::atomic<uint32_t> tickCount{0};

 private:
  platform::ITimerService& timers_;
};

// The shell's timer: bound to the main window, 10 ms resolution, a WM_TIMER
// every 40 ms with both parameters 0.
[[nodiscard]] std::unique_ptr<CTickTimer> StartTimer(platform::ITimerService& timers,
                                                     platform::IMessageQueue& window);
// Stops and deletes the timer if there is one.
void StopTimer(std::unique_ptr<CTickTimer>& timer);
