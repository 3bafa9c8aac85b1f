// The sizes the benchmark runs and the measurement of one size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace trevask::bench {

struct CaseShape {
    std::int32_t taxa = 0;
    std::int64_t columns = 0;
    std::int32_t datasets = 1;
    std::int64_t cells() const { return static_cast<std::int64_t>(taxa) * columns * datasets; }
    std::string label() const;  // e.g. "4 x 500 x 25000"
};

// Two cases whose time ratio is judged against their size ratio.
struct GrowthPair {
    std::size_t smaller = 0;
    std::size_t larger = 0;
};

struct CasePlan {
    std::vector<CaseShape> cases;
    std::size_t floorCase = 0;  // the case whose time is judged against its I/O floor
    std::vector<GrowthPair> growth;
};

CasePlan fullPlan();
CasePlan quickPlan();

struct BenchOptions {
    unsigned threads = 0;  // 0: one per core, as the command-line program does
    std::string dir;       // where the files go; made and removed when empty
    int repeats = 0;       // 0: chosen by size
    bool keepFiles = false;
    bool inPlace = false;  // write the output in place, as the desktop program does
};

struct CaseFigures {
    CaseShape shape;
    bool ok = false;
    std::string failure;
    std::int64_t gaps = 0;          // over all datasets of the case
    std::int64_t inputBytes = 0;    // over all datasets
    std::int64_t outputBytes = 0;
    std::int64_t largestNeed = 0;   // max over datasets of its bytes + taxa x its gaps
    double generateSeconds = 0;
    double seconds = 0;             // the coding run, best of the repeats
    double floorSeconds = 0;        // plain I/O on the same files, best of three per repeat
    double readSeconds = 0;         // of the best run: reading the datasets
    double scanSeconds = 0;         // of the best run: the gap scans
    std::int64_t peakBytes = 0;     // of the coding run's process, largest of the repeats
    int repeats = 1;
};

// Generates the case's files under `dir`, runs the coding run on them in a child
// process as the command-line program (or, with inPlace, the desktop program) does, measures the I/O floor, and cleans up.
CaseFigures runCase(const CaseShape& shape, std::uint64_t seed, const std::string& dir,
                    const BenchOptions& options);

}  // namespace trevask::bench
