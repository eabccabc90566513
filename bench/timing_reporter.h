// What every benchmark program prints its figures from: the console output
// as usual, each run's time kept by benchmark name, and the ratios against
// a peer measured in paired rounds.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Times by benchmark name: real time in each benchmark's own unit, or CPU
// seconds (see CTimingReporter).
inline std::map<std::string, double>& Timings() {
  static std::map<std::string, double> t;
  return t;
}

class CTimingReporter : public benchmark::ConsoleReporter {
 public:
  enum Measure { kRealTime, kCpuSeconds };
  explicit CTimingReporter(Measure measure = kRealTime) : measure_(measure) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        Timings()[r.benchmark_name()] = measure_ == kRealTime
                                            ? r.GetAdjustedRealTime()
                                            : r.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  Measure measure_;
};

// ---------------------------------------------------------------------------
// Paired rounds
// ---------------------------------------------------------------------------
//
// Two benchmarks run one after the other see different machines: the clock
// steps, the caches and the neighbours change, and a ratio of separate runs
// moved by 2x between two runs. So every ratio comes from one loop that
// alternates the two: each round times a batch of ours, then a batch of the
// peer, and the figure is the median of the rounds' ratios (the peer's time
// per call over ours: above 1 means ours is faster). Each iteration of the
// registered benchmark is one round, so --benchmark_min_time sets how many.

// One side of a pair: `run` is timed; `prepare`, when set, runs before each
// call untimed (a cold cache made cold again).
struct PairedSide {
  std::function<void()> run;
  std::function<void()> prepare;
};

struct PairedSides {
  PairedSide ours, peer;
  // After the rounds: empty, or why the figure does not count (ours did
  // not do the work it was meant to).
  std::function<std::string()> check;
};

struct PairedFigure {
  double ratio = 0;        // median of peer / ours per round
  int rounds = 0;
  double oursSeconds = 0;  // median time of one call
  double peerSeconds = 0;
};

inline std::map<std::string, PairedFigure>& PairedFigures() {
  static std::map<std::string, PairedFigure> f;
  return f;
}

namespace paired_detail {

// A side takes at least this long per round, far above the clock's grain.
constexpr double kSideSeconds = 0.002;
constexpr int kMaxBatch = 1 << 20;

inline double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline double TimeBatch(const PairedSide& side, int batch) {
  if (!side.prepare) {
    const double start = Now();
    for (int i = 0; i < batch; ++i) side.run();
    return Now() - start;
  }
  double total = 0;
  for (int i = 0; i < batch; ++i) {
    side.prepare();
    const double start = Now();
    side.run();
    total += Now() - start;
  }
  return total;
}

inline int BatchFor(const PairedSide& side) {
  const double once = std::max(TimeBatch(side, 1), 1e-9);
  return static_cast<int>(std::clamp(std::ceil(kSideSeconds / once), 1.0, static_cast<double>(kMaxBatch)));
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace paired_detail

// The body of a paired benchmark: `make` builds both sides afresh for each
// run Google Benchmark makes of it (the last run is the one kept).
inline void RunPaired(benchmark::State& state, const std::string& key, const std::function<PairedSides()>& make) {
  using namespace paired_detail;
  const PairedSides sides = make();
  // One call each first, outside the rounds: first-touch page faults and
  // lazy set-up belong to neither.
  TimeBatch(sides.ours, 1);
  TimeBatch(sides.peer, 1);
  const int oursBatch = BatchFor(sides.ours), peerBatch = BatchFor(sides.peer);
  std::vector<double> ratios, ours, peer;
  for (auto _ : state) {
    const double o = TimeBatch(sides.ours, oursBatch) / oursBatch;
    const double p = TimeBatch(sides.peer, peerBatch) / peerBatch;
    ours.push_back(o);
    peer.push_back(p);
    ratios.push_back(p / std::max(o, 1e-12));
  }
  if (sides.check) {
    const std::string why = sides.check();
    if (!why.empty()) {
      state.SkipWithError(why.c_str());
      PairedFigures().erase(key);
      return;
    }
  }
  PairedFigure f;
  f.ratio = Median(ratios);
  f.rounds = static_cast<int>(ratios.size());
  f.oursSeconds = Median(ours);
  f.peerSeconds = Median(peer);
  PairedFigures()[key] = f;
  state.counters["ratio"] = f.ratio;
  state.counters["ours_us"] = f.oursSeconds * 1e6;
  state.counters["peer_us"] = f.peerSeconds * 1e6;
}

// Registers "Paired/<key>"; the figure is found under `key` afterwards.
inline benchmark::internal::Benchmark* RegisterPaired(const std::string& key, std::function<PairedSides()> make) {
  auto shared = std::make_shared<std::function<PairedSides()>>(std::move(make));
  return benchmark::RegisterBenchmark(("Paired/" + key).c_str(),
                                      [key, shared](benchmark::State& state) { RunPaired(state, key, *shared); })
      ->Unit(benchmark::kMillisecond);
}

// The heading every program prints above its ratios.
inline void PrintPairedHeading(const char* what) {
  std::printf("\n%s\nspeed against the peer, median of paired rounds (above 1 = ours faster):\n", what);
}

// One line: "<what>  vs <peer>  1.23x  (41 rounds)". Nothing when the pair
// was filtered out or failed its check.
inline void PrintPaired(const char* what, const std::string& key, const char* peer) {
  const auto it = PairedFigures().find(key);
  if (it == PairedFigures().end()) return;
  std::printf("%-34s vs %-22s %6.2fx  (%d rounds)\n", what, peer, it->second.ratio, it->second.rounds);
}
