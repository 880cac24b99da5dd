// Ratios between benchmarks of one run: each benchmark runs its repetitions,
// the median real time of each is kept, and the named ratios are printed as
// "ratio <name>=<value>" lines after the usual table.
#pragma once

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  struct Ratio {
    std::string name;
    std::string numerator;    // benchmark names, as registered, with their arguments if any
    std::string denominator;
  };
  // Colours only on a terminal, so a "ratio" line read from a pipe starts the line.
  explicit RatioReporter(std::vector<Ratio> ratios)
      : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular), ratios_(std::move(ratios)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
        // A benchmark of several arguments is also named with them ("BM_X/cores:0").
        if (!run.run_name.args.empty())
          medians_[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
      }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const Ratio& ratio : ratios_) {
      const auto top = medians_.find(ratio.numerator);
      const auto bottom = medians_.find(ratio.denominator);
      if (top == medians_.end() || bottom == medians_.end() || bottom->second <= 0) continue;
      std::printf("ratio %s=%.3f\n", ratio.name.c_str(), top->second / bottom->second);
    }
    std::fflush(stdout);
  }

 private:
  std::vector<Ratio> ratios_;
  std::map<std::string, double> medians_;
};

// The command line with random interleaving asked for first, so that a later
// flag of the caller's still wins: the load of the moment then weighs on the
// benchmarks of a ratio alike.
inline std::vector<char*> InterleavedArguments(int argc, char** argv) {
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> args(argv, argv + argc);
  args.insert(args.begin() + 1, interleave);
  return args;
}
