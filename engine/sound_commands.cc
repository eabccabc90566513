#include "engine/sound_commands.h"

#include <cstdio>

#include "engine/work_memory.h"
#include "media/file_source.h"

namespace {

constexpr SoundVariables kVariables[kSoundChannelCount] = {
    {"voice", "vvol", "vloop", "mvv"},
    {"bgm", "bvol", "bloop", "mvb"},
    {"se", "svol", "sloop", "mvs"},
    {"env", "evol", "eloop", "mvs"},
};

constexpr uint8_t kLoopForever = 255;
constexpr int32_t kMasterVolumeFloor = 2;  // below it a master volume is 0

}  // namespace

CSoundCommands::CSoundCommands(CWorkMemory& work, ISystemValues* system, IFileSource* files, PlayerFactory factory)
    : work_(work), system_(system), files_(files), factory_(std::move(factory)) {}

CSoundCommands::~CSoundCommands() = default;

const SoundVariables* CSoundCommands::Variables(int channel) {
  if (channel < 0 || channel >= kSoundChannelCount) return nullptr;
  return &kVariables[channel];
}

bool CSoundCommands::FindSoundFile(int channel, int32_t number, char* out, size_t outSize) const {
  if (!Variables(channel) || !out || outSize == 0) return false;
  auto exists = [this, out] { return files_ && files_->FileExists(out); };
  switch (channel) {
    case kChannelVoice:
      std::snprintf(out, outSize, "voice\\%05d.ogg", static_cast<int>(number));
      return exists();
    case kChannelBgm:
      std::snprintf(out, outSize, "bgm\\m%02d.wav", static_cast<int>(number));
      if (exists()) return true;
      std::snprintf(out, outSize, "bgm\\m%02d.ogg", static_cast<int>(number));
      return exists();
    default:  // SE and ENV share their files
      std::snprintf(out, outSize, "se\\se_%03d.wav", static_cast<int>(number));
      return exists();
  }
}

void CSoundCommands::PlaySound(int channel, int32_t number, int32_t loop, int32_t volume) {
  const SoundVariables* vars = Variables(channel);
  if (!vars || !player_) return;
  StopSound(channel);
  char name[32];
  if (!FindSoundFile(channel, number, name, sizeof name)) return;
  player_->Play(channel, name, static_cast<uint8_t>(loop), volume);
  work_.SetNumber(vars->number, number);
  work_.SetNumber(vars->volume, volume);
  work_.SetNumber(vars->loop, loop);
}

void CSoundCommands::StopSound(int channel) {
  const SoundVariables* vars = Variables(channel);
  if (!vars) return;
  if (player_) player_->StopChannel(channel);
  work_.SetNumber(vars->number, -1);
  work_.SetNumber(vars->volume, 0);
  work_.SetNumber(vars->loop, 0);
}

void CSoundCommands::FadeSound(int channel, int32_t number, int32_t step, int32_t min, int32_t max) {
  const SoundVariables* vars = Variables(channel);
  if (!vars) return;
  if (min == -1 && max == -1) {
    min = 0;
    max = 100;
  }
  if (player_) player_->SetFadeRange(channel, static_cast<uint8_t>(min), static_cast<uint8_t>(max));
  if (step > 0) {
    // Fade in: the sound starts silent and loops for ever.
    if (number != -1) PlaySound(channel, number, kLoopForever, 0);
    work_.SetNumber(vars->volume, max);
  } else {
    // The variables already say where the fade ends.
    if (min <= 0) {
      work_.SetNumber(vars->number, -1);
      work_.SetNumber(vars->loop, 0);
    }
    work_.SetNumber(vars->volume, min);
  }
  if (player_) player_->SetFadeStep(channel, static_cast<int8_t>(step));
}

void CSoundCommands::SetSoundVolume(int channel, int32_t volume) {
  const SoundVariables* vars = Variables(channel);
  if (!vars) return;
  if (player_) player_->SetVolume(channel, volume);
  work_.SetNumber(vars->volume, volume);
}

void CSoundCommands::SetMasterVolume(int channel, int32_t volume) {
  const SoundVariables* vars = Variables(channel);
  if (!vars) return;
  if (volume < kMasterVolumeFloor) volume = 0;
  if (player_) {
    if (channel == kChannelSe || channel == kChannelEnv) {
      player_->SetGain(kChannelSe, volume);
      player_->SetGain(kChannelEnv, volume);
    } else {
      player_->SetGain(channel, volume);
    }
  }
  if (system_) system_->SetNumber(vars->master, volume);
}

void CSoundCommands::RestoreSound(int channel) {
  const SoundVariables* vars = Variables(channel);
  if (!vars) return;
  PlaySound(channel, work_.Get(vars->number), work_.Get(vars->loop), work_.Get(vars->volume));
}

void CSoundCommands::SoundOn() {
  if (player_ || !factory_) return;
  player_ = factory_();
  if (!player_ || !system_) return;
  for (int channel = 0; channel < kSoundChannelCount; ++channel)
    player_->SetGain(channel, system_->Get(kVariables[channel].master));
}

void CSoundCommands::SoundOff() { player_.reset(); }
