// LZSS decode and encode throughput against zlib (inflate; deflate at level
// 6) on one mixed corpus of game-like data, with memcpy as the limit. The
// ratios are measured in paired rounds (see timing_reporter.h): above 1
// means faster than the peer.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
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
  // The seed is fixed and the standard defines the output of mt19937. Plain remainders are used
  // because the results of the library's distributions may differ between implementations.
  std::mt19937 rng(12345);
  Bytes out;
  // Script text: commands, labels and Japanese lines from a small phrasebook.
  const char* phrases[] = {
      "\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD",          // こんにちは
      "\x8D\xA1\x93\xFA\x82\xCD\x82\xA2\x82\xA2\x93\x56\x8B\x43",  // 今日はいい天気
      "\x81\x75", "\x81\x76", "\x81\x42", "\x82\xBE\x82\xE6\x82\xCB",
      "\x8E\x84\x82\xCD", "\x82\xA0\x82\xC8\x82\xBD\x82\xAA"};
  std::string text;
  // Runs until the text reaches 1 MiB, so it ends slightly above that, on a whole line. Three of
  // the six draws fall to the default case, which makes about half the lines messages.
  for (int line = 0; text.size() < (1u << 20); ++line) {
    switch (rng() % 6) {
      case 0: text += "#label_" + std::to_string(line % 97) + "\r\n"; break;
      case 1: text += "/BG bg\\bg" + std::to_string(rng() % 40) + ".bmp 0 0\r\n"; break;
      case 2: text += "/WAIT " + std::to_string(rng() % 2000) + "\r\n"; break;
      default: {
        text += "/MES " + std::to_string(line) + " \"name\" \"voice\\" + std::to_string(10000 + line) + "\" \"";
        // Three to ten phrases. The count is drawn once in the loop header, before any phrase is.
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
      // The picture is split into an 8 x 8 grid of 80 x 60 blocks, and every third diagonal of
      // blocks is flat.
      bool flat = (x / 80 + y / 60) % 3 == 0;
      // Drawn for flat pixels as well, so changing the flat pattern leaves the random bytes that
      // follow the picture the same.
      uint8_t noise = static_cast<uint8_t>(rng() % 4);
      // No value wraps: the largest are 639 / 3 + 3 = 216, 479 / 2 + 3 = 242 and (639 + 479) / 5 =
      // 223.
      out.push_back(flat ? 0x20 : static_cast<uint8_t>(x / 3 + noise));
      out.push_back(flat ? 0x40 : static_cast<uint8_t>(y / 2 + noise));
      out.push_back(flat ? 0x60 : static_cast<uint8_t>((x + y) / 5));
    }
  }

  // Random bytes.
  for (int i = 0; i < (1 << 19); ++i) out.push_back(static_cast<uint8_t>(rng()));
  // In all a little over 1048576 + 921600 + 524288 = 2494464 bytes.
  return out;
}

// Holds the raw corpus and both packed forms, made once so that the decode benches time no
// packing.
struct Corpus {
  Bytes raw, lzss, zlib;
  Corpus() : raw(MakeCorpus()) {
    // The encoder gets room for its worst case, then the buffer is cut to the length it reports.
    // The cut matters: the decoder takes its input length from the size of this vector.
    lzss.resize(LzssEncodeBound(raw.size()));
    size_t n = 0;
    // Fixed bench inputs: these cannot fail, and the loop measures only.
    static_cast<void>(LzssEncode(raw.data(), raw.size(), lzss.data(), &n));
    lzss.resize(n);
    // `z` works both ways: it passes the capacity in and comes back as the packed length.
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

// Counts uncompressed bytes for decoding and encoding alike, so all rates here share one scale.
void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(TheCorpus().raw.size()));
}

// Decodes into `out`, which the caller compares with the corpus afterwards
// (not inside the timed call).
PairedSide LzssDecodeSide(std::shared_ptr<Bytes> out) {
  // `out` must already have the size of the raw corpus, since its size is passed as the room
  // available. The length in `n` is not looked at; a short or wrong result shows up when the
  // contents are compared.
  return {[out] {
    const Corpus& c = TheCorpus();
    size_t n = 0;
    static_cast<void>(LzssDecode(c.lzss.data(), c.lzss.size(), out->data(), out->size(), &n));
    benchmark::DoNotOptimize(out->data());
  }, {}};
}

// Starts as zeros, so a decode that writes nothing cannot pass the comparison with the corpus.
std::shared_ptr<Bytes> DecodeTarget() { return std::make_shared<Bytes>(TheCorpus().raw.size()); }

PairedSide ZlibInflateSide() {
  auto out = std::make_shared<Bytes>(TheCorpus().raw.size());
  return {[out] {
    const Corpus& c = TheCorpus();
    // Set again on each call, because uncompress replaces the capacity with the length it
    // produced.
    uLongf n = out->size();
    uncompress(out->data(), &n, c.zlib.data(), c.zlib.size());
    benchmark::DoNotOptimize(out->data());
  }, {}};
}

