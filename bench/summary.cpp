// The run's summary table (see summary.h).
#include "bench/summary.h"

#include <cstdio>

namespace tarvik_bench {

namespace {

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

void print_row(const std::string& label, const std::string& figure, const std::string& reference,
               const std::string& ratio, const std::string& goal, const std::string& met) {
  std::printf("%-52s %14s %14s %9s %9s %4s\n", label.c_str(), figure.c_str(), reference.c_str(), ratio.c_str(),
              goal.c_str(), met.c_str());
}

}  // namespace

void CollectingReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    // With repetitions the median stands for the benchmark; without, its one run.
    const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    if (run.run_type != Run::RT_Iteration && !median) continue;
    const std::string name = run.run_name.function_name;
    if (!median && run.repetitions > 1) continue;
    if (run.error_occurred) {
      times_ns_.erase(name);
      continue;
    }
    times_ns_[name] = run.GetAdjustedRealTime() * unit_ns(run.time_unit);
  }
  ConsoleReporter::ReportRuns(runs);
}

bool CollectingReporter::time_ns(const std::string& name, double& out) const {
  const auto it = times_ns_.find(name);
  if (it == times_ns_.end()) return false;
  out = it->second;
  return true;
}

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

int print_summary(const CollectingReporter& reporter, const std::vector<Comparison>& comparisons,
                  const std::vector<TextLine>& extra_lines, int& missing) {
  int missed = 0;
  missing = 0;
  std::printf("\nSummary (ratio = figure / reference; goal: ratio at most the figure shown)\n");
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
      print_row(c.label, "missing", "missing", "-", goal, c.goal_max_ratio > 0 ? "NO" : "-");
      if (c.goal_max_ratio > 0) ++missed;
      ++missing;
      continue;
    }
    figure /= c.figure_count;
    reference /= c.reference_count;
    const double ratio = figure / reference;
    char ratio_text[16];
    std::snprintf(ratio_text, sizeof ratio_text, "%.2f", ratio);
    std::string met = "-";
    if (c.goal_max_ratio > 0) {
      met = ratio <= c.goal_max_ratio ? "yes" : "NO";
      if (ratio > c.goal_max_ratio) ++missed;
    }
    print_row(c.label, format_time(figure), format_time(reference), ratio_text, goal, met);
  }
  for (const TextLine& line : extra_lines) {
    print_row(line.label, line.figure, line.reference, line.ratio, line.goal, line.met);
    if (line.met == "NO") ++missed;
    if (line.figure == "child failed") ++missing;
  }
  return missed;
}

}  // namespace tarvik_bench
