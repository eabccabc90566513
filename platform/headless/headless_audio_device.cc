// Headless audio: buffers advance with the virtual clock, and the mix of the
// whole run can be written to a WAV file.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio_mixer.h"
#include "platform/byte_io.h"
#include "platform/platform.h"

namespace platform {

namespace {

constexpr uint32_t kWavHeaderBytes = 44;
constexpr uint32_t kMaxWavData = 0xFFFFFFFFu - (kWavHeaderBytes - 8);

// A 44100 Hz stereo 16-bit WAV written as the mix comes; the sizes in the
// header are filled in when it is closed.
class CWavCapture : public IAudioCapture {
 public:
  ~CWavCapture() override { Close(); }

  bool Open(const std::string& path, std::string* error) {
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
      if (error) *error = "cannot create " + path;
      return false;
    }
    std::vector<uint8_t> header = Header(0);
    if (std::fwrite(header.data(), 1, header.size(), file_) != header.size()) {
      if (error) *error = "cannot write " + path;
      std::fclose(file_);
      file_ = nullptr;
      return false;
    }
    return true;
  }

  void Write(const int16_t* samples, size_t frames) override {
    if (!file_) return;
    bytes_.resize(frames * 4);
    for (size_t i = 0; i < frames * 2; ++i) {
      uint16_t v = static_cast<uint16_t>(samples[i]);
      bytes_[2 * i] = static_cast<uint8_t>(v & 0xFF);
      bytes_[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    // A run long enough to overflow the format's 32-bit sizes ends the file.
    size_t room = (kMaxWavData - dataBytes_) / 4 * 4;
    size_t n = std::min(bytes_.size(), room);
    if (n && std::fwrite(bytes_.data(), 1, n, file_) == n) dataBytes_ += static_cast<uint32_t>(n);
  }

  void Close() {
    if (!file_) return;
    std::vector<uint8_t> header = Header(dataBytes_);
    if (std::fseek(file_, 0, SEEK_SET) == 0) std::fwrite(header.data(), 1, header.size(), file_);
    std::fclose(file_);
    file_ = nullptr;
  }

 private:
  static std::vector<uint8_t> Header(uint32_t dataBytes) {
    CByteWriter w;
    const uint8_t riff[] = {'R', 'I', 'F', 'F'}, wave[] = {'W', 'A', 'V', 'E'},
                  fmt[] = {'f', 'm', 't', ' '}, data[] = {'d', 'a', 't', 'a'};
    w.Bytes(riff, 4);
    w.U32(kWavHeaderBytes - 8 + dataBytes);
    w.Bytes(wave, 4);
    w.Bytes(fmt, 4);
    w.U32(16);
    w.U16(1);  // PCM
    w.U16(kAudioMixChannels);
    w.U32(kAudioMixRate);
    w.U32(kAudioMixRate * kAudioMixChannels * 2);
    w.U16(kAudioMixChannels * 2);
    w.U16(16);
    w.Bytes(data, 4);
    w.U32(dataBytes);
    return w.bytes();
  }

  std::FILE* file_ = nullptr;
  uint32_t dataBytes_ = 0;
  std::vector<uint8_t> bytes_;
};

class CHeadlessAudio : public IAudioDeviceFactory {
 public:
  CHeadlessAudio(IClock& clock, std::unique_ptr<CWavCapture> capture)
      : capture_(std::move(capture)), mixer_(CAudioMixer::CreateClocked(clock, capture_.get())) {}

  ~CHeadlessAudio() override {
    // Devices and buffers may still hold the mixer; it stops feeding the
    // file here, with the run's last frames in it.
    mixer_->Finish();
    if (capture_) capture_->Close();
  }

  [[nodiscard]] std::unique_ptr<IAudioDevice> CreateAudioDevice() override { return CreateMixerDevice(mixer_); }

 private:
  std::unique_ptr<CWavCapture> capture_;
  std::shared_ptr<CAudioMixer> mixer_;
};

}  // namespace

std::unique_ptr<IAudioDeviceFactory> CreateHeadlessAudio(IClock& clock, const HeadlessAudioOptions& options,
                                                         std::string* error) {
  std::unique_ptr<CWavCapture> capture;
  if (!options.captureWavPath.empty()) {
    capture = std::make_unique<CWavCapture>();
    if (!capture->Open(options.captureWavPath, error)) return nullptr;
  }
  return std::make_unique<CHeadlessAudio>(clock, std::move(capture));
}

}  // namespace platform
