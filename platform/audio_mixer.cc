/*
 * Sums the playing voices in 32 bits and narrows the result to 16, with one mutex over the voice
 * list, the cursors and the sample data. A buffer owns its voice while the mixer keeps a bare
 * pointer to it, from CreateBuffer until the buffer's destructor calls Remove. Buffer calls that
 * change the sound or read the cursor run CatchUpLocked first, so that time already passed is
 * mixed under the old state. Both that path and Mix go through MixLocked, which hands audible
 * voices to MixVoice and uses AdvanceVoice where only the cursor has to move. Methods ending in
 * Locked expect the mutex to be held.
 */
#include "platform/audio_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/platform.h"

namespace platform {

namespace {

constexpr uint32_t kUnitStep = 1u << 16;  // one source frame per mixed frame
constexpr size_t kCaptureBlockFrames = 4096;

int32_t Clamp16(int32_t v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); }

}  // namespace

struct CAudioMixer::Voice {
  AudioFormat format;
  uint32_t blockAlign = 0;
  uint32_t frames = 0;
  std::vector<uint8_t> data;
  // Play cursor: a frame and, for buffers at another rate than the mix,
  // a fraction in 1/65536 of a frame.
  uint32_t frame = 0;
  uint32_t fraction = 0;
  // Source frames per mixed frame in 1/65536: 22050 Hz into 44100 Hz gives 32768, half a frame.
  uint32_t step = kUnitStep;
  bool playing = false;
  bool looping = false;
  int32_t volume = kAudioVolumeFull;
  // Derived from volume; SetVolume writes the two together under the mutex.
  int32_t gain = 1 << 16;
  // The locked range is copied out and back, so that the mixer never reads
  // memory a writer is filling.
  bool locked = false;
  // Meaningful only while locked is set; Unlock works out the same wrap split from these two.
  uint32_t lockOffset = 0;
  uint32_t lockBytes = 0;
  std::vector<uint8_t> scratch;
};

