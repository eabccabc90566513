// Picture decoding from memory (an 800 x 600 24-bit BMP and a 32-bit TGA)
// and the save-data thumbnail (MakeThumbnail(7) of the screen), with memcpy
// of the decoded 1.92 MB as the bandwidth limit. The ratios are printed
// after the run: above 1 means faster than the peer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/timing_reporter.h"
#include "graphics/surface.h"
#include "platform/byte_io.h"

namespace {

constexpr int kW = 800, kH = 600;

std::vector<uint8_t> MakeBmp24() {
  std::mt19937 rng(1);
  CByteWriter b;
  b.Bytes("BM", 2);
  b.U32(54 + kW * 3 * kH);
  b.U32(0);
  b.U32(54);
  b.U32(40);
  b.I32(kW);
  b.I32(kH);
  b.U16(1);
  b.U16(24);
  b.Zeros(24);
  for (int i = 0; i < kW * kH * 3; ++i) b.U8(static_cast<uint8_t>(rng()));
  return b.bytes();
}

std::vector<uint8_t> MakeTga32() {
  std::mt19937 rng(2);
  CByteWriter b;
  b.U8(0);
  b.U8(0);
  b.U8(2);
  b.Zeros(9);
  b.U16(kW);
  b.U16(kH);
  b.U8(32);
  b.U8(8);
  for (int i = 0; i < kW * kH; ++i) b.U32(rng());
  return b.bytes();
}

void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH * 4);
}

void Decode(benchmark::State& state, const std::vector<uint8_t>& file) {
  CSurface s;
  s.Create(kW, kH);
  for (auto _ : state) {
    if (!s.DecodeImage(file.data(), file.size(), 100, 0, false)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(s.Pixels());
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}

void BM_DecodeBmp24(benchmark::State& state) {
  static const std::vector<uint8_t> file = MakeBmp24();
  Decode(state, file);
}

void BM_DecodeTga32(benchmark::State& state) {
  static const std::vector<uint8_t> file = MakeTga32();
  Decode(state, file);
}

void BM_MakeThumbnail7(benchmark::State& state) {
  static const std::vector<uint8_t> file = MakeBmp24();
  CSurface s;
  s.LoadImageData(file.data(), file.size(), 100, 0, false);
  for (auto _ : state) {
    std::vector<uint8_t> t = s.MakeThumbnail(7);
    benchmark::DoNotOptimize(t.data());
  }
  SetBytes(state);
}

void BM_Memcpy(benchmark::State& state) {
  std::vector<uint32_t> from(static_cast<size_t>(kW) * kH, 0x12345678), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * 4);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}

BENCHMARK(BM_DecodeBmp24)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeTga32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MakeThumbnail7)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);

void PrintRatio(const char* what, const char* ours) {
  auto& t = Timings();
  if (!t.count(ours) || !t.count("BM_Memcpy") || t[ours] <= 0) return;
  std::printf("%-34s vs memcpy %6.2fx\n", what, t["BM_Memcpy"] / t[ours]);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CTimingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nspeed relative to memcpy of the decoded 800x600 surface (above 1 = faster):\n");
  PrintRatio("BMP 24-bit decode", "BM_DecodeBmp24");
  PrintRatio("TGA 32-bit decode", "BM_DecodeTga32");
  PrintRatio("MakeThumbnail(7)", "BM_MakeThumbnail7");
  benchmark::Shutdown();
  return 0;
}
