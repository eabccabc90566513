// The demo game's generated files, by kind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace demo {

struct Writer {
  std::filesystem::path stage;  // members of archives, one folder per archive
  std::filesystem::path out;    // the game directory
};

[[nodiscard]] bool WriteFile(const std::filesystem::path& path, const std::string& bytes);

// UTF-8 LF sources to Shift-JIS CR LF; a character without a Shift-JIS
// form fails with file:line.
[[nodiscard]] bool ConvertScripts(const std::filesystem::path& from, const std::filesystem::path& to);

[[nodiscard]] bool WritePictures(const Writer& w);
[[nodiscard]] bool WriteSounds(const Writer& w);
// One voice per line "number<TAB>text" of the list.
[[nodiscard]] bool WriteVoices(const Writer& w, const std::filesystem::path& list, const std::string& espeak);
[[nodiscard]] bool WriteMovie(const Writer& w, const std::filesystem::path& file);

// 16-bit PCM at 44100 Hz.
std::string WavBytes(const std::vector<int16_t>& samples, int channels);
[[nodiscard]] bool EncodeOgg(const std::vector<int16_t>& samples, int channels, int serial, std::string* out);

// The same sequence on every run.
class CNoise {
 public:
  explicit CNoise(uint32_t seed) : state_(seed ? seed : 1) {}
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  double Unit() { return (Next() & 0xFFFFFF) / double(0x800000) - 1.0; }  // -1..1

 private:
  uint32_t state_;
};

constexpr int kRate = 44100;

}  // namespace demo
