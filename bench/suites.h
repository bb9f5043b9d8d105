// The benchmark suites. Each registers its benchmarks with Google Benchmark and adds the
// lines of the summary table that compare them.
//
// Thread safety: call from main before the run, on one thread.
#ifndef TARVIK_BENCH_SUITES_H
#define TARVIK_BENCH_SUITES_H

#include <vector>

#include "bench/summary.h"

namespace tarvik_bench {

// smoke: every benchmark once, at the smallest size that still exercises it.
struct Settings {
  bool smoke = false;
  bool on_disk = false;  // the databases on disk (--db-on-disk), where every commit flushes
};

// Applies the run settings to one registered benchmark (real time in microseconds, one
// iteration under smoke).
benchmark::internal::Benchmark* configure(benchmark::internal::Benchmark* b, const Settings& settings);

void register_json_benchmarks(const Settings& settings, std::vector<Comparison>& table);
void register_store_benchmarks(const Settings& settings, std::vector<Comparison>& table);
void register_escaped_text_benchmarks(const Settings& settings, std::vector<Comparison>& table);
void register_pull_benchmarks(const Settings& settings, std::vector<Comparison>& table);

}  // namespace tarvik_bench

#endif
