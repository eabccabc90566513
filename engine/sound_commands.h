// The sound layer between the scripts' sound commands and the sound output:
// channel and sound number to file name, the work variables that let a
// saved game bring its sound back, fades, master volumes, and switching
// the sound system on and off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "media/sound_manager.h"

class CWorkMemory;
class IFileSource;

// The system variables the sound layer keeps (the master volumes "mvv",
// "mvb" and "mvs").
class ISystemValues {
 public:
  virtual ~ISystemValues() = default;
  virtual int32_t Get(const char* name) = 0;
  virtual void SetNumber(const char* name, int32_t value) = 0;
};

// The work variables of one channel.
struct SoundVariables {
  const char* number;
  const char* volume;
  const char* loop;
  const char* master;  // system variable
};

class CSoundCommands {
 public:
  // Makes the sound manager when the sound system is switched on.
  using PlayerFactory = std::function<std::unique_ptr<ISoundPlayer>()>;

  // `system` may be null: master volumes are then neither read (gains stay
  // at 100) nor stored. `files` decides which sound files exist.
  CSoundCommands(CWorkMemory& work, ISystemValues* system, IFileSource* files, PlayerFactory factory);
  ~CSoundCommands();
  CSoundCommands(const CSoundCommands&) = delete;
  CSoundCommands& operator=(const CSoundCommands&) = delete;

  // Each does nothing for a channel outside 0..3.
  void PlaySound(int channel, int32_t number, int32_t loop, int32_t volume);
  void StopSound(int channel);
  void FadeSound(int channel, int32_t number, int32_t step, int32_t min, int32_t max);
  void SetSoundVolume(int channel, int32_t volume);
  void SetMasterVolume(int channel, int32_t volume);
  void RestoreSound(int channel);
  void SoundOn();
  void SoundOff();

  // Null before SoundOn and after SoundOff.
  ISoundPlayer* Player() const { return player_.get(); }

  // The sound file of a number on a channel ("bgm\m03.wav", or the .ogg
  // when only that exists): false when the channel has none or no such
  // file exists.
  [[nodiscard]] bool FindSoundFile(int channel, int32_t number, char* out, size_t outSize) const;

  // Null for a channel outside 0..3.
  static const SoundVariables* Variables(int channel);

  // The names the sound of a number may have on a channel, in the order
  // FindSoundFile tries them (BGM: the .wav, then the .ogg); none for a
  // channel outside 0..3.
  struct FileNames {
    static constexpr size_t kNameSize = 32;
    char names[2][kNameSize] = {};
    int count = 0;
  };
  static FileNames SoundFileNames(int channel, int32_t number);

 private:
  CWorkMemory& work_;
  ISystemValues* system_;
  IFileSource* files_;
  PlayerFactory factory_;
  std::unique_ptr<ISoundPlayer> player_;
};
