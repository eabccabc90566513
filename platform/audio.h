// Audio output and sample-format conversion.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/window.h"

namespace platform {

// ---------------------------------------------------------------------------
// Audio output
// ---------------------------------------------------------------------------

// Buffer volumes are attenuations in hundredths of a decibel.
constexpr int32_t kAudioVolumeSilence = -10000;
constexpr int32_t kAudioVolumeFull = 0;

// Every device mixes to this.
constexpr uint32_t kAudioMixRate = 44100;
constexpr uint16_t kAudioMixChannels = 2;

enum class SampleType : uint8_t {
  U8,   // unsigned 8-bit
  S16,  // signed 16-bit little-endian
  S24,  // signed 24-bit little-endian, packed in 3 bytes
  S32,  // signed 32-bit little-endian
  F32,  // IEEE float, little-endian, full scale +-1.0
};

constexpr uint32_t SampleBytes(SampleType type) {
  switch (type) {
    case SampleType::U8: return 1;
    case SampleType::S16: return 2;
    case SampleType::S24: return 3;
    case SampleType::S32:
    case SampleType::F32: return 4;
  }
  return 0;
}

// Interleaved PCM.
struct AudioFormat {
  uint32_t rate = kAudioMixRate;
  uint16_t channels = 1;
  SampleType type = SampleType::S16;

  uint32_t BytesPerFrame() const { return channels * SampleBytes(type); }
  bool operator==(const AudioFormat&) const = default;
};

// One looping secondary buffer. Every call may come from any thread.
class IAudioBuffer {
 public:
  virtual ~IAudioBuffer() = default;

  virtual uint32_t Size() const = 0;  // bytes
  virtual AudioFormat Format() const = 0;

  // Locks `bytes` bytes from `offset` for writing: one region, or two when
  // the range runs past the end of the buffer and wraps to its start (then
  // the second is the part at offset 0). The regions hold the buffer's
  // current contents; what is written to them is heard once unlocked. One
  // lock at a time per buffer; false for a range larger than the buffer, an
  // offset outside it, or a buffer that is already locked.
  [[nodiscard]] virtual bool Lock(uint32_t offset, uint32_t bytes, void** region1, uint32_t* bytes1,
                    void** region2, uint32_t* bytes2) = 0;
  // Takes back the regions of the last Lock. False without one.
  virtual bool Unlock() = 0;

  // Starts playing from the play position. A looping buffer wraps to its
  // start for ever; another one stops at its end.
  virtual bool Play(bool looping) = 0;
  // Stops where it is; the play position stays.
  virtual bool Stop() = 0;
  virtual bool IsPlaying() const = 0;

  // The play cursor in bytes, always on a frame boundary.
  virtual uint32_t GetCurrentPosition() = 0;
  // False for an offset outside the buffer; rounded down to a frame.
  virtual bool SetCurrentPosition(uint32_t offset) = 0;

  // kAudioVolumeSilence .. kAudioVolumeFull; false outside that range.
  virtual bool SetVolume(int32_t hundredthsOfDb) = 0;
  virtual int32_t GetVolume() const = 0;
};

// The opened default device.
class IAudioDevice {
 public:
  virtual ~IAudioDevice() = default;
  // Exclusive or normal use of the device with the window (null: none).
  // Modern systems share the device, so this only checks what is asked.
  [[nodiscard]] virtual bool SetCooperativeLevel(IWindow* window, bool exclusive) = 0;
  // Buffers of 8- or 16-bit PCM with 1 or 2 channels at any rate (mixed
  // at kAudioMixRate). Null for other formats, a size of 0 or not a whole
  // number of frames, or when the device cannot make one. A buffer keeps
  // working (silently) if it outlives its device.
  [[nodiscard]] virtual std::unique_ptr<IAudioBuffer> CreateBuffer(const AudioFormat& format, uint32_t bytes) = 0;
};

// Opens the default device (DirectSoundCreate): null when there is none.
class IAudioDeviceFactory {
 public:
  virtual ~IAudioDeviceFactory() = default;
  [[nodiscard]] virtual std::unique_ptr<IAudioDevice> CreateAudioDevice() = 0;
};

// The sound card through SDL: one 44100 Hz stereo 16-bit device whose
// callback mixes every playing buffer; it keeps playing while the window
// is in the background. Gives no device when SDL has no audio driver, when
// the driver is SDL's "dummy" one, or when the card cannot be opened.
// `deviceName` picks one of SDL's playback devices by name (the player's
// audio device setting); empty, or a name SDL does not list: the default
// device.
[[nodiscard]] std::unique_ptr<IAudioDeviceFactory> CreateSdlAudio(const std::string& deviceName = {});

// Devices whose buffers advance with a clock and are heard nowhere: the
// engine behaves as with a sound card (voices end on time) without opening
// one. For --mute, and headless runs without a capture.
[[nodiscard]] std::unique_ptr<IAudioDeviceFactory> CreateSilentAudio(IClock& clock);

struct HeadlessAudioOptions {
  // The mix of the whole run, from clock time 0 until the factory goes, as
  // a 44100 Hz stereo 16-bit WAV (UTF-8 path); empty: no file.
  std::string captureWavPath;
};

// Headless: buffers advance with the (virtual) clock; the same run gives
// the same mix byte for byte. Null with a reason when the capture file
// cannot be created.
[[nodiscard]] std::unique_ptr<IAudioDeviceFactory> CreateHeadlessAudio(IClock& clock,
                                                         const HeadlessAudioOptions& options,
                                                         std::string* error);

// ---------------------------------------------------------------------------
// Sample-format conversion
// ---------------------------------------------------------------------------

// Converts an interleaved PCM stream to another rate, channel count and
// sample type (up- and down-mixing with the usual speaker layouts).
// Output waits inside until it is pulled.
class IAudioConverter {
 public:
  virtual ~IAudioConverter() = default;
  // Feeds whole input frames. False when the conversion failed.
  virtual bool Push(const void* frames, uint32_t frameCount) = 0;
  // The input has ended: the rest of what the conversion holds back
  // becomes output.
  virtual bool Drain() = 0;
  // Takes up to maxFrames output frames; the number taken.
  virtual uint32_t Pull(void* out, uint32_t maxFrames) = 0;
  virtual uint32_t PendingFrames() const = 0;
  // Forgets all input and output, as newly created.
  virtual void Reset() = 0;
};

// Null when a format is not supported (no channels, more than 8, rate 0 or
// above 384000, output not U8 or S16).
[[nodiscard]] std::unique_ptr<IAudioConverter> CreateAudioConverter(const AudioFormat& from, const AudioFormat& to);

}  // namespace platform
