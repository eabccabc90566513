/*
 * Runs four sound channels over one audio device, each slot pairing a channel with an optional Ogg
 * stream and an optional memory source. Play picks the Ogg or the wave path from the file name,
 * silences and stops the channel, then starts the new source. Later requests look their slot up
 * through ChannelSlot, which gives null while the manager is unavailable, so they do nothing then.
 * The active flag and fadeStep of a slot tie Play, StopChannel and UpdateFades together: a fade
 * moves only while both are non-zero.
 */
#include "media/sound_manager.h"

#include <cstring>

#include "media/file_source.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint16_t kBits = 16;
constexpr const char* kCaption = "DirectSound";

// Ogg Vorbis when the three characters after the first "." are "ogg".
bool IsOggName(const char* name) {
  // The comparison is case-sensitive, so "a.OGG" takes the wave path.
  const char* dot = std::strchr(name, '.');
  return dot && std::strncmp(dot + 1, "ogg", 3) == 0;
}

}  // namespace

CSoundManager::CSoundManager(platform::IAudioDeviceFactory* audio, platform::IWindow* window,
                             const SoundServices& services)
    : services_(services) {
  if (audio) device = audio->CreateAudioDevice();
  if (!device) {
    if (services_.messageBox)
      services_.messageBox->Show("\x8f\x89\x8a\xfa\x89\xbb\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42",
                                 kCaption, platform::MB_OK);  // 初期化に失敗しました。
    return;
  }
  if (!device->SetCooperativeLevel(window, true)) {
    if (services_.messageBox)
      services_.messageBox->Show(
          "\x8b\xa6\x92\xb2\x83\x8c\x83\x78\x83\x8b\x90\xdd\x92\xe8\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42",
          kCaption, platform::MB_OK);  // 協調レベル設定に失敗しました。
    // available is still false here, so ChannelSlot refuses every index from now on.
    device.reset();
    return;
  }
  available = true;
  // Voice streams Ogg from memory and BGM by file name; SE and ENV get no stream, so Play refuses
  // Ogg names on them.
  CreateChannel(kChannelVoice, kRate, 1, kBits, true, true);
  CreateChannel(kChannelBgm, kRate, 2, kBits, true, false);
  CreateChannel(kChannelSe, kRate, 1, kBits, false, false);
  CreateChannel(kChannelEnv, kRate, 1, kBits, false, false);
}

CSoundManager::~CSoundManager() {
  for (int i = 0; i < kSoundChannelCount; ++i) DestroyChannel(i);
  device.reset();
}

CSoundManager::Slot* CSoundManager::ChannelSlot(int index) {
  if (!available || index < 0 || index >= kSoundChannelCount || !slots[index].channel) return nullptr;
  return &slots[index];
}

const CSoundManager::Slot* CSoundManager::GetSlot(int index) const {
  return const_cast<CSoundManager*>(this)->ChannelSlot(index);
}

CSoundChannel* CSoundManager::GetChannel(int index) const {
  const Slot* slot = GetSlot(index);
  return slot ? slot->channel.get() : nullptr;
}

void CSoundManager::CreateChannel(int index, uint32_t rate, uint16_t channels, uint16_t bits, bool withOgg,
                                  bool withMemory) {
  if (index < 0 || index >= kSoundChannelCount) return;
  DestroyChannel(index);
  Slot& slot = slots[index];
  slot.channel = std::make_unique<CSoundChannel>(device.get(), services_, static_cast<uint8_t>(index));
  // A channel without a buffer stays silent, as the script asked of no device.
  static_cast<void>(slot.channel->CreateBuffer(rate, channels, bits));
  // The stream is built from the channel's format, so the channel has to exist first.
  if (withOgg) slot.oggStream = std::make_unique<COggStream>(slot.channel->Format());
  if (withMemory) slot.memorySource = std::make_unique<CMemorySource>();
  // The slot outlives its channels; without this a new channel would inherit the fade of the one
  // before.
  slot.active = 0;
  slot.fadeStep = 0;
  slot.fadeMin = 0;
  slot.fadeMax = 100;
}

// Tears down in reverse of the reading order: the channel goes first, then the stream it read,
// then the memory that the stream read.
void CSoundManager::DestroyChannel(int index) {
  if (index < 0 || index >= kSoundChannelCount) return;
  Slot& slot = slots[index];
  if (!slot.channel) return;
  StopChannel(index);
  slot.channel.reset();  // its streaming thread has ended
  if (slot.oggStream) slot.oggStream->Close();
  slot.oggStream.reset();
  if (slot.memorySource) slot.memorySource->Reset();
  slot.memorySource.reset();
}

