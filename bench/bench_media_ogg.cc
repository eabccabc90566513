// Ogg Vorbis streaming as a sound channel does it (COggStream::OpenFile,
// then ReadOgg a quarter-second segment at a time until the stream ends)
// against libvorbisfile decoding the same file directly (ov_open_callbacks
// on the file, ov_read into a buffer of the same size). Both decode the whole
// file once per call; the file is five seconds of a stereo 44.1 kHz chord,
// encoded here with libvorbisenc. The ratio is measured in paired rounds
// (see timing_reporter.h), and each side is also given as a share of one
// core for real-time play.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/timing_reporter.h"
#include "media/ogg_stream.h"

namespace {

constexpr int kRate = 44100, kChannels = 2;
constexpr double kSeconds = 5;
// A channel's buffer holds two seconds in eight segments.
constexpr uint32_t kSegmentBytes = 2 * kRate * kChannels * 2 / 8;

std::vector<float> Chord(size_t frames, int channel) {
  std::vector<float> v(frames);
  const double base = channel ? 330.0 : 220.0;
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    v[i] = static_cast<float>(0.25 * std::sin(2 * M_PI * base * t) + 0.15 * std::sin(2 * M_PI * base * 1.5 * t) +
                              0.1 * std::sin(2 * M_PI * base * 2.01 * t));
  }
  return v;
}

// The chord as an Ogg Vorbis file (quality 0.4, as game music often is).
std::string Encode() {
  const size_t frames = static_cast<size_t>(kSeconds * kRate);
  const std::vector<float> left = Chord(frames, 0), right = Chord(frames, 1);
  std::string out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, kChannels, kRate, 0.4f) != 0) {
    vorbis_info_clear(&vi);
    return out;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 1);
  ogg_packet header, comment, code;
  vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comment);
  ogg_stream_packetin(&os, &code);
  ogg_page og;
  auto page = [&] {
    out.append(reinterpret_cast<char*>(og.header), og.header_len);
    out.append(reinterpret_cast<char*>(og.body), og.body_len);
  };
  while (ogg_stream_flush(&os, &og)) page();
  constexpr size_t kChunk = 4096;
  for (size_t at = 0;; at += kChunk) {
    const size_t n = at < frames ? std::min(kChunk, frames - at) : 0;
    if (n) {
      float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      std::copy_n(left.data() + at, n, buffer[0]);
      std::copy_n(right.data() + at, n, buffer[1]);
    }
    vorbis_analysis_wrote(&vd, static_cast<int>(n));
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og)) page();
      }
    }
    if (!n) break;
  }
  while (ogg_stream_flush(&os, &og)) page();
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

// The file, written once into a directory of its own and removed at exit.
struct TestFile {
  char dir[32] = "/tmp/velmora-bench-ogg-XXXXXX";
  std::string path;
  size_t bytes = 0;
  TestFile() {
    if (!::mkdtemp(dir)) return;
    const std::string data = Encode();
    if (data.empty()) return;
    const std::string p = std::string(dir) + "/chord.ogg";
    std::FILE* f = std::fopen(p.c_str(), "wb");
    if (!f) return;
    const bool written = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    if (std::fclose(f) == 0 && written) {
      path = p;
      bytes = data.size();
    }
  }
  ~TestFile() {
    if (!path.empty()) std::remove(path.c_str());
    ::rmdir(dir);
  }
};

const TestFile& TheFile() {
  static TestFile file;
  return file;
}

// The PCM bytes one whole decode of the file gives.
constexpr uint64_t kPcmBytes = static_cast<uint64_t>(kSeconds * kRate) * kChannels * 2;

// Ours: what a channel's streaming thread does for a loose file played once.
PairedSide OursStream(std::shared_ptr<uint64_t> decoded) {
  auto region = std::make_shared<std::vector<uint8_t>>(kSegmentBytes);
  return {[region, decoded] {
    COggStream stream({kRate, kChannels, platform::SampleType::S16});
    if (!stream.OpenFile(TheFile().path.c_str())) return;
    uint8_t loop = 1;
    uint64_t bytes = 0;
    while (stream.ReadOgg(region->data(), kSegmentBytes, loop)) bytes += kSegmentBytes;
    benchmark::DoNotOptimize(region->data());
    *decoded = bytes;
  }, {}};
}

size_t Read(void* buffer, size_t size, size_t count, void* file) {
  return std::fread(buffer, size, count, static_cast<std::FILE*>(file));
}
int Seek(void* file, ogg_int64_t offset, int origin) {
  return std::fseek(static_cast<std::FILE*>(file), static_cast<long>(offset), origin);
}
int Close(void* file) { return std::fclose(static_cast<std::FILE*>(file)); }
long Tell(void* file) { return std::ftell(static_cast<std::FILE*>(file)); }

// The peer: libvorbisfile straight from the file into the same region.
PairedSide PeerVorbisfile() {
  auto region = std::make_shared<std::vector<uint8_t>>(kSegmentBytes);
  return {[region] {
    std::FILE* f = std::fopen(TheFile().path.c_str(), "rb");
    if (!f) return;
    OggVorbis_File vf;
    const ov_callbacks callbacks = {Read, Seek, Close, Tell};
    if (ov_open_callbacks(f, &vf, nullptr, 0, callbacks) != 0) {
      std::fclose(f);
      return;
    }
    int section = 0;
    for (;;) {
      uint32_t done = 0;
      long n = 1;
      while (done < kSegmentBytes &&
             (n = ov_read(&vf, reinterpret_cast<char*>(region->data() + done), static_cast<int>(kSegmentBytes - done),
                          0, 2, 1, &section)) > 0)
        done += static_cast<uint32_t>(n);
      if (n <= 0) break;
    }
    benchmark::DoNotOptimize(region->data());
    ov_clear(&vf);
  }, {}};
}

void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPcmBytes));
}

void BM_OggStream(benchmark::State& state) {
  auto decoded = std::make_shared<uint64_t>(0);
  const PairedSide side = OursStream(decoded);
  for (auto _ : state) side.run();
  if (*decoded < kPcmBytes) state.SkipWithError("the stream did not decode the whole file");
  SetBytes(state);
}

void BM_Vorbisfile(benchmark::State& state) {
  const PairedSide side = PeerVorbisfile();
  for (auto _ : state) side.run();
  SetBytes(state);
}

BENCHMARK(BM_OggStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vorbisfile)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (TheFile().path.empty()) {
    std::fprintf(stderr, "cannot write the Ogg Vorbis test file\n");
    return 1;
  }
  std::printf("test file: %.1f s stereo 44.1 kHz Ogg Vorbis, %zu bytes\n", kSeconds, TheFile().bytes);
  RegisterPaired("OggStream", [] {
    auto decoded = std::make_shared<uint64_t>(0);
    return PairedSides{OursStream(decoded), PeerVorbisfile(), [decoded] {
                         return std::string(*decoded < kPcmBytes ? "the stream did not decode the whole file" : "");
                       }};
  });
  CTimingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto it = PairedFigures().find("OggStream");
  if (it != PairedFigures().end())
    std::printf("\nper %.0f s of music: ours %.3f%%, libvorbisfile %.3f%% of one core\n", kSeconds,
                100 * it->second.oursSeconds / kSeconds, 100 * it->second.peerSeconds / kSeconds);
  PrintPairedHeading("decoding the same file");
  PrintPaired("Ogg stream, segment by segment", "OggStream", "libvorbisfile ov_read");
  benchmark::Shutdown();
  return 0;
}
