// Script loading and parsing against the plainest possible pass over the
// same text: memchr for "/", which is the least any command index costs.
//   preprocessing: MB/s of LoadMainScript (read + rewrite + index)
//   parsing:       commands per second of Advance(1, true)
// The script holds as many commands as a script may (CScript::kMaxCommands),
// every one of them indexed, so both sides count the same commands. The
// ratios are measured in paired rounds (see timing_reporter.h).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "bench/timing_reporter.h"
#include "engine/script.h"
#include "engine/work_memory.h"
#include "media/file_source.h"

namespace {

constexpr uint32_t kCommandsPerScene = 7;

// A scenario of the usual mix: messages with names, voices and Japanese
// text over lines, waits, pictures, labels, comments and jumps; whole
// scenes up to the command limit.
std::string MakeScript() {
  std::string s;
  for (uint32_t n = 0; (n + 1) * kCommandsPerScene <= CScript::kMaxCommands; ++n) {
    char line[512];
    std::snprintf(line, sizeof(line),
                  "; scene %u\r\n#L%u\r\n"
                  "/READ <BG> \"bg\\room%02u.bmp\"\r\n"
                  "/CHANGE <CHR_1> \"chr\\a%02u.bmp\" (CENTER) [32]\r\n"
                  "/MES [%u] '\x81\x79\x89\xD4\x8E\x71\x81\x7A' \"voice\\%05u.ogg\"\r\n"
                  "\x8D\xA1\x93\xFA\x82\xCD\x82\xA2\x82\xA2\x93\x56\x8B\x43\x82\xBE\x82\xCB\x81\x42\r\n"
                  "$name\x82\xB3\x82\xF1\x81\x41\x82\xC7\x82\xA4\x82\xB7\x82\xE9\x81\x48\r\n"
                  "/MESWAIT\r\n"
                  "/IF [$A==%u] <5>\r\n/JUMP @L%u\r\n/ENDIF\r\n",
                  n, n, n % 100, n % 100, n, n, n % 7, n / 2);
    s += line;
  }
  return s;
}

class CSourceFile : public IFileSource {
 public:
  std::unique_ptr<uint8_t[]> LoadFile(const char*, uint32_t* outSize) override {
    auto buffer = std::make_unique<uint8_t[]>(text.size());
    std::memcpy(buffer.get(), text.data(), text.size());
    *outSize = static_cast<uint32_t>(text.size());
    return buffer;
  }
  bool FileExists(const char*) override { return true; }
  std::string text;
};

const std::string& Text() {
  static const std::string text = MakeScript();
  return text;
}

size_t CountCommands(const uint8_t* p, size_t n) {
  size_t count = 0;
  const uint8_t* end = p + n;
  while (p < end) {
    const void* hit = std::memchr(p, '/', static_cast<size_t>(end - p));
    if (!hit) break;
    ++count;
    p = static_cast<const uint8_t*>(hit) + 1;
  }
  return count;
}

size_t TextCommands() {
  static const size_t n = CountCommands(reinterpret_cast<const uint8_t*>(Text().data()), Text().size());
  return n;
}

// Everything one script engine needs; `indexed` is what its load indexed.
struct Loaded {
  CSourceFile files;
  CWorkMemory memory;
  std::unique_ptr<CScript> script;
  int32_t indexed = 0;
  Loaded() {
    files.text = Text();
    memory.Set("name", "\x82\xA0");
    memory.Set("A", "3");
    script = std::make_unique<CScript>(&memory, &files, nullptr);
    // Fixed bench inputs: these cannot fail, and the loop measures only.
    static_cast<void>(script->LoadMainScript("bench.scx"));
    indexed = script->CommandCount();
  }
  std::string Check() const {
    return static_cast<size_t>(indexed) == TextCommands() ? "" : "not every command of the script was indexed";
  }
};

// Peer: copy the text (as a load does) and find every "/".
PairedSide PeerScan() {
  auto buffer = std::shared_ptr<uint8_t[]>(new uint8_t[Text().size()]);
  return {[buffer] {
    std::memcpy(buffer.get(), Text().data(), Text().size());
    benchmark::DoNotOptimize(CountCommands(buffer.get(), Text().size()));
    benchmark::ClobberMemory();
  }, {}};
}

PairedSide Preprocess(std::shared_ptr<Loaded> l) {
  return {[l] { benchmark::DoNotOptimize(l->script->LoadMainScript("bench.scx")); }, {}};
}

// Peer for parsing: per command, find the next "/" with memchr.
PairedSide PeerCommandScan() {
  return {[] {
    benchmark::DoNotOptimize(CountCommands(reinterpret_cast<const uint8_t*>(Text().data()), Text().size()));
  }, {}};
}

// Every command parsed once; `parsed` counts them.
PairedSide AdvanceParse(std::shared_ptr<Loaded> l, std::shared_ptr<int64_t> parsed) {
  return {[l, parsed] {
    static_cast<void>(l->script->GotoCommand(-1));
    while (l->script->Advance(1, true)) ++*parsed;
  }, {}};
}

void BM_PeerScan(benchmark::State& state) {
  const PairedSide side = PeerScan();
  for (auto _ : state) side.run();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
}

void BM_Preprocess(benchmark::State& state) {
  auto l = std::make_shared<Loaded>();
  if (const std::string why = l->Check(); !why.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  const PairedSide side = Preprocess(l);
  for (auto _ : state) side.run();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
}

void BM_PeerCommandScan(benchmark::State& state) {
  const PairedSide side = PeerCommandScan();
  for (auto _ : state) side.run();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * TextCommands()));
}

