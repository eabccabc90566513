// The cost of sound output: mixing four playing channels (three mono, one
// stereo) for 60 s of audio, and filling their buffers from WAV files for
// the same time, against memcpy of the 60 s of mixed output as the limit.
// After the run each is printed as a share of one core for real-time play,
// and against memcpy from paired rounds (see timing_reporter.h).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/timing_reporter.h"
#include "media/wave_reader.h"
#include "platform/audio_mixer.h"

namespace {

constexpr double kAudioSeconds = 60;
constexpr size_t kFrames = 44100 * 60;
constexpr size_t kBlock = 1024;  // frames per device callback

// `samples` counts single values, not frames: stereo data needs two for each frame, and its left
// and right values are successive points of the wave.
std::vector<int16_t> Tone(size_t samples, double hz) {
  std::vector<int16_t> v(samples);
  for (size_t i = 0; i < samples; ++i) v[i] = static_cast<int16_t>(9000 * std::sin(2 * M_PI * hz * i / 44100.0));
  return v;
}

// Locking from offset 0 over the full size is expected to give the buffer as the first part, and
// only that part is written. The copy stops at the shorter of the buffer and the data. If the lock
// fails, the buffer keeps what it had.
void Fill(platform::IAudioBuffer& b, const std::vector<int16_t>& samples) {
  void* p1;
  void* p2;
  uint32_t n1, n2;
  if (!b.Lock(0, b.Size(), &p1, &n1, &p2, &n2)) return;
  std::memcpy(p1, samples.data(), std::min<size_t>(n1, samples.size() * 2));
  b.Unlock();
}

// Each buffer holds two seconds: 176400 bytes are 88200 mono samples, and 352800 bytes are 88200
// stereo frames. The mixer is declared first, so the buffers are destroyed before this reference
// to it goes.
struct Mixing {
  std::shared_ptr<platform::CAudioMixer> mixer = platform::CAudioMixer::Create();
  std::vector<std::unique_ptr<platform::IAudioBuffer>> buffers;
  std::vector<int16_t> out = std::vector<int16_t>(kBlock * 2);
  Mixing() {
    const platform::AudioFormat mono{44100, 1, platform::SampleType::S16};
    const platform::AudioFormat stereo{44100, 2, platform::SampleType::S16};
    buffers.push_back(mixer->CreateBuffer(mono, 176400));
    buffers.push_back(mixer->CreateBuffer(stereo, 352800));
    buffers.push_back(mixer->CreateBuffer(mono, 176400));
    buffers.push_back(mixer->CreateBuffer(mono, 176400));
    const int32_t volumes[] = {0, -602, -2000, -4000};
    for (int i = 0; i < 4; ++i) {
      // The sample counts match the buffer sizes above, at two bytes each. The tones are 220, 440,
      // 660 and 880 Hz.
      Fill(*buffers[i], Tone(i == 1 ? 176400 : 88200, 220.0 * (i + 1)));
      buffers[i]->SetVolume(volumes[i]);
      buffers[i]->Play(true);
    }
  }
};

PairedSide MixSide() {
  auto m = std::make_shared<Mixing>();
  return {[m] {
    // Whole blocks only, so the loop rounds up: 2584 blocks of 1024 make 2646016 frames, 16 more
    // than the minute. Each block overwrites the last one in `out`.
    for (size_t done = 0; done < kFrames; done += kBlock) {
      m->mixer->Mix(m->out.data(), kBlock);
      benchmark::DoNotOptimize(m->out.data());
    }
  }, {}};
}

void BM_MixFourChannels(benchmark::State& state) {
  const PairedSide side = MixSide();
  for (auto _ : state) side.run();
  // Four bytes per frame, two 16-bit channels, which is the same amount the memcpy side copies.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFrames * 4));
}

// Must be a writable array, because mkdtemp replaces the X characters in place. main reads the
// resulting name from here to clean up.
char gTempDir[] = "/tmp/velmora-bench-XXXXXX";

std::string WriteWav(const char* name, uint16_t channels, size_t frames) {
  // A static, so the directory is made on the first call and both clips go into it. If that fails,
  // the clips go straight into /tmp.
  static const char* dir = ::mkdtemp(gTempDir) ? gTempDir : "/tmp";
  std::string path = std::string(dir) + "/" + name;
  std::vector<int16_t> samples = Tone(frames * channels, 330);
  auto le32 = [](uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  auto le16 = [](uint16_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; };
  const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
  // A 44-byte header: the RIFF size counts everything after its own field, hence 36 + bytes, and
  // format tag 1 is PCM. The five-second mono clip has 441000 data bytes, so its RIFF size is
  // 441036.
  std::string file = "RIFF" + le32(36 + bytes) + "WAVEfmt " + le32(16) + le16(1) + le16(channels) + le32(44100) +
                     le32(44100 * channels * 2) + le16(static_cast<uint16_t>(channels * 2)) + le16(16) + "data" +
                     le32(bytes);
  file.append(reinterpret_cast<const char*>(samples.data()), bytes);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);
  return path;
}

// Five-second clips looped for the minute, read a quarter second at a time.
// `failed` is set when a clip cannot be opened.
PairedSide FillSide(std::shared_ptr<bool> failed) {
  // The clips are written while the side is built, outside the timed closure. The names and
  // contents are fixed, so building another side writes the same files again.
  const std::string monoPath = WriteWav("mono.wav", 1, 5 * 44100);
  const std::string stereoPath = WriteWav("stereo.wav", 2, 5 * 44100);
  // Large enough for the biggest segment: a quarter second of stereo is 11025 * 2 * 2 = 44100
  // bytes. Mono uses half of it.
  auto region = std::make_shared<std::vector<uint8_t>>(44100);
  return {[=] {
    for (int ch = 0; ch < 4; ++ch) {
      const uint16_t channels = ch == 1 ? 2 : 1;
      // Declared before the reader that uses it, so it is destroyed after it. The clip is opened
      // again for each channel in each run, so opening is part of the measured cost.
      CDiskFile file;
      CWaveReader reader(file, {44100, channels, platform::SampleType::S16});
      if (!reader.OpenWave((channels == 2 ? stereoPath : monoPath).c_str())) {
        *failed = true;
        return;
      }
      uint8_t loop = 255;
      const uint32_t segment = 11025u * 2 * channels;
      // 240 quarter seconds make the minute, which is twelve passes through a five-second clip.
      for (int fill = 0; fill < 4 * 60; ++fill) static_cast<void>(reader.ReadWave(region->data(), segment, loop));
      benchmark::DoNotOptimize(region->data());
    }
  }, {}};
}

void BM_FillFourChannels(benchmark::State& state) {
  auto failed = std::make_shared<bool>(false);
  const PairedSide side = FillSide(failed);
  for (auto _ : state) side.run();
  if (*failed) state.SkipWithError("cannot open the clip");
  // The 5 stands for five channels of 16-bit samples: three mono clips and two from the stereo
  // one.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFrames * 2 * 5));
}

// The limit: the minute of mixed output copied once.
PairedSide MemcpySide() {
  auto from = std::make_shared<std::vector<uint8_t>>(kFrames * 4, 1);
  auto to = std::make_shared<std::vector<uint8_t>>(kFrames * 4);
  return {[from, to] {
    std::memcpy(to->data(), from->data(), from->size());
    benchmark::DoNotOptimize(to->data());
    benchmark::ClobberMemory();
  }, {}};
}

void BM_Memcpy(benchmark::State& state) {
  const PairedSide side = MemcpySide();
  for (auto _ : state) side.run();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFrames * 4));
}

