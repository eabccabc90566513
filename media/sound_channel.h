// One sound channel: a looping two-second buffer in eight quarter-second
// segments, refilled by a streaming thread of its own from a WAV file or an
// Ogg Vorbis stream while it plays.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <semaphore>
#include <thread>

#include "media/disk_file.h"
#include "media/wave_reader.h"
#include "platform/platform.h"

class COggStream;
class IFileSource;

// What the sound system takes from the rest of the program. The clock paces
// the streaming threads; the queue (may be null) receives WM_SOUNDNOTIFY;
// the box (may be null) shows the device failures; the file source finds
// and loads sound files.
struct SoundServices {
  platform::IClock* clock = nullptr;
  platform::IMessageQueue* queue = nullptr;
  platform::IMessageBox* messageBox = nullptr;
  IFileSource* files = nullptr;
};

// lParam of WM_SOUNDNOTIFY; wParam is the channel's index.
constexpr intptr_t kSoundStarted = 0;
constexpr intptr_t kSoundStopped = 1;  // a stop was asked for
constexpr intptr_t kSoundEnded = 2;    // the source had ended

constexpr int kSoundSegments = 8;
constexpr uint8_t kSourceWave = 0;
constexpr uint8_t kSourceOgg = 2;
constexpr uint8_t kSourceNone = 0xFF;

class CSoundChannel {
 public:
  static constexpr uint32_t kServiceIntervalMs = 20;
  static constexpr uint32_t kStopPollMs = 10;
  static constexpr uint32_t kStopSettleMs = 20;
  // How far a play cursor may run ahead of its rate: an audio callback's
  // block of 1024 frames at 44100 Hz, and a little more.
  static constexpr uint32_t kCursorLeadMs = 25;

  CSoundChannel(platform::IAudioDevice* device, const SoundServices& services, uint8_t index);
  ~CSoundChannel();
  CSoundChannel(const CSoundChannel&) = delete;
  CSoundChannel& operator=(const CSoundChannel&) = delete;

  // The buffer of two seconds; an old one goes first. On failure the box
  // "バッファの作成に失敗" / "Error", and the channel ignores every request.
  [[nodiscard]] bool CreateBuffer(uint32_t rate, uint16_t channels, uint16_t bits);

  // Main thread. Start streaming a WAV file / an opened Ogg stream with its
  // loop count (0 and 1 once, 2..254 that often, 255 for ever).
  [[nodiscard]] bool PlayWave(const char* name, uint8_t loop);
  [[nodiscard]] bool PlayOgg(COggStream* stream, uint8_t loop);
  // Nonzero: the sound holds where it is; 0: it goes on from there. Only a
  // playing channel is resumed.
  void Pause(int flag);
  // Ends the streaming thread and silences the buffer.
  bool Stop();
  // Volume 0..100 (above 100 counts as 100) and master gain, in percent.
  bool SetVolume(int32_t v);
  bool SetGain(int32_t g);

  // Streaming thread (and the start of a play).
  uint8_t FillSegment(int segment);
  uint8_t Service();
  // After a Service: how many service intervals from now the next one may
  // first have something to do. Until then the play cursor stays in the
  // segment it plays, however the device moves it.
  uint32_t IdleIntervals() const;

  // The attenuation for a volume and a gain, both in percent.
  static int32_t VolumeToAttenuation(int32_t volume, int32_t gain);

  bool HasBuffer() const { return buffer != nullptr; }
  uint32_t SegmentBytes() const { return bufferBytes / kSoundSegments; }
  platform::AudioFormat Format() const { return format_; }

  platform::IAudioDevice* device;
  std::unique_ptr<platform::IAudioBuffer> buffer;
  COggStream* oggStream = nullptr;
  CDiskFile waveFile;
  uint32_t bufferBytes = 0;
  uint8_t segmentStatus[kSoundSegments] = {};
  uint8_t currentSegment = 0;
  std::atomic<uint8_t> playing{0};
  uint8_t sourceKind = kSourceNone;
  std::atomic<uint8_t> loopCount{0};
  uint8_t index;
  std::atomic<int32_t> volume{0};
  std::atomic<int32_t> gain{100};

 private:
  bool StartStreaming();
  void StreamThread(std::stop_token stop);
  void Post(intptr_t what);

  SoundServices services_;
  platform::AudioFormat format_;
  CWaveReader wave_;
  std::binary_semaphore started_{0};
  uint32_t playPosition_ = 0;  // the cursor the last Service saw
  // Last: it ends (and is joined) before anything it reads goes.
  std::jthread thread_;
};
