// What every benchmark program prints its ratios from: the console output
// as usual, and each run's time kept by benchmark name.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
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