PairedSide MemcpySide() {
  auto out = std::make_shared<Bytes>(TheCorpus().raw.size());
  return {[out] {
    std::memcpy(out->data(), TheCorpus().raw.data(), out->size());
    benchmark::DoNotOptimize(out->data());
    benchmark::ClobberMemory();
  }, {}};
}

PairedSide LzssEncodeSide() {
  // Room for the worst case, allocated once so that no allocation for the output is timed.
  auto out = std::make_shared<Bytes>(LzssEncodeBound(TheCorpus().raw.size()));
  return {[out] {
    const Corpus& c = TheCorpus();
    size_t n = 0;
    static_cast<void>(LzssEncode(c.raw.data(), c.raw.size(), out->data(), &n));
    benchmark::DoNotOptimize(out->data());
  }, {}};
}

PairedSide ZlibDeflate6Side() {
  auto out = std::make_shared<Bytes>(compressBound(TheCorpus().raw.size()));
  return {[out] {
    const Corpus& c = TheCorpus();
    uLongf n = out->size();
    // The same level as the packed copy in the corpus, so the encode time and the printed size
    // belong together.
    compress2(out->data(), &n, c.raw.data(), c.raw.size(), 6);
    benchmark::DoNotOptimize(out->data());
  }, {}};
}

void RunSide(benchmark::State& state, const PairedSide& side) {
  for (auto _ : state) side.run();
  SetBytes(state);
}

void BM_LzssDecode(benchmark::State& state) {
  auto out = DecodeTarget();
  // `out` is kept here as well as in the side, so the result of the last iteration can be checked
  // once timing is over.
  RunSide(state, LzssDecodeSide(out));
  if (*out != TheCorpus().raw) state.SkipWithError("decode differs");
  const Corpus& c = TheCorpus();
  // Packed size over raw size, so smaller is better.
  state.counters["ratio"] = static_cast<double>(c.lzss.size()) / static_cast<double>(c.raw.size());
}

void BM_ZlibInflate(benchmark::State& state) {
  RunSide(state, ZlibInflateSide());
  const Corpus& c = TheCorpus();
  state.counters["ratio"] = static_cast<double>(c.zlib.size()) / static_cast<double>(c.raw.size());
}

void BM_Memcpy(benchmark::State& state) { RunSide(state, MemcpySide()); }
void BM_LzssEncode(benchmark::State& state) { RunSide(state, LzssEncodeSide()); }
void BM_ZlibDeflate6(benchmark::State& state) { RunSide(state, ZlibDeflate6Side()); }

BENCHMARK(BM_LzssDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzssEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibDeflate6)->Unit(benchmark::kMillisecond);

// The side and the check share `out`. The check compares all of it with the corpus when called, so
// that cost stays outside the timed closure.
PairedSides DecodePair(PairedSide peer) {
  auto out = DecodeTarget();
  return {LzssDecodeSide(out), std::move(peer),
          [out] { return std::string(*out != TheCorpus().raw ? "decode differs" : ""); }};
}

void RegisterPairs() {
  // The decoder is paired with two peers, so the peer is part of the name. PrintPaired in main
  // must use exactly the same names.
  RegisterPaired("LzssDecode/zlib", [] { return DecodePair(ZlibInflateSide()); });
  RegisterPaired("LzssDecode/memcpy", [] { return DecodePair(MemcpySide()); });
  // The peer's own distance from the limit, for scale.
  RegisterPaired("ZlibInflate/memcpy", [] { return PairedSides{ZlibInflateSide(), MemcpySide(), {}}; });
  RegisterPaired("LzssEncode/zlib", [] { return PairedSides{LzssEncodeSide(), ZlibDeflate6Side(), {}}; });
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The first use builds and packs the corpus, so that work is done before any bench starts.
  const Corpus& c = TheCorpus();
  std::printf("corpus %zu bytes: LZSS %zu (%.1f%%), zlib-6 %zu (%.1f%%)\n", c.raw.size(), c.lzss.size(),
              100.0 * static_cast<double>(c.lzss.size()) / static_cast<double>(c.raw.size()), c.zlib.size(),
              100.0 * static_cast<double>(c.zlib.size()) / static_cast<double>(c.raw.size()));
  RegisterPairs();
  CTimingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintPairedHeading("the same corpus");
  PrintPaired("LZSS decode", "LzssDecode/zlib", "zlib inflate");
  PrintPaired("LZSS decode", "LzssDecode/memcpy", "memcpy");
  PrintPaired("zlib inflate", "ZlibInflate/memcpy", "memcpy");
  PrintPaired("LZSS encode", "LzssEncode/zlib", "zlib deflate -6");
  benchmark::Shutdown();
  return 0;
}
