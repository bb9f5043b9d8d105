// The benchmark run: the JSON, store (also with long escaped texts) and pull benchmarks with
// their references, then the peak memory of each pull size, then the summary table.
//   tarvik_bench [--smoke] [--db-on-disk] [--no-memory] [Google Benchmark flags]
// --smoke runs every benchmark once at a minimal size; its figures judge no goal. The
// databases live under /dev/shm unless --db-on-disk is given, so that the figures show the
// library's own work rather than the disk's flush latency (each autocommit insert waits for
// one).
// Exits 1 when a benchmark failed or a figure is missing; goals not met are reported only.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/pull_memory.h"
#include "bench/suites.h"
#include "bench/summary.h"

namespace tarvik_bench {

benchmark::internal::Benchmark* configure(benchmark::internal::Benchmark* b, const Settings& settings) {
  b->UseRealTime()->Unit(benchmark::kMicrosecond);
  if (settings.smoke) b->Iterations(1);
  return b;
}

}  // namespace tarvik_bench

int main(int argc, char** argv) {
  using namespace tarvik_bench;
  if (argc > 1 && std::strcmp(argv[1], kPullChildFlag) == 0) return run_pull_child(argc, argv);

  Settings settings;
  bool on_disk = false;
  bool memory = true;
  // Google Benchmark applies --benchmark_color only to a reporter it makes itself.
  const char* color = "auto";
  constexpr char kColorFlag[] = "--benchmark_color=";
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::strncmp(argv[i], kColorFlag, sizeof kColorFlag - 1) == 0) color = argv[i] + sizeof kColorFlag - 1;
    if (i > 0 && std::strcmp(argv[i], "--smoke") == 0) {
      settings.smoke = true;
    } else if (i > 0 && std::strcmp(argv[i], "--db-on-disk") == 0) {
      on_disk = true;
    } else if (i > 0 && std::strcmp(argv[i], "--no-memory") == 0) {
      memory = false;
    } else {
      args.push_back(argv[i]);
    }
  }
  const bool in_memory = !on_disk && access("/dev/shm", W_OK) == 0;
  if (in_memory) setenv("TMPDIR", "/dev/shm", 1);
  settings.on_disk = !in_memory;
  const char* tmp = std::getenv("TMPDIR");
  std::printf("databases under %s\n", tmp != nullptr ? tmp : "the system's temporary folder");

  std::vector<Comparison> table;
  register_json_benchmarks(settings, table);
  register_store_benchmarks(settings, table);
  register_escaped_text_benchmarks(settings, table);
  register_pull_benchmarks(settings, table);

  int bench_argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&bench_argc, args.data());
  if (benchmark::ReportUnrecognizedArguments(bench_argc, args.data())) return 2;
  const bool colored = std::strcmp(color, "auto") == 0 ? isatty(STDOUT_FILENO) != 0
                                                       : std::strcmp(color, "true") == 0 || std::strcmp(color, "yes") == 0;
  CollectingReporter reporter(colored);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::vector<TextLine> lines;
  if (memory) {
    measure_pull_memory(settings.smoke ? std::vector<std::size_t>{5, 20} : std::vector<std::size_t>{50, 500, 5000},
                        lines);
  }
  int missing = 0;
  const int missed = print_summary(reporter, table, lines, settings.smoke, missing);
  if (settings.smoke) {
    std::printf("\nsmoke run: figures from one iteration each, goals not judged; %d figure(s) missing\n", missing);
  } else {
    std::printf("\n%d goal(s) not met, %d figure(s) missing\n", missed, missing);
  }
  return missing > 0 ? 1 : 0;
}