BENCHMARK(BM_MixFourChannels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillFourChannels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RegisterPaired("MixFourChannels", [] { return PairedSides{MixSide(), MemcpySide(), {}}; });
  RegisterPaired("FillFourChannels", [] {
    auto failed = std::make_shared<bool>(false);
    return PairedSides{FillSide(failed), MemcpySide(),
                       [failed] { return std::string(*failed ? "cannot open the clip" : ""); }};
  });
  // This program reports CPU time in seconds, and the division by kAudioSeconds below depends on
  // that unit: 0.06 s for the minute of audio would print as 0.1%.
  CTimingReporter reporter(CTimingReporter::kCpuSeconds);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& t = Timings();
  auto share = [&](const char* name) {
    // A bench that was filtered out has no timing and prints no line.
    if (!t.count(name)) return;
    std::printf("%-22s %.4f%% of one core for real-time play\n", name, 100 * t[name] / kAudioSeconds);
  };
  std::printf("\n");
  share("BM_MixFourChannels");
  share("BM_FillFourChannels");
  PrintPairedHeading("60 s of four channels");
  PrintPaired("mix four channels", "MixFourChannels", "memcpy of the mix");
  PrintPaired("fill four channels from WAV", "FillFourChannels", "memcpy of the mix");
  benchmark::Shutdown();
  // The clips go first because rmdir removes only an empty directory. If no clip was written,
  // these calls find nothing, and their results are ignored.
  std::remove((std::string(gTempDir) + "/mono.wav").c_str());
  std::remove((std::string(gTempDir) + "/stereo.wav").c_str());
  ::rmdir(gTempDir);
  return 0;
}
