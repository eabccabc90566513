// The software mixer behind every audio device: it holds the buffers, mixes
// the playing ones at their volumes into 44100 Hz stereo 16-bit frames and
// moves their play cursors as a sound card's would. The SDL device calls Mix
// from its audio callback; a clocked mixer instead catches up with a clock
// before every buffer call, which makes headless runs deterministic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/platform.h"

namespace platform {

// Receives the mixed frames of a clocked mixer, in order, on whichever
// thread caught up.
class IAudioCapture {
 public:
  virtual ~IAudioCapture() = default;
  // `frames` stereo frames, left then right.
  virtual void Write(const int16_t* samples, size_t frames) = 0;
};

class CAudioMixer : public std::enable_shared_from_this<CAudioMixer> {
 public:
  // Free-running (the owner calls Mix), or clocked: time 0 of the clock is
  // frame 0 of the mix, and the capture (may be null) hears all of it.
  [[nodiscard]] static std::shared_ptr<CAudioMixer> Create();
  [[nodiscard]] static std::shared_ptr<CAudioMixer> CreateClocked(IClock& clock, IAudioCapture* capture);

  ~CAudioMixer();
  CAudioMixer(const CAudioMixer&) = delete;
  CAudioMixer& operator=(const CAudioMixer&) = delete;

  // Null for a format or size the mixer does not play (see IAudioDevice).
  [[nodiscard]] std::unique_ptr<IAudioBuffer> CreateBuffer(const AudioFormat& format, uint32_t bytes);

  // Mixes the next `frames` stereo frames into `out` (null: only moves the
  // cursors), clamped to 16 bits.
  void Mix(int16_t* out, size_t frames);

  // Clocked: mixes up to the clock's present.
  void CatchUp();
  // Clocked: catches up a last time and lets go of the capture.
  void Finish();

  // Frames mixed so far.
  uint64_t MixedFrames() const;

  // The linear gain of an attenuation, in 1/65536 (65536 at full level, 0
  // at silence).
  static int32_t GainFromVolume(int32_t hundredthsOfDb);

 private:
  struct Voice;
  class CBuffer;

  CAudioMixer() = default;
  void CatchUpLocked();
  void MixLocked(int16_t* out, size_t frames);
  void Remove(Voice* voice);

  mutable std::mutex mutex_;
  std::vector<Voice*> voices_;  // the playing order; each buffer owns its voice
  std::vector<int32_t> accumulator_;
  std::vector<int16_t> captureBlock_;
  uint64_t mixedFrames_ = 0;
  // Clocked mode.
  IClock* clock_ = nullptr;
  IAudioCapture* capture_ = nullptr;
  uint32_t lastTick_ = 0;
  uint64_t elapsedMs_ = 0;
};

// An audio device over a mixer: buffers come from it, cooperation always
// succeeds.
[[nodiscard]] std::unique_ptr<IAudioDevice> CreateMixerDevice(std::shared_ptr<CAudioMixer> mixer);

}  // namespace platform
