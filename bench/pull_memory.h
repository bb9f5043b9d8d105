// Peak memory of one pull per size: each pull runs in a child process of its own (this
// executable started again in child mode) against the parent's loopback server, and reports
// its peak resident size (VmHWM), so one size's peak cannot hide in another's.
//
// Thread safety: main thread only; the child mode runs alone in its process.
#ifndef TARVIK_BENCH_PULL_MEMORY_H
#define TARVIK_BENCH_PULL_MEMORY_H

#include <cstddef>
#include <vector>

#include "bench/summary.h"

namespace tarvik_bench {

// The child's first argument.
extern const char kPullChildFlag[];

// Child mode: argv holds the flag, base URL, CA file and the expected message count. Pulls
// once, prints "received=N maxrss_kb=K" and returns the exit status.
int run_pull_child(int argc, char** argv);

// Runs a child with no message (the baseline) and one per size, prints each peak and the
// per-message growth, and adds the lines of the summary table. Growth per message of a step
// must not exceed 1.5 times that of the step before (plus 512 KB of slack) for the goal to
// be met; a step that grew less than 1 MB is too small to serve as the yardstick.
void measure_pull_memory(const std::vector<std::size_t>& sizes, std::vector<TextLine>& lines);

}  // namespace tarvik_bench

#endif
