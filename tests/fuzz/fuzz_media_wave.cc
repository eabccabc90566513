// A WAV file made of arbitrary bytes: the chunk walk, then opened and read
// through to its end on a mono and a stereo channel, with the loop count
// taken from the input.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/wave_reader.h"

namespace {

char gTempDir[] = "/tmp/velmora-fuzz-XXXXXX";

std::string TempFile() {
  static const std::string path = [] {
    const char* dir = ::mkdtemp(gTempDir) ? gTempDir : "/tmp";
    std::atexit([] {
      std::remove((std::string(gTempDir) + "/in.wav").c_str());
      ::rmdir(gTempDir);
    });
    return std::string(dir) + "/in.wav";
  }();
  return path;
}

constexpr int kMaxFills = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = TempFile();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);

  CDiskFile file;
  if (!file.Open(path.c_str(), "r")) return 0;
  FindChunk(file, "fmt ");
  FindChunk(file, "data");
  FindChunk(file, "LIST");
  file.Close();

  const uint8_t loopSeed = size ? data[size - 1] : 0;
  const platform::AudioFormat targets[] = {{44100, 1, platform::SampleType::S16},
                                           {44100, 2, platform::SampleType::S16}};
  for (const platform::AudioFormat& target : targets) {
    CWaveReader reader(file, target);
    if (!reader.OpenWave(path.c_str())) continue;
    // Loop counts that end; 255 would rightly play for ever.
    uint8_t loop = loopSeed % 5;
    std::vector<uint8_t> region(1000 * target.channels + (loopSeed & 2));
    for (int i = 0; i < kMaxFills; ++i)
      if (!reader.ReadWave(region.data(), static_cast<uint32_t>(region.size()), loop)) break;
    reader.Close();
  }
  return 0;
}