namespace {

// One voice added into the accumulator. `Channels` and `Type` select the
// sample fetch; a unit step takes every frame (the usual 44100 Hz buffer).
template <int Channels, SampleType Type>
void MixVoice(const uint8_t* data, uint32_t frames, uint32_t& frame,
              uint32_t& fraction, uint32_t step, bool looping, bool& playing, int32_t gain,
              int32_t* acc, size_t count) {
  auto fetch = [data](uint32_t f, int ch) -> int32_t {
    if constexpr (Type == SampleType::S16) {
      const uint8_t* p = data + (static_cast<size_t>(f) * Channels + ch) * 2;
      // Putting the sample together from bytes, low byte first, needs no alignment and does not
      // depend on the host's byte order.
      return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
    } else {
      // Unsigned samples rest at 128, so they are centred and scaled to the 16-bit range: 0
      // becomes -32768, 128 becomes 0 and 255 becomes 32512.
      return (static_cast<int32_t>(data[static_cast<size_t>(f) * Channels + ch]) - 128) << 8;
    }
  };
  // A cursor at the end wraps to the start, or stops a buffer that does not
  // loop.
  auto atEnd = [&] {
    if (frame < frames) return false;
    if (looping) {
      // A remainder rather than one subtraction, because a large step can pass a very short buffer
      // more than once. It also keeps the overshoot: frame 5 of a 4-frame buffer goes on at frame
      // 1.
      frame %= frames;
      return false;
    }
    playing = false;
    frame = 0;
    fraction = 0;
    return true;
  };
  size_t i = 0;
  while (i < count) {
    if (atEnd()) return;
    if (step == kUnitStep) {
      // The check above left frame below frames, so the run is at least one frame long and the
      // inner loop needs no end test. A unit step never touches fraction, which stays 0.
      size_t run = std::min<size_t>(count - i, frames - frame);
      for (size_t k = 0; k < run; ++k, ++i, ++frame) {
        int32_t l = fetch(frame, 0);
        int32_t r = Channels == 2 ? fetch(frame, 1) : l;
        // The product just fits: -32768 * 65536 is exactly the lowest int32_t. A gain above 65536
        // would overflow here.
        acc[2 * i] += (l * gain) >> 16;
        acc[2 * i + 1] += (r * gain) >> 16;
      }
    } else {
      int32_t l = fetch(frame, 0);
      int32_t r = Channels == 2 ? fetch(frame, 1) : l;
      acc[2 * i] += (l * gain) >> 16;
      acc[2 * i + 1] += (r * gain) >> 16;
      ++i;
      // Whole frames carry over from the fraction without interpolation. With a step of 32768 the
      // cursor reads frames 0, 0, 1, 1, so each source frame is heard twice.
      fraction += step;
      frame += fraction >> 16;
      fraction &= 0xFFFF;
    }
  }
  // Settles a cursor that landed exactly on the end now rather than in the next mix, so that
  // IsPlaying and GetCurrentPosition are right in between.
  atEnd();
}

// Moves a cursor without hearing it.
void AdvanceVoice(uint32_t frames, uint32_t& frame, uint32_t& fraction, uint32_t step, bool looping,
                  bool& playing, size_t count) {
  // Must land where MixVoice would after the same count, or muted and silent runs would drift from
  // audible ones. From frame 0 with a step of 32768, three mixed frames make 98304: one whole
  // frame and a fraction of 32768.
  uint64_t total = (static_cast<uint64_t>(fraction) + static_cast<uint64_t>(step) * count);
  uint64_t target = static_cast<uint64_t>(frame) + (total >> 16);
  fraction = static_cast<uint32_t>(total & 0xFFFF);
  if (target < frames) {
    frame = static_cast<uint32_t>(target);
  } else if (looping) {
    frame = static_cast<uint32_t>(target % frames);
  } else {
    playing = false;
    frame = 0;
    fraction = 0;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Buffers
// ---------------------------------------------------------------------------

class CAudioMixer::CBuffer : public IAudioBuffer {
 public:
  CBuffer(std::shared_ptr<CAudioMixer> mixer, std::unique_ptr<Voice> voice)
      : mixer_(std::move(mixer)), voice_(std::move(voice)) {}
  // The mixer lets go of the voice before it is freed.
  ~CBuffer() override { mixer_->Remove(voice_.get()); }

  uint32_t Size() const override { return static_cast<uint32_t>(voice_->data.size()); }
  AudioFormat Format() const override { return voice_->format; }

  bool Lock(uint32_t offset, uint32_t bytes, void** region1, uint32_t* bytes1, void** region2,
            uint32_t* bytes2) override {
    std::lock_guard<std::mutex> lock(mixer_->mutex_);
    mixer_->CatchUpLocked();
    Voice& v = *voice_;
    const uint32_t size = static_cast<uint32_t>(v.data.size());
    // Nothing has changed yet when a call is refused here or below. A second Lock before Unlock is
    // refused too, since it would resize the scratch under the first caller's pointers.
    if (v.locked || offset >= size || bytes == 0 || bytes > size || !region1 || !bytes1) return false;
    // A range past the end wraps to the start: in a buffer of 1000 bytes, 300 bytes from offset
    // 900 split into 100 and 200.
    uint32_t first = std::min(bytes, size - offset);
    uint32_t second = bytes - first;
    if (second && (!region2 || !bytes2)) return false;
    v.scratch.resize(bytes);
    std::memcpy(v.scratch.data(), v.data.data() + offset, first);
    if (second) std::memcpy(v.scratch.data() + first, v.data.data(), second);
    v.locked = true;
    v.lockOffset = offset;
    v.lockBytes = bytes;
    *region1 = v.scratch.data();
    *bytes1 = first;
    if (region2) *region2 = second ? v.scratch.data() + first : nullptr;
    if (bytes2) *bytes2 = second;
    return true;
  }

  bool Unlock() override {
    std::lock_guard<std::mutex> lock(mixer_->mutex_);
    // Time up to now still hears the old samples; the new ones go in only after this.
    mixer_->CatchUpLocked();
    Voice& v = *voice_;
    if (!v.locked) return false;
    const uint32_t size = static_cast<uint32_t>(v.data.size());
    uint32_t first = std::min(v.lockBytes, size - v.lockOffset);
    // The whole locked range goes back, whether or not the caller wrote to all of it.
    std::memcpy(v.data.data() + v.lockOffset, v.scratch.data(), first);
    if (v.lockBytes > first) std::memcpy(v.data.data(), v.scratch.data() + first, v.lockBytes - first);
    v.locked = false;
    return true;
  }

  bool Play(bool looping) override {
    std::lock_guard<std::mutex> lock(mixer_->mutex_);
    mixer_->CatchUpLocked();
    // The cursor is left alone, so a stopped buffer resumes where it was, and calling this while
    // playing only changes the looping.
    voice_->playing = true;
    voice_->looping = looping;
    return true;
  }

  bool Stop() override {
    std::lock_guard<std::mutex> lock(mixer_->mutex_);
    mixer_->CatchUpLocked();
    voice_->playing = false;
    return true;
  }

  bool IsPlaying() const override {
    std::lock_guard<std::mutex> lock(mixer_->mutex_);
    // Catching up may itself end a buffer that does not loop, so the flag is read afterwards.
    mixer_->CatchUpLocked();
    return voice_->playing;
  }

  uint32_t GetCurrentPosition() override {
    std::lock_guard<std::mutex> lock(mixer_->mutex_);
    mixer_->CatchUpLocked();
    return voice_->frame * voice_->blockAlign;
  }

  bool SetCurrentPosition(uint32_t offset) override {
    std::lock_guard<std::mutex> lock(mixer_->mutex_);
    mixer_->CatchUpLocked();
    if (offset >= voice_->data.size()) return false;
    // Rounds down to a whole frame: offset 7 with 4-byte frames selects frame 1, and the position
    // then reads 4.
    voice_->frame = offset / voice_->blockAlign;
    voice_->fraction = 0;
    return true;
  }

  bool SetVolume(int32_t hundredthsOfDb) override {
    if (hundredthsOfDb < kAudioVolumeSilence || hundredthsOfDb > kAudioVolumeFull) return false;
    int32_t gain = GainFromVolume(hundredthsOfDb);
    std::lock_guard<std::mutex> lock(mixer_->mutex_);
    mixer_->CatchUpLocked();
    voice_->volume = hundredthsOfDb;
    voice_->gain = gain;
    return true;
  }

  int32_t GetVolume() const override {
    std::lock_guard<std::mutex> lock(mixer_->mutex_);
    return voice_->volume;
  }

 private:
  // Shared, so that the mixer and its mutex outlive the device for as long as a buffer is left to
  // call Remove.
  std::shared_ptr<CAudioMixer> mixer_;
  std::unique_ptr<Voice> voice_;
};

// ---------------------------------------------------------------------------
// The mixer
// ---------------------------------------------------------------------------

std::shared_ptr<CAudioMixer> CAudioMixer::Create() { return std::shared_ptr<CAudioMixer>(new CAudioMixer()); }

std::shared_ptr<CAudioMixer> CAudioMixer::CreateClocked(IClock& clock, IAudioCapture* capture) {
  auto mixer = Create();
  // Both are borrowed: they must stay valid until Finish, or until the mixer is gone.
  mixer->clock_ = &clock;
  mixer->capture_ = capture;
  return mixer;
}

// There are no voices to free: every buffer holds the mixer alive and removes its voice first, so
// the list is empty by now.
CAudioMixer::~CAudioMixer() = default;

int32_t CAudioMixer::GainFromVolume(int32_t hundredthsOfDb) {
  if (hundredthsOfDb <= kAudioVolumeSilence) return 0;
  if (hundredthsOfDb >= kAudioVolumeFull) return 1 << 16;
  // Amplitude falls tenfold every 20 dB: -2000 gives 0.1 * 65536, rounded to 6554.
  return static_cast<int32_t>(std::lround(65536.0 * std::pow(10.0, hundredthsOfDb / 2000.0)));
}

std::unique_ptr<IAudioBuffer> CAudioMixer::CreateBuffer(const AudioFormat& format, uint32_t bytes) {
  if (format.type != SampleType::U8 && format.type != SampleType::S16) return nullptr;
  if (format.channels < 1 || format.channels > 2) return nullptr;
  if (format.rate < 100 || format.rate > 384000) return nullptr;
  const uint32_t block = format.BytesPerFrame();
  if (bytes == 0 || bytes % block != 0 || bytes > (1u << 28)) return nullptr;
  auto voice = std::make_unique<Voice>();
  voice->format = format;
  voice->blockAlign = block;
  voice->frames = bytes / block;
  // Silence: 0 for signed samples, 0x80 for unsigned ones.
  voice->data.assign(bytes, format.type == SampleType::U8 ? 0x80 : 0x00);
  // Widened first, because rates from 65536 up would overflow 32 bits when shifted. The quotient
  // is cut down: 48000 Hz gives 71331.
  voice->step = static_cast<uint32_t>((static_cast<uint64_t>(format.rate) << 16) / kAudioMixRate);
  if (voice->step == 0) voice->step = 1;
  Voice* mixed = voice.get();
  // The buffer first: a voice is only mixed once something owns it.
  auto buffer = std::make_unique<CBuffer>(shared_from_this(), std::move(voice));
  {
    // The inner scope matters if push_back throws: the mutex is released before the buffer is
    // destroyed, whose destructor locks it again in Remove.
    std::lock_guard<std::mutex> lock(mutex_);
    CatchUpLocked();
    voices_.push_back(mixed);
  }
  return buffer;
}

void CAudioMixer::Remove(Voice* voice) {
  // Waits for a mix in progress, so once this returns nothing reads the voice and it can be freed.
  std::lock_guard<std::mutex> lock(mutex_);
  CatchUpLocked();
  voices_.erase(std::remove(voices_.begin(), voices_.end(), voice), voices_.end());
}

uint64_t CAudioMixer::MixedFrames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Does not catch up, so on a clocked mixer this is the count as of the last mix.
  return mixedFrames_;
}

void CAudioMixer::Mix(int16_t* out, size_t frames) {
  std::lock_guard<std::mutex> lock(mutex_);
  MixLocked(out, frames);
}

void CAudioMixer::MixLocked(int16_t* out, size_t frames) {
  mixedFrames_ += frames;
  if (!out) {
    for (Voice* v : voices_)
      if (v->playing) AdvanceVoice(v->frames, v->frame, v->fraction, v->step, v->looping, v->playing, frames);
    return;
  }
  accumulator_.assign(frames * 2, 0);
  int32_t* acc = accumulator_.data();
  for (Voice* v : voices_) {
    if (!v->playing) continue;
    // Muted voices still move, so raising the volume later finds them at the right place.
    if (v->gain == 0) {
      AdvanceVoice(v->frames, v->frame, v->fraction, v->step, v->looping, v->playing, frames);
      continue;
    }
    const uint8_t* d = v->data.data();
    const bool stereo = v->format.channels == 2;
    if (v->format.type == SampleType::S16) {
      if (stereo)
        MixVoice<2, SampleType::S16>(d, v->frames, v->frame, v->fraction, v->step, v->looping,
                                     v->playing, v->gain, acc, frames);
      else
        MixVoice<1, SampleType::S16>(d, v->frames, v->frame, v->fraction, v->step, v->looping,
                                     v->playing, v->gain, acc, frames);
    } else {
      if (stereo)
        MixVoice<2, SampleType::U8>(d, v->frames, v->frame, v->fraction, v->step, v->looping,
                                    v->playing, v->gain, acc, frames);
      else
        MixVoice<1, SampleType::U8>(d, v->frames, v->frame, v->fraction, v->step, v->looping,
                                    v->playing, v->gain, acc, frames);
    }
  }
  // Clamped once after all voices are in, so that opposite peaks can cancel: 30000 + 10000 - 15000
  // gives 25000, where clamping at each step would give 17767.
  for (size_t i = 0; i < frames * 2; ++i) out[i] = static_cast<int16_t>(Clamp16(acc[i]));
}

void CAudioMixer::CatchUp() {
  std::lock_guard<std::mutex> lock(mutex_);
  CatchUpLocked();
}

void CAudioMixer::CatchUpLocked() {
  if (!clock_) return;
  uint32_t now = clock_->TickCount();
  // The unsigned difference survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
  elapsedMs_ += static_cast<uint32_t>(now - lastTick_);
  lastTick_ = now;
  // Taken from the total time, not from this call's share, so rounding never piles up: ten calls 1
  // ms apart reach 441 frames, not ten times 44.
  const uint64_t target = elapsedMs_ * kAudioMixRate / 1000;
  if (target <= mixedFrames_) return;
  uint64_t due = target - mixedFrames_;
  if (!capture_) {
    MixLocked(nullptr, static_cast<size_t>(due));
    return;
  }
  captureBlock_.resize(kCaptureBlockFrames * 2);
  while (due > 0) {
    // Fixed blocks bound the memory after a long gap: one second is ten blocks of 4096 frames and
    // one of 3140.
    size_t n = static_cast<size_t>(std::min<uint64_t>(due, kCaptureBlockFrames));
    MixLocked(captureBlock_.data(), n);
    // Runs with the mutex held, so a capture must not call back into the mixer or its buffers.
    capture_->Write(captureBlock_.data(), n);
    due -= n;
  }
}

void CAudioMixer::Finish() {
  std::lock_guard<std::mutex> lock(mutex_);
  CatchUpLocked();
  capture_ = nullptr;
  // With no clock CatchUpLocked returns at once, so later buffer calls still work but cursors move
  // only through Mix.
  clock_ = nullptr;
}

// ---------------------------------------------------------------------------
// Devices over a mixer
// ---------------------------------------------------------------------------

namespace {

class CMixerDevice : public IAudioDevice {
 public:
  explicit CMixerDevice(std::shared_ptr<CAudioMixer> mixer) : mixer_(std::move(mixer)) {}
  [[nodiscard]] bool SetCooperativeLevel(IWindow*, bool) override { return true; }
  [[nodiscard]] std::unique_ptr<IAudioBuffer> CreateBuffer(const AudioFormat& format, uint32_t bytes) override {
    return mixer_->CreateBuffer(format, bytes);
  }

 private:
  std::shared_ptr<CAudioMixer> mixer_;
};

class CSilentAudio : public IAudioDeviceFactory {
 public:
  explicit CSilentAudio(IClock& clock) : clock_(clock) {}
  [[nodiscard]] std::unique_ptr<IAudioDevice> CreateAudioDevice() override {
    // Every device gets a mixer of its own. With no capture, catching up only moves cursors, so
    // buffers end on time without any mixing.
    return CreateMixerDevice(CAudioMixer::CreateClocked(clock_, nullptr));
  }

 private:
  // Borrowed, and passed on to the mixers, so it must outlive the devices and buffers as well as
  // this factory.
  IClock& clock_;
};

}  // namespace

std::unique_ptr<IAudioDevice> CreateMixerDevice(std::shared_ptr<CAudioMixer> mixer) {
  return std::make_unique<CMixerDevice>(std::move(mixer));
}

std::unique_ptr<IAudioDeviceFactory> CreateSilentAudio(IClock& clock) {
  return std::make_unique<CSilentAudio>(clock);
}

}  // namespace platform
