// The sound card through SDL: one stereo 16-bit device at 44100 Hz whose
// callback mixes every playing buffer.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/audio_mixer.h"

namespace platform {

namespace {

constexpr Uint16 kCallbackFrames = 1024;  // about 23 ms per callback

// ALSA's library writes every failed probe to stderr (eight lines on a
// machine without a sound card) before SDL moves on to its next driver.
// Its handler is a process-wide setting of the library SDL loads, so it is
// set on the same library, found by name; without ALSA nothing is done.
extern "C" void QuietAlsaError(const char*, int, const char*, int, const char*, ...) {}

void QuietAlsa() {
  static const bool done = [] {
    void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa) return true;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(::dlsym(alsa, "snd_lib_error_set_handler"))) set(&QuietAlsaError);
    // The library stays loaded: the handler is kept inside it.
    return true;
  }();
  (void)done;
}

class CSdlAudioDevice : public IAudioDevice {
 public:
  CSdlAudioDevice(std::shared_ptr<CAudioMixer> mixer, SDL_AudioDeviceID id)
      : mixer_(std::move(mixer)), id_(id) {}

  ~CSdlAudioDevice() override {
    // Closing waits for a running callback, so the mixer is never mixed
    // from a device that has gone.
    SDL_CloseAudioDevice(id_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  [[nodiscard]] bool SetCooperativeLevel(IWindow*, bool) override { return true; }

  [[nodiscard]] std::unique_ptr<IAudioBuffer> CreateBuffer(const AudioFormat& format, uint32_t bytes) override {
    return mixer_->CreateBuffer(format, bytes);
  }

  static void Callback(void* user, Uint8* stream, int len) {
    auto* mixer = static_cast<CAudioMixer*>(user);
    mixer->Mix(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(len) / 4);
  }

 private:
  std::shared_ptr<CAudioMixer> mixer_;
  SDL_AudioDeviceID id_;
};

class CSdlAudio : public IAudioDeviceFactory {
 public:
  explicit CSdlAudio(std::string deviceName) : deviceName_(std::move(deviceName)) {}

  [[nodiscard]] std::unique_ptr<IAudioDevice> CreateAudioDevice() override {
    QuietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
    // The dummy driver accepts everything and plays nothing: no sound card.
    const char* driver = SDL_GetCurrentAudioDriver();
    if (!driver || std::strcmp(driver, "dummy") == 0) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return nullptr;
    }
    auto mixer = CAudioMixer::Create();
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(kAudioMixRate);
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(kAudioMixChannels);
    want.samples = kCallbackFrames;
    want.callback = &CSdlAudioDevice::Callback;
    want.userdata = mixer.get();
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the card takes.
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(ListedDevice(), 0, &want, &have, 0);
    if (id == 0) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return nullptr;
    }
    SDL_PauseAudioDevice(id, 0);
    return std::make_unique<CSdlAudioDevice>(std::move(mixer), id);
  }

 private:
  // The chosen device when SDL lists it; null (the default device) when
  // none was chosen or the name is not there.
  const char* ListedDevice() const {
    if (deviceName_.empty()) return nullptr;
    const int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i) {
      const char* name = SDL_GetAudioDeviceName(i, 0);
      if (name && deviceName_ == name) return deviceName_.c_str();
    }
    std::fprintf(stderr, "velmora: no audio device named \"%s\"; using the default one\n", deviceName_.c_str());
    return nullptr;
  }

  std::string deviceName_;
};

}  // namespace

std::unique_ptr<IAudioDeviceFactory> CreateSdlAudio(const std::string& deviceName) {
  return std::make_unique<CSdlAudio>(deviceName);
}

}  // namespace platform
