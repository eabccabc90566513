// Sound output on the four fixed channels VOICE, BGM, SE and ENV: plays
// files by name, pauses, stops, sets volumes and master gains, and runs the
// linear volume fades on the engine's timer tick.
#pragma once

#include <cstdint>
#include <memory>

#include "media/memory_source.h"
#include "media/ogg_stream.h"
#include "media/sound_channel.h"
#include "platform/platform.h"

constexpr int kSoundChannelCount = 4;
constexpr int kChannelVoice = 0;
constexpr int kChannelBgm = 1;
constexpr int kChannelSe = 2;
constexpr int kChannelEnv = 3;

// What the sound commands, the backlog and loading a saved game ask of the
// sound output. Main thread only; a channel outside 0..3 does nothing.
class ISoundPlayer {
 public:
  virtual ~ISoundPlayer() = default;
  virtual bool Play(int index, const char* name, uint8_t loop, int32_t volume) = 0;
  virtual void Pause(int index, int flag) = 0;
  virtual void StopChannel(int index) = 0;
  virtual void SetFadeRange(int index, uint8_t min, uint8_t max) = 0;
  virtual void SetFadeStep(int index, int8_t step) = 0;
  virtual void SetVolume(int index, int32_t volume) = 0;
  virtual void SetGain(int index, int32_t gain) = 0;
  // Every engine timer tick.
  virtual void UpdateFades() = 0;
};

class CSoundManager : public ISoundPlayer {
 public:
  struct Slot {
    // In the order they depend on each other: each outlives what reads it
    // (the stream reads the memory source, the channel's thread the stream).
    std::unique_ptr<CMemorySource> memorySource;
    std::unique_ptr<COggStream> oggStream;
    std::unique_ptr<CSoundChannel> channel;
    uint8_t active = 0;
    int8_t fadeStep = 0;
    uint8_t fadeMin = 0;
    uint8_t fadeMax = 100;
  };

  // Opens the default device of `audio` (null: there is none) for the main
  // window and creates the four channels. Without a device, or when the
  // device refuses the window, a message box says so and the manager stays
  // unavailable: every request then does nothing.
  CSoundManager(platform::IAudioDeviceFactory* audio, platform::IWindow* window, const SoundServices& services);
  ~CSoundManager() override;
  CSoundManager(const CSoundManager&) = delete;
  CSoundManager& operator=(const CSoundManager&) = delete;

  void CreateChannel(int index, uint32_t rate, uint16_t channels, uint16_t bits, bool withOgg, bool withMemory);
  void DestroyChannel(int index);

  bool Play(int index, const char* name, uint8_t loop, int32_t volume) override;
  void Pause(int index, int flag) override;
  void StopChannel(int index) override;
  void SetFadeRange(int index, uint8_t min, uint8_t max) override;
  void SetFadeStep(int index, int8_t step) override;
  void SetVolume(int index, int32_t volume) override;
  void SetGain(int index, int32_t gain) override;
  void UpdateFades() override;

  bool IsAvailable() const { return available; }
  // Null for an index outside 0..3 or a channel not created.
  const Slot* GetSlot(int index) const;
  CSoundChannel* GetChannel(int index) const;

 private:
  Slot* ChannelSlot(int index);

  std::unique_ptr<platform::IAudioDevice> device;
  bool available = false;
  Slot slots[kSoundChannelCount];
  SoundServices services_;
};
