// Printing the benchmark's figures and judging them against the performance targets.
#pragma once

#include <cstdint>
#include <vector>

#include "bench/bench_cases.h"

namespace trevask::bench {

// Memory a run may use beyond its data: code, libraries, stacks, I/O buffers.
inline constexpr std::int64_t MemorySlack = 64ll << 20;

// The peak memory a case may reach: its largest dataset's bytes, gap matrix and 16 bytes
// per gap, the slack, and, written in place, the first pass read back whole.
std::int64_t memoryBound(const CaseFigures& f, bool inPlace);

void printHeader(const BenchOptions& options, unsigned cores, std::int64_t parentPeakBytes);
void printCase(const CaseFigures& f);
void printGrowth(const std::vector<CaseFigures>& figures);
void printPhases(const std::vector<CaseFigures>& figures);
// Prints PASS or FAIL for every target; judging never stops the program.
void printTargets(const CasePlan& plan, const std::vector<CaseFigures>& figures, bool inPlace);

}  // namespace trevask::bench
