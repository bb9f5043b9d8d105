// The run's summary table (see summary.h).
#include "bench/summary.h"

#include <algorithm>
#include <cstdio>

namespace tarvik_bench {

namespace {

// Gathers benchmark times while the console output goes on as usual, then prints them as a table
// of ratios. ReportRuns brings each measured run to nanoseconds and files it by name; time_ns and
// repeated read medians and sorted samples from there. print_summary comes after the benchmarks
// have run and counts missed goals and missing figures as it prints.
double unit_ns(benchmark::TimeUnit unit) {
  switch (unit) {
    case benchmark::kNanosecond:
      return 1;
    case benchmark::kMicrosecond:
      return 1e3;
    case benchmark::kMillisecond:
      return 1e6;
    case benchmark::kSecond:
      return 1e9;
  }
  return 1;
}

// The heading and the data rows share this format, which keeps the columns aligned; a longer text
// isn't cut but pushes the rest of its row to the right.
void print_row(const std::string& label, const std::string& figure, const std::string& reference,
               const std::string& ratio, const std::string& goal, const std::string& met) {
  std::printf("%-52s %14s %14s %9s %9s %5s\n", label.c_str(), figure.c_str(), reference.c_str(), ratio.c_str(),
              goal.c_str(), met.c_str());
}

}  // namespace

CollectingReporter::CollectingReporter(bool color)
    : benchmark::ConsoleReporter(color ? OO_ColorTabular : OO_Tabular) {}

void CollectingReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    // With repetitions, Google Benchmark also reports aggregates such as mean and median; counted
    // as samples, they would distort the median taken here.
    if (run.run_type != Run::RT_Iteration) continue;
    // The bare registered name, without suffixes such as the one for real time, so that it matches
    // the names in a Comparison.
    const std::string name = run.run_name.function_name;
    if (samples_ns_.find(name) == samples_ns_.end() && failed_.count(name) == 0) order_.push_back(name);
    // Failure is final for a name: its earlier samples go, and the check below ignores later good
    // runs.
    if (run.error_occurred) {
      failed_.insert(name);
      samples_ns_.erase(name);
      continue;
    }
    if (failed_.count(name) != 0) continue;
    samples_ns_[name].push_back(run.GetAdjustedRealTime() * unit_ns(run.time_unit));
  }
  ConsoleReporter::ReportRuns(runs);
}

bool CollectingReporter::time_ns(const std::string& name, double& out) const {
  const auto it = samples_ns_.find(name);
  if (it == samples_ns_.end()) return false;
  std::vector<double> sorted = it->second;
  std::sort(sorted.begin(), sorted.end());
  const std::size_t n = sorted.size();
  // Samples 10, 20, 40 give 20, and 10, 20, 40, 50 give (20 + 40) / 2 = 30. The list is never
  // empty, since an entry is made only when a sample is pushed.
  out = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  return true;
}

std::vector<std::pair<std::string, std::vector<double>>> CollectingReporter::repeated() const {
  std::vector<std::pair<std::string, std::vector<double>>> result;
  for (const std::string& name : order_) {
    const auto it = samples_ns_.find(name);
    if (it == samples_ns_.end() || it->second.size() < 2) continue;
    std::vector<double> sorted = it->second;
    std::sort(sorted.begin(), sorted.end());
    result.emplace_back(name, std::move(sorted));
  }
  return result;
}

// The unit is chosen before rounding, so 999.96 gives "1000.0 ns" while 1000 gives "1.00 us".
std::string format_time(double ns) {
  char text[32];
  if (ns < 1e3) {
    std::snprintf(text, sizeof text, "%.1f ns", ns);
  } else if (ns < 1e6) {
    std::snprintf(text, sizeof text, "%.2f us", ns / 1e3);
  } else if (ns < 1e9) {
    std::snprintf(text, sizeof text, "%.2f ms", ns / 1e6);
  } else {
    std::snprintf(text, sizeof text, "%.2f s", ns / 1e9);
  }
  return text;
}

namespace {

// A spread wider than this is worth a word under the table.
constexpr double kWideSpread = 1.15;

void print_spread(const CollectingReporter& reporter) {
  const auto repeated = reporter.repeated();
  if (repeated.empty()) return;
  std::printf("\nRepeated figures (real time per iteration over the runs: min, median, max, max/min)\n");
  bool wide = false;
  for (const auto& entry : repeated) {
    const std::vector<double>& samples = entry.second;
    double median = 0;
    reporter.time_ns(entry.first, median);
    // The samples arrive sorted, so this is max over min: 100 and 120 give 1.20 and a star, 100
    // and 110 give 1.10 and none.
    const double spread = samples.back() / samples.front();
    wide = wide || spread > kWideSpread;
    std::printf("%-52s %2zu runs %12s %12s %12s %6.2f%s\n", entry.first.c_str(), samples.size(),
                format_time(samples.front()).c_str(), format_time(median).c_str(),
                format_time(samples.back()).c_str(), spread, spread > kWideSpread ? " *" : "");
  }
  if (wide) {
    std::printf("* spread above %.2f. On a jsondoc line alone it is the heap's history: every node and text\n"
                "  is an allocation of its own, so a round's time depends on what the rounds before left in\n"
                "  the allocator. On the references as well, the machine was busy.\n",
                kWideSpread);
  }
}

}  // namespace

int print_summary(const CollectingReporter& reporter, const std::vector<Comparison>& comparisons,
                  const std::vector<TextLine>& extra_lines, bool smoke, int& missing) {
  print_spread(reporter);
  int missed = 0;
  missing = 0;
  std::printf("\nSummary (ratio = figure / reference, medians; goal: ratio at most the figure shown)\n");
  if (smoke) std::printf("A smoke run: every figure comes from one iteration, so no goal is judged.\n");
  print_row("figure", "value", "reference", "ratio", "goal", "met");
  for (const Comparison& c : comparisons) {
    double figure = 0;
    double reference = 0;
    const bool have = reporter.time_ns(c.figure, figure) && reporter.time_ns(c.reference, reference);
    std::string goal = "-";
    if (c.goal_max_ratio > 0) {
      char text[16];
      std::snprintf(text, sizeof text, "<= %.2f", c.goal_max_ratio);
      goal = text;
    }
    if (!have) {
      print_row(c.label, "missing", "missing", "-", goal, c.goal_max_ratio > 0 && !smoke ? "NO" : "-");
      if (c.goal_max_ratio > 0 && !smoke) ++missed;
      ++missing;
      continue;
    }
    figure /= c.figure_count;
    reference /= c.reference_count;
    const double ratio = figure / reference;
    char ratio_text[16];
    // A ratio far below 1 (a figure against a quadratic yardstick) keeps its digits.
    std::snprintf(ratio_text, sizeof ratio_text, ratio < 0.01 ? "%.5f" : "%.2f", ratio);
    std::string met = "-";
    if (c.goal_max_ratio > 0) {
      if (smoke) {
        met = "smoke";
      } else {
        met = ratio <= c.goal_max_ratio ? "yes" : "NO";
        if (ratio > c.goal_max_ratio) ++missed;
      }
    }
    print_row(c.label, format_time(figure), format_time(reference), ratio_text, goal, met);
  }
  for (const TextLine& line : extra_lines) {
    const bool judged = line.met == "yes" || line.met == "NO";
    print_row(line.label, line.figure, line.reference, line.ratio, line.goal, smoke && judged ? "smoke" : line.met);
    if (line.met == "NO" && !smoke) ++missed;
    if (line.figure == "child failed") ++missing;
  }
  return missed;
}

}  // namespace tarvik_bench
