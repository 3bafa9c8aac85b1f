// Printing the benchmark's figures and judging them against the performance targets.
#pragma once

#include <cstdint>
#include <vector>

#include "bench/bench_cases.h"

namespace trevask::bench {

// Memory a run may use beyond its data: code, libraries, stacks, I/O buffers.
inline constexpr std::int64_t MemorySlack = 32ll << 20;

void printHeader(const BenchOptions& options, unsigned cores, std::int64_t parentPeakBytes);
void printCase(const CaseFigures& f);
void printGrowth(const std::vector<CaseFigures>& figures);
void printPhases(const std::vector<CaseFigures>& figures);
// Prints PASS or FAIL for every target; judging never stops the program.
void printTargets(const CasePlan& plan, const std::vector<CaseFigures>& figures);

}  // namespace trevask::bench
