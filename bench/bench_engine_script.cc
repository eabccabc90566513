// Script loading and parsing against the plainest possible pass over the
// same text: memchr for "/", which is the least any command index costs.
//   preprocessing: MB/s of LoadMainScript (read + rewrite + index)
//   parsing:       commands per second of Advance(1, true)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "engine/script.h"
#include "engine/work_memory.h"
#include "media/file_source.h"

namespace {

// A scenario of the usual mix: messages with names, voices and Japanese
// text over lines, waits, pictures, labels, comments and jumps.
std::string MakeScript(size_t targetBytes) {
  std::string s;
  s.reserve(targetBytes + 512);
  int n = 0;
  while (s.size() < targetBytes) {
    char line[512];
    std::snprintf(line, sizeof(line),
                  "; scene %d\r\n#L%d\r\n"
                  "/READ <BG> \"bg\\room%02d.bmp\"\r\n"
                  "/CHANGE <CHR_1> \"chr\\a%02d.bmp\" (CENTER) [32]\r\n"
                  "/MES [%d] '\x81\x79\x89\xD4\x8E\x71\x81\x7A' \"voice\\%05d.ogg\"\r\n"
                  "\x8D\xA1\x93\xFA\x82\xCD\x82\xA2\x82\xA2\x93\x56\x8B\x43\x82\xBE\x82\xCB\x81\x42\r\n"
                  "$name\x82\xB3\x82\xF1\x81\x41\x82\xC7\x82\xA4\x82\xB7\x82\xE9\x81\x48\r\n"
                  "/MESWAIT\r\n"
                  "/IF [$A==%d] <5>\r\n/JUMP @L%d\r\n/ENDIF\r\n",
                  n, n, n % 100, n % 100, n, n, n % 7, n / 2);
    s += line;
    ++n;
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
  static const std::string text = MakeScript(8 << 20);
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

// Peer: copy the text (as a load does) and find every "/".
void BM_PeerScan(benchmark::State& state) {
  const std::string& text = Text();
  auto buffer = std::make_unique<uint8_t[]>(text.size());
  for (auto _ : state) {
    std::memcpy(buffer.get(), text.data(), text.size());
    benchmark::DoNotOptimize(CountCommands(buffer.get(), text.size()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Preprocess(benchmark::State& state) {
  CSourceFile files;
  files.text = Text();
  CWorkMemory memory;
  CScript script(&memory, &files, nullptr);
  for (auto _ : state) {
    benchmark::DoNotOptimize(script.LoadMainScript("bench.scx"));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * files.text.size()));
}

// Peer for parsing: per command, find the next "/" with memchr.
void BM_PeerCommandScan(benchmark::State& state) {
  const std::string& text = Text();
  size_t commands = CountCommands(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(CountCommands(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * commands));
}

void BM_AdvanceParse(benchmark::State& state) {
  CSourceFile files;
  files.text = Text();
  CWorkMemory memory;
  memory.Set("name", "\x82\xA0");
  memory.Set("A", "3");
  CScript script(&memory, &files, nullptr);
  script.LoadMainScript("bench.scx");
  int64_t commands = 0;
  for (auto _ : state) {
    script.GotoCommand(-1);
    while (script.Advance(1, true)) ++commands;
  }
  state.SetItemsProcessed(commands);
}

BENCHMARK(BM_PeerScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Preprocess)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerCommandScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdvanceParse)->Unit(benchmark::kMillisecond);

// Keeps the rates of every run so the ratios can be printed at the end.
class CRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
      perIteration[run.benchmark_name()] = seconds;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> perIteration;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  CRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& t = reporter.perIteration;
  const double mb = static_cast<double>(Text().size()) / 1e6;
  size_t commands = CountCommands(reinterpret_cast<const uint8_t*>(Text().data()), Text().size());
  auto report = [&](const char* what, const char* ours, const char* peer, double amount, const char* unit) {
    if (!t.count(ours) || !t.count(peer)) return;
    std::printf("%-14s %10.1f %s vs memchr %10.1f %s: %.2fx the peer's time\n", what, amount / t[ours], unit,
                amount / t[peer], unit, t[ours] / t[peer]);
  };
  report("preprocess", "BM_Preprocess", "BM_PeerScan", mb, "MB/s");
  report("parse", "BM_AdvanceParse", "BM_PeerCommandScan", static_cast<double>(commands) / 1e6, "Mcmd/s");
  benchmark::Shutdown();
  return 0;
}
