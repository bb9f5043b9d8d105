// The benchmark run's summary: a console reporter that also keeps the time of every
// benchmark by name, and the table that sets each figure beside its reference as a ratio,
// with the goal where one is set.
//
// Thread safety: used by the benchmark run's main thread only.
#ifndef TARVIK_BENCH_SUMMARY_H
#define TARVIK_BENCH_SUMMARY_H

#include <benchmark/benchmark.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tarvik_bench {

// Prints as the console reporter does and records each run's real time per iteration in
// nanoseconds under the benchmark's name. A benchmark registered several times under one
// name (rounds) or repeated gives one sample per run; one failed run makes it missing.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  // color: whether the console lines carry colour codes (--benchmark_color).
  explicit CollectingReporter(bool color);
  void ReportRuns(const std::vector<Run>& runs) override;
  // The median of name's samples in nanoseconds per iteration; false when it did not run or
  // failed.
  bool time_ns(const std::string& name, double& out) const;
  // Every benchmark that has more than one sample, in the order of its first run, with its
  // samples sorted.
  std::vector<std::pair<std::string, std::vector<double>>> repeated() const;

 private:
  std::map<std::string, std::vector<double>> samples_ns_;
  std::vector<std::string> order_;
  std::set<std::string> failed_;
};

// One line of the table: figure / reference, each time divided by its count first (so a
// pull of 5,000 messages compares per message with an insert of 10,000).
struct Comparison {
  std::string label;
  std::string figure;
  double figure_count = 1;
  std::string reference;
  double reference_count = 1;
  double goal_max_ratio = 0;  // 0: no goal, the reference is a floor or a yardstick
};

// A line whose values were measured outside Google Benchmark (memory), already as text.
struct TextLine {
  std::string label;
  std::string figure;
  std::string reference;
  std::string ratio;
  std::string goal;
  std::string met;
};

// Prints the spread of every repeated benchmark and then the table to stdout, and returns
// the number of goals not met; missing is set to the number of lines whose figure or
// reference did not run or failed. A smoke run's figures come from one iteration each: no
// goal is judged then, and the result is 0.
int print_summary(const CollectingReporter& reporter, const std::vector<Comparison>& comparisons,
                  const std::vector<TextLine>& extra_lines, bool smoke, int& missing);

// A time in ns as a short text with its unit ("12.3 us").
std::string format_time(double ns);

}  // namespace tarvik_bench

#endif