void BM_AdvanceParse(benchmark::State& state) {
  auto l = std::make_shared<Loaded>();
  auto parsed = std::make_shared<int64_t>(0);
  const PairedSide side = AdvanceParse(l, parsed);
  for (auto _ : state) side.run();
  state.SetItemsProcessed(*parsed);
}

BENCHMARK(BM_PeerScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Preprocess)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerCommandScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdvanceParse)->Unit(benchmark::kMillisecond);

void RegisterPairs() {
  RegisterPaired("Preprocess", [] {
    auto l = std::make_shared<Loaded>();
    return PairedSides{Preprocess(l), PeerScan(), [l] { return l->Check(); }};
  });
  RegisterPaired("AdvanceParse", [] {
    auto l = std::make_shared<Loaded>();
    auto parsed = std::make_shared<int64_t>(0);
    return PairedSides{AdvanceParse(l, parsed), PeerCommandScan(), [l, parsed] {
                         if (const std::string why = l->Check(); !why.empty()) return why;
                         // Every call parses the whole index, no more and no less.
                         return *parsed % l->indexed == 0 ? std::string() : std::string("a parse pass stopped early");
                       }};
  });
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RegisterPairs();
  CTimingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double mb = static_cast<double>(Text().size()) / 1e6;
  const double mcmd = static_cast<double>(TextCommands()) / 1e6;
  std::printf("\nscript of %.2f MB, %zu commands, every one indexed (limit %u)\n", mb, TextCommands(),
              CScript::kMaxCommands);
  auto rates = [&](const char* what, const char* key, double amount, const char* unit) {
    const auto it = PairedFigures().find(key);
    if (it == PairedFigures().end() || it->second.oursSeconds <= 0 || it->second.peerSeconds <= 0) return;
    std::printf("%-14s %10.1f %s, memchr %10.1f %s\n", what, amount / it->second.oursSeconds, unit,
                amount / it->second.peerSeconds, unit);
  };
  rates("preprocess", "Preprocess", mb, "MB/s");
  rates("parse", "AdvanceParse", mcmd, "Mcmd/s");
  PrintPairedHeading("the same script");
  PrintPaired("preprocess (load + index)", "Preprocess", "memcpy + memchr");
  PrintPaired("parse (Advance per command)", "AdvanceParse", "memchr per command");
  benchmark::Shutdown();
  return 0;
}
