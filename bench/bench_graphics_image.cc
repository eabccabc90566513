// Picture decoding from memory (an 800 x 600 24-bit BMP and a 32-bit TGA)
// and the save-data thumbnail (MakeThumbnail(7) of the screen), with memcpy
// of the decoded 1.92 MB as the bandwidth limit. The ratios are measured in
// paired rounds (see timing_reporter.h): above 1 means faster than memcpy.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/timing_reporter.h"
#include "graphics/surface.h"
#include "platform/byte_io.h"

namespace {

constexpr int kW = 800, kH = 600;

// The file is a 14-byte file header and a 40-byte info header, 54 bytes, then 800 * 600 * 3 =
// 1440000 pixel bytes. A BMP row is padded to a multiple of four bytes; 800 * 3 = 2400 already is
// one, so the loop writes no padding. A kW for which kW * 3 is not a multiple of four would need
// it.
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
  // The rest of the info header. Zero in its compression field means plain, uncompressed pixels.
  b.Zeros(24);
  for (int i = 0; i < kW * kH * 3; ++i) b.U8(static_cast<uint8_t>(rng()));
  return b.bytes();
}

// An 18-byte header, then the pixels. Type 2 is uncompressed true colour, the nine zeros cover the
// colour map fields and the origin, and the final 8 declares eight alpha bits with the rows stored
// bottom up.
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

// Counts the 800 * 600 * 4 = 1920000 bytes of the 32-bit surface for every bench here, whatever
// the input size, so the rates compare directly with memcpy. The cast comes first so that the
// product is formed in 64 bits.
void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH * 4);
}

const std::vector<uint8_t>& Bmp24() {
  static const std::vector<uint8_t> file = MakeBmp24();
  return file;
}

const std::vector<uint8_t>& Tga32() {
  static const std::vector<uint8_t> file = MakeTga32();
  return file;
}

// The closure keeps a reference to `file`, so the caller must pass a buffer that outlives the
// side; Bmp24() and Tga32() return statics. `failed` is only ever set, so one bad decode among
// many still shows at the end.
PairedSide Decode(const std::vector<uint8_t>& file, std::shared_ptr<bool> failed) {
  auto s = std::make_shared<CSurface>();
  // Fixed bench inputs: these cannot fail, and the loop measures only.
  static_cast<void>(s->Create(kW, kH));
  return {[s, &file, failed] {
    if (!s->DecodeImage(file.data(), file.size(), 100, 0, false)) *failed = true;
    benchmark::DoNotOptimize(s->Pixels());
    benchmark::ClobberMemory();
  }, {}};
}

PairedSide Thumbnail() {
  auto s = std::make_shared<CSurface>();
  // Loaded once here, so the timed call covers only the thumbnail, with the release of its vector.
  static_cast<void>(s->LoadImageData(Bmp24().data(), Bmp24().size(), 100, 0, false));
  return {[s] {
    std::vector<uint8_t> t = s->MakeThumbnail(7);
    benchmark::DoNotOptimize(t.data());
  }, {}};
}

PairedSide Memcpy() {
  auto from = std::make_shared<std::vector<uint32_t>>(static_cast<size_t>(kW) * kH, 0x12345678);
  auto to = std::make_shared<std::vector<uint32_t>>(from->size());
  return {[from, to] {
    std::memcpy(to->data(), from->data(), from->size() * 4);
    benchmark::DoNotOptimize(to->data());
    benchmark::ClobberMemory();
  }, {}};
}

// The flag is read after the loop, which keeps the check out of the timing. Pass null for a side
// that reports no failure.
void RunSide(benchmark::State& state, const PairedSide& side, const bool* failed = nullptr) {
  for (auto _ : state) side.run();
  if (failed && *failed) state.SkipWithError("decode failed");
  SetBytes(state);
}

void BM_DecodeBmp24(benchmark::State& state) {
  auto failed = std::make_shared<bool>(false);
  RunSide(state, Decode(Bmp24(), failed), failed.get());
}

void BM_DecodeTga32(benchmark::State& state) {
  auto failed = std::make_shared<bool>(false);
  RunSide(state, Decode(Tga32(), failed), failed.get());
}

void BM_MakeThumbnail7(benchmark::State& state) { RunSide(state, Thumbnail()); }
void BM_Memcpy(benchmark::State& state) { RunSide(state, Memcpy()); }

BENCHMARK(BM_DecodeBmp24)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeTga32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MakeThumbnail7)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);

PairedSides DecodePair(const std::vector<uint8_t>& file) {
  auto failed = std::make_shared<bool>(false);
  return {Decode(file, failed), Memcpy(), [failed] { return std::string(*failed ? "decode failed" : ""); }};
}

void RegisterPairs() {
  RegisterPaired("DecodeBmp24", [] { return DecodePair(Bmp24()); });
  RegisterPaired("DecodeTga32", [] { return DecodePair(Tga32()); });
  RegisterPaired("MakeThumbnail7", [] { return PairedSides{Thumbnail(), Memcpy(), {}}; });
}

}  // namespace

int main(int argc, char** argv) {
  // Initialize removes the flags it knows from argv, so the check after it sees only the
  // leftovers.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RegisterPairs();
  CTimingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintPairedHeading("against memcpy of the decoded 800x600 surface");
  PrintPaired("BMP 24-bit decode", "DecodeBmp24", "memcpy");
  PrintPaired("TGA 32-bit decode", "DecodeTga32", "memcpy");
  PrintPaired("MakeThumbnail(7)", "MakeThumbnail7", "memcpy");
  benchmark::Shutdown();
  return 0;
}
