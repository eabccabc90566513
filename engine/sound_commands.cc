/*
 * Plays, stops and fades sounds by channel and records in work variables what each channel is
 * meant to be playing. A script command goes through the table at the end to a small handler,
 * which calls PlaySound, StopSound, FadeSound or a volume setter, or reaches the player itself to
 * pause or to play a named file. RestoreSound reads the variables back to start the same sound
 * again. The player exists only between SoundOn and SoundOff, while the master volumes live in
 * system variables and are applied whenever SoundOn makes a player.
 */
#include "engine/sound_commands.h"

#include <cstdio>

#include "engine/command.h"
#include "engine/game_system.h"
#include "engine/keywords.h"
#include "engine/script_args.h"
#include "engine/work_memory.h"
#include "media/file_source.h"

namespace {

// The row index is the channel number. SE and ENV name the same master variable, so a master
// volume set for one has to reach both.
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

// Numbers are padded but not cut: 3 gives "bgm\m03.wav", 123 gives "bgm\m123.wav". Even an
// 11-character number fits the 32 bytes (6 + 11 + 4 and the ending zero make 22).
CSoundCommands::FileNames CSoundCommands::SoundFileNames(int channel, int32_t number) {
  FileNames files;
  const int n = static_cast<int>(number);
  switch (channel) {
    case kChannelVoice:
      std::snprintf(files.names[files.count++], FileNames::kNameSize, "voice\\%05d.ogg", n);
      break;
    case kChannelBgm:
      std::snprintf(files.names[files.count++], FileNames::kNameSize, "bgm\\m%02d.wav", n);
      std::snprintf(files.names[files.count++], FileNames::kNameSize, "bgm\\m%02d.ogg", n);
      break;
    case kChannelSe:
    case kChannelEnv:  // SE and ENV share their files
      std::snprintf(files.names[files.count++], FileNames::kNameSize, "se\\se_%03d.wav", n);
      break;
    default:
      break;
  }
  return files;
}

// After a false result `out` may still hold the last name tried, so the result must be checked
// first. Without a file source no file counts as existing.
bool CSoundCommands::FindSoundFile(int channel, int32_t number, char* out, size_t outSize) const {
  if (!Variables(channel) || !out || outSize == 0) return false;
  const FileNames files = SoundFileNames(channel, number);
  for (int i = 0; i < files.count; ++i) {
    std::snprintf(out, outSize, "%s", files.names[i]);
    if (files_ && files_->FileExists(out)) return true;
  }
  return false;
}

// The channel is stopped before the file is looked up, so a number without a file leaves it silent
// with its variables at -1, 0 and 0. Without a player the variables are not touched, which keeps a
// saved sound on record.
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

// The sign of the step picks the direction: above 0 the volume rises to max, otherwise it falls to
// min. The variables take the end values at once, so a game saved during a fade comes back at the
// final volume. Number -1 fades what is already on the channel.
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
    // Has to follow PlaySound, which has just stored 0 as the volume.
    work_.SetNumber(vars->volume, max);
  } else {
    // The variables already say where the fade ends.
    if (min <= 0) {
      // A fade to silence counts as stopped, so RestoreSound will find number -1. With min 30 the
      // number stays and the stored volume is 30.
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
  // 1 and negative values become 0; 2 is the lowest volume kept above silence.
  if (volume < kMasterVolumeFloor) volume = 0;
  if (player_) {
    if (channel == kChannelSe || channel == kChannelEnv) {
      player_->SetGain(kChannelSe, volume);
      player_->SetGain(kChannelEnv, volume);
    } else {
      player_->SetGain(channel, volume);
    }
  }
  // Stored without a player too, so that the next SoundOn picks it up.
  if (system_) system_->SetNumber(vars->master, volume);
}

// The variables are read as arguments before PlaySound runs, because the StopSound inside it
// resets them.
void CSoundCommands::RestoreSound(int channel) {
  const SoundVariables* vars = Variables(channel);
  if (!vars) return;
  PlaySound(channel, work_.Get(vars->number), work_.Get(vars->loop), work_.Get(vars->volume));
}

// Does nothing when a player exists; if the factory returns null, a later call tries again. Sounds
// do not start by themselves: RestoreSound has to follow for each channel, and only after this,
// since PlaySound needs the player.
void CSoundCommands::SoundOn() {
  if (player_ || !factory_) return;
  player_ = factory_();
  if (!player_ || !system_) return;
  for (int channel = 0; channel < kSoundChannelCount; ++channel)
    player_->SetGain(channel, system_->Get(kVariables[channel].master));
}

// Leaves the work variables alone, so RestoreSound can bring the sounds back after the next
// SoundOn.
void CSoundCommands::SoundOff() { player_.reset(); }

// ---- the sound commands of the scripts ----

namespace {

// "x or d": the pair's value, or d when it is not given.
int32_t PairOr(int32_t value, int32_t fallback) { return value == -1 ? fallback : value; }

// A SOUND... command names its channel as the target, as written: the
// default object is no channel.
int Channel(const ScriptArgs& a) { return a.target1; }

using SoundAction = void (*)(CSoundCommands& sound, const ScriptArgs& a);

// Without a sound system the sound commands do nothing.
template <SoundAction Action>
int OnSound(CommandContext& ctx) {
  if (CSoundCommands* sound = ctx.game.services.sound) Action(*sound, ctx.args);
  return kResultNext;
}

void SoundPlay(CSoundCommands& s, const ScriptArgs& a) { s.PlaySound(Channel(a), a.value, 255, 100); }
void SoundPause(CSoundCommands& s, const ScriptArgs& a) {
  if (ISoundPlayer* player = s.Player()) player->Pause(Channel(a), a.value != 0 ? 1 : 0);
}
void SoundStop(CSoundCommands& s, const ScriptArgs& a) { s.StopSound(Channel(a)); }
void SoundFadeIn(CSoundCommands& s, const ScriptArgs& a) { s.FadeSound(Channel(a), a.value, 1, a.pair1, a.pair2); }
void SoundFadeOut(CSoundCommands& s, const ScriptArgs& a) {
  s.FadeSound(Channel(a), -1, a.value, a.pair1, a.pair2);
}
void SoundVolume(CSoundCommands& s, const ScriptArgs& a) { s.SetSoundVolume(Channel(a), a.value); }
void MasterVolume(CSoundCommands& s, const ScriptArgs& a) { s.SetMasterVolume(Channel(a), a.value); }
// Goes past PlaySound: the name is used as written and the work variables stay as they were, so
// RestoreSound does not know of this sound.
void FilePlay(CSoundCommands& s, const ScriptArgs& a) {
  if (ISoundPlayer* player = s.Player()) player->Play(Channel(a), a.string1, 1, 100);
}

// The BGM and SE commands fade between the pair's values, 0 to 100 when
// it is not given.
void FadeChannel(CSoundCommands& s, int channel, const ScriptArgs& a) {
  // Each half is filled in on its own: (20, -1) fades between 20 and 100.
  s.FadeSound(channel, -1, a.value, PairOr(a.pair1, 0), PairOr(a.pair2, 100));
}

void BgmPlay(CSoundCommands& s, const ScriptArgs& a) { s.PlaySound(kChannelBgm, a.value, 255, 100); }
// Stops by way of PlaySound, which silences the channel first and then starts nothing, unless a
// file such as "bgm\m-1.wav" exists.
void BgmStop(CSoundCommands& s, const ScriptArgs&) { s.PlaySound(kChannelBgm, -1, 0, 0); }
void BgmFade(CSoundCommands& s, const ScriptArgs& a) { FadeChannel(s, kChannelBgm, a); }
void BgmVolume(CSoundCommands& s, const ScriptArgs& a) { s.SetSoundVolume(kChannelBgm, a.value); }
void SePlay(CSoundCommands& s, const ScriptArgs& a) { s.PlaySound(kChannelSe, a.value, 1, 100); }
void SeFade(CSoundCommands& s, const ScriptArgs& a) { FadeChannel(s, kChannelSe, a); }
void SeLoop(CSoundCommands& s, const ScriptArgs& a) { s.PlaySound(kChannelSe, a.value, 255, 100); }
void SeStop(CSoundCommands& s, const ScriptArgs&) { s.PlaySound(kChannelSe, -1, 0, 0); }
void SeVolume(CSoundCommands& s, const ScriptArgs& a) { s.SetSoundVolume(kChannelSe, a.value); }
void VoiceVolume(CSoundCommands& s, const ScriptArgs& a) { s.SetSoundVolume(kChannelVoice, a.value); }

// SEFADEIN and SEFADE share one handler because the value's sign sets the direction: 5 rises to
// max, -5 falls to min.
constexpr CommandEntry kSoundCommands[] = {
    {op::SOUNDPLAY, OnSound<SoundPlay>},       {op::SOUNDPAUSE, OnSound<SoundPause>},
    {op::SOUNDSTOP, OnSound<SoundStop>},       {op::SOUNDFADEIN, OnSound<SoundFadeIn>},
    {op::SOUNDFADEOUT, OnSound<SoundFadeOut>}, {op::SOUNDVOLUME, OnSound<SoundVolume>},
    {op::MASTERVOLUME, OnSound<MasterVolume>}, {op::FILEPLAY, OnSound<FilePlay>},
    {op::BGMPLAY, OnSound<BgmPlay>},           {op::BGMSTOP, OnSound<BgmStop>},
    {op::BGMFADE, OnSound<BgmFade>},           {op::BGMVOLUME, OnSound<BgmVolume>},
    {op::SEPLAY, OnSound<SePlay>},             {op::SEFADEIN, OnSound<SeFade>},
    {op::SELOOP, OnSound<SeLoop>},             {op::SESTOP, OnSound<SeStop>},
    {op::SEFADE, OnSound<SeFade>},             {op::SEVOLUME, OnSound<SeVolume>},
    {op::VOICEVOLUME, OnSound<VoiceVolume>},
};

}  // namespace

std::span<const CommandEntry> SoundCommands() { return kSoundCommands; }
