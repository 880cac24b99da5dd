// Prints, after the usual console output, one line "ratio <name>=<value>" per
// pair of benchmarks: the median real time of the first over that of the
// second. Both must run with repetitions so their medians exist.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  struct Ratio {
    std::string name, numerator, denominator;  // benchmark function names
  };

  explicit RatioReporter(std::vector<Ratio> ratios) : ratios_(std::move(ratios)) {}

  void ReportRuns(const std::vector<Run>& reports) override {
    ConsoleReporter::ReportRuns(reports);
    for (const Run& run : reports)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const Ratio& ratio : ratios_) {
      auto top = medians_.find(ratio.numerator), bottom = medians_.find(ratio.denominator);
      if (top == medians_.end() || bottom == medians_.end() || bottom->second <= 0) continue;
      std::printf("ratio %s=%.2f\n", ratio.name.c_str(), top->second / bottom->second);
    }
    std::fflush(stdout);
  }

 private:
  std::vector<Ratio> ratios_;
  std::map<std::string, double> medians_;  // by function name, in each run's time unit
};
