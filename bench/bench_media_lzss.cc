// LZSS decode and encode throughput against zlib (inflate; deflate at level
// 6) on one mixed corpus of game-like data, with memcpy as the limit. The
// ratios are printed after the run: above 1 means faster than the peer.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/timing_reporter.h"
#include "media/lzss.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Script-like Shift-JIS text, a BMP-like picture and random bytes (sounds
// already compressed, noise in pictures), generated the same way each run.
Bytes MakeCorpus() {
  std::mt19937 rng(12345);
  Bytes out;
  // Script text: commands, labels and Japanese lines from a small phrasebook.
  const char* phrases[] = {
      "\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD",          // こんにちは
      "\x8D\xA1\x93\xFA\x82\xCD\x82\xA2\x82\xA2\x93\x56\x8B\x43",  // 今日はいい天気
      "\x81\x75", "\x81\x76", "\x81\x42", "\x82\xBE\x82\xE6\x82\xCB",
      "\x8E\x84\x82\xCD", "\x82\xA0\x82\xC8\x82\xBD\x82\xAA"};
  std::string text;
  for (int line = 0; text.size() < (1u << 20); ++line) {
    switch (rng() % 6) {
      case 0: text += "#label_" + std::to_string(line % 97) + "\r\n"; break;
      case 1: text += "/BG bg\\bg" + std::to_string(rng() % 40) + ".bmp 0 0\r\n"; break;
      case 2: text += "/WAIT " + std::to_string(rng() % 2000) + "\r\n"; break;
      default: {
        text += "/MES " + std::to_string(line) + " \"name\" \"voice\\" + std::to_string(10000 + line) + "\" \"";
        for (int k = 0, n = 3 + static_cast<int>(rng() % 8); k < n; ++k) text += phrases[rng() % 8];
        text += "\"\r\n";
      }
    }
  }
  out.insert(out.end(), text.begin(), text.end());

  // A 640x480 24-bit picture: smooth gradients with a little noise and flat
  // areas, as scanned backgrounds and UI parts are.
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      bool flat = (x / 80 + y / 60) % 3 == 0;
      uint8_t noise = static_cast<uint8_t>(rng() % 4);
      out.push_back(flat ? 0x20 : static_cast<uint8_t>(x / 3 + noise));
      out.push_back(flat ? 0x40 : static_cast<uint8_t>(y / 2 + noise));
      out.push_back(flat ? 0x60 : static_cast<uint8_t>((x + y) / 5));
    }
  }

  // Random bytes.
  for (int i = 0; i < (1 << 19); ++i) out.push_back(static_cast<uint8_t>(rng()));
  return out;
}

struct Corpus {
  Bytes raw, lzss, zlib;
  Corpus() : raw(MakeCorpus()) {
    lzss.resize(LzssEncodeBound(raw.size()));
    size_t n = 0;
    LzssEncode(raw.data(), raw.size(), lzss.data(), &n);
    lzss.resize(n);
    uLongf z = compressBound(raw.size());
    zlib.resize(z);
    compress2(zlib.data(), &z, raw.data(), raw.size(), 6);
    zlib.resize(z);
  }
};

const Corpus& TheCorpus() {
  static Corpus c;
  return c;
}

void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(TheCorpus().raw.size()));
}

void BM_LzssDecode(benchmark::State& state) {
  const Corpus& c = TheCorpus();
  Bytes out(c.raw.size());
  for (auto _ : state) {
    size_t n = 0;
    LzssDecode(c.lzss.data(), c.lzss.size(), out.data(), out.size(), &n);
    benchmark::DoNotOptimize(out.data());
    if (n != c.raw.size()) state.SkipWithError("decode is short");
  }
  if (out != c.raw) state.SkipWithError("decode differs");
  SetBytes(state);
  state.counters["ratio"] = static_cast<double>(c.lzss.size()) / static_cast<double>(c.raw.size());
}

void BM_ZlibInflate(benchmark::State& state) {
  const Corpus& c = TheCorpus();
  Bytes out(c.raw.size());
  for (auto _ : state) {
    uLongf n = out.size();
    uncompress(out.data(), &n, c.zlib.data(), c.zlib.size());
    benchmark::DoNotOptimize(out.data());
  }
  SetBytes(state);
  state.counters["ratio"] = static_cast<double>(c.zlib.size()) / static_cast<double>(c.raw.size());
}

void BM_Memcpy(benchmark::State& state) {
  const Corpus& c = TheCorpus();
  Bytes out(c.raw.size());
  for (auto _ : state) {
    std::memcpy(out.data(), c.raw.data(), c.raw.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}

void BM_LzssEncode(benchmark::State& state) {
  const Corpus& c = TheCorpus();
  Bytes out(LzssEncodeBound(c.raw.size()));
  for (auto _ : state) {
    size_t n = 0;
    LzssEncode(c.raw.data(), c.raw.size(), out.data(), &n);
    benchmark::DoNotOptimize(out.data());
  }
  SetBytes(state);
}

void BM_ZlibDeflate6(benchmark::State& state) {
  const Corpus& c = TheCorpus();
  Bytes out(compressBound(c.raw.size()));
  for (auto _ : state) {
    uLongf n = out.size();
    compress2(out.data(), &n, c.raw.data(), c.raw.size(), 6);
    benchmark::DoNotOptimize(out.data());
  }
  SetBytes(state);
}

BENCHMARK(BM_LzssDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzssEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibDeflate6)->Unit(benchmark::kMillisecond);

void PrintRatio(const char* what, const char* ours, const char* peer) {
  auto& t = Timings();
  if (!t.count(ours) || !t.count(peer) || t[ours] <= 0) return;
  std::printf("%-34s %6.2fx\n", what, t[peer] / t[ours]);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const Corpus& c = TheCorpus();
  std::printf("corpus %zu bytes: LZSS %zu (%.1f%%), zlib-6 %zu (%.1f%%)\n", c.raw.size(), c.lzss.size(),
              100.0 * static_cast<double>(c.lzss.size()) / static_cast<double>(c.raw.size()), c.zlib.size(),
              100.0 * static_cast<double>(c.zlib.size()) / static_cast<double>(c.raw.size()));
  CTimingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nspeed relative to the peer (above 1 = faster):\n");
  PrintRatio("LZSS decode vs zlib inflate", "BM_LzssDecode", "BM_ZlibInflate");
  PrintRatio("LZSS decode vs memcpy", "BM_LzssDecode", "BM_Memcpy");
  PrintRatio("zlib inflate vs memcpy", "BM_ZlibInflate", "BM_Memcpy");
  PrintRatio("LZSS encode vs zlib deflate -6", "BM_LzssEncode", "BM_ZlibDeflate6");
  benchmark::Shutdown();
  return 0;
}