bool CSoundManager::Play(int index, const char* name, uint8_t loop, int32_t volume) {
  Slot* slot = ChannelSlot(index);
  if (!slot || !name || !services_.files || !services_.files->FileExists(name)) return false;
  CSoundChannel& channel = *slot->channel;
  const bool ogg = IsOggName(name);
  // Refusals up to this point leave whatever the channel is playing untouched.
  if (ogg && !slot->oggStream) return false;
  channel.SetVolume(0);
  channel.Stop();
  bool started = false;
  if (ogg) {
    // The stream must let go of the old memory source before Reset drops the data behind it.
    slot->oggStream->Close();
    bool opened = false;
    if (slot->memorySource) {
      // Voices may come from an archive: the whole file goes to memory.
      slot->memorySource->Reset();
      uint32_t size = 0;
      std::unique_ptr<uint8_t[]> data = services_.files->LoadFile(name, &size);
      if (data) {
        // The memory source takes over the file data and the stream gets only a plain pointer to
        // it, so the source must stay in the slot while the stream is open.
        slot->memorySource->Attach(std::move(data), size);
        opened = slot->oggStream->OpenMemory(slot->memorySource.get());
      }
    } else {
      opened = slot->oggStream->OpenFile(name);
    }
    if (opened) {
      started = channel.PlayOgg(slot->oggStream.get(), loop);
    }
  } else {
    started = channel.PlayWave(name, loop);
  }
  // A file that could not be loaded or opened leaves the channel stopped.
  if (!started) {
    slot->active = 0;
    slot->fadeStep = 0;
    return false;
  }
  // The volume has been 0 since before the old sound stopped; it is raised only once the new one
  // has started.
  channel.SetVolume(volume);
  slot->active = 1;
  slot->fadeStep = 0;
  return true;
}

void CSoundManager::Pause(int index, int flag) {
  if (Slot* slot = ChannelSlot(index)) slot->channel->Pause(flag);
}

void CSoundManager::StopChannel(int index) {
  Slot* slot = ChannelSlot(index);
  if (!slot || !slot->active) return;
  slot->channel->Stop();
  slot->active = 0;
  slot->fadeStep = 0;
  if (slot->oggStream) slot->oggStream->Close();
}

void CSoundManager::SetFadeRange(int index, uint8_t min, uint8_t max) {
  if (Slot* slot = ChannelSlot(index)) {
    slot->fadeMin = min;
    slot->fadeMax = max;
  }
}

// Play and StopChannel zero the step, so a fade has to be set after Play. A negative step fades
// down and 0 freezes the volume where it is.
void CSoundManager::SetFadeStep(int index, int8_t step) {
  if (Slot* slot = ChannelSlot(index)) slot->fadeStep = step;
}

void CSoundManager::SetVolume(int index, int32_t volume) {
  if (Slot* slot = ChannelSlot(index)) slot->channel->SetVolume(volume);
}

void CSoundManager::SetGain(int index, int32_t gain) {
  if (Slot* slot = ChannelSlot(index)) slot->channel->SetGain(gain);
}

void CSoundManager::UpdateFades() {
  if (!available) return;
  for (int i = 0; i < kSoundChannelCount; ++i) {
    Slot* slot = ChannelSlot(i);
    if (!slot || !slot->active || slot->fadeStep == 0) continue;
    // The sum is taken in 32 bits, so a step past either end can be seen and clamped. From 50 with
    // step -20 and range 0..100 the ticks give 30, 10, then -10, which becomes 0.
    int32_t v = slot->channel->volume + slot->fadeStep;
    if (v <= slot->fadeMin) {
      v = slot->fadeMin;
      slot->fadeStep = 0;
    } else if (v >= slot->fadeMax) {
      v = slot->fadeMax;
      slot->fadeStep = 0;
    }
    // Fading to 0 ends the sound instead of playing on unheard. An Ogg stream stays open here
    // until the next Ogg Play or DestroyChannel closes it.
    if (v == 0) {
      slot->active = 0;
      slot->channel->Stop();
      slot->fadeStep = 0;
    } else {
      slot->channel->SetVolume(v);
    }
  }
}
