// The sizes the benchmark runs and the measurement of one size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/generator.h"
#include "bench/variants.h"

namespace trevask::bench {

struct CaseShape {
    std::int32_t taxa = 0;
    std::int64_t columns = 0;
    std::int32_t datasets = 1;
    std::string kind;  // what sets the case apart, e.g. "dense line"; empty for the realistic default
    gen::Layout layout = gen::Layout::Evolved;
    std::int32_t indelsPerKilo = 12;
    bool longIndels = true;
    std::int32_t lineWidth = 60;  // 0: one line per sequence
    std::uint64_t seed = 0;       // the generator's: the case's place in its plan, counted from 1
    bool alsoAll = false;  // also write the files for other programs (--also all)
    bool alsoMap = false;  // also write the picture of the gaps (--also map)
    Variant variant = Variant::None;  // the generated files rewritten, and coded as that needs
    std::int64_t cells() const { return static_cast<std::int64_t>(taxa) * columns * datasets; }
    std::string label() const;  // e.g. "4 x 500 x 25000" or "dense line 2 x 100000000"
};

// Two cases whose time ratio is judged against their size ratio.
struct GrowthPair {
    std::size_t smaller = 0;
    std::size_t larger = 0;
};

// A case run with --also all, judged against the same case without.
struct AlsoPair {
    std::size_t plain = 0;
    std::size_t also = 0;
};

// A case judged against another of the same size: protein against DNA, taxa matched by
// name against the files padded by hand.
struct VariantPair {
    std::size_t base = 0;
    std::size_t variant = 0;
    double timeLimit = 1;     // the variant's time at most this many times the base's
    bool memoryToo = false;   // and its peak memory at most the base's
};

struct CasePlan {
    std::vector<CaseShape> cases;
    std::vector<GrowthPair> growth;
    std::vector<AlsoPair> also;
    std::vector<AlsoPair> map;  // a case run with --also map, against the same case without
    std::vector<VariantPair> variants;
};

CasePlan fullPlan();
CasePlan quickPlan();

struct BenchOptions {
    unsigned threads = 0;  // 0: one per core, as the command-line program does; each case runs on one thread too
    std::string dir;       // where the files go; made and removed when empty
    int repeats = 0;       // 0: chosen by size
    bool keepFiles = false;
    bool inPlace = false;  // write the output in place, as the desktop program does
};

// The runs of one case on one thread count.
struct RunFigures {
    double seconds = 0;          // the coding run, best of the repeats
    double readSeconds = 0;      // of the best run: reading the datasets
    double scanSeconds = 0;      // of the best run: the gap scans
    double userSeconds = 0;      // of the best run: CPU time of all threads
    double systemSeconds = 0;
    std::int64_t peakBytes = 0;  // of the coding run's process, largest of the repeats
    std::int64_t minorFaults = 0;  // of the best run
};

struct CaseFigures {
    CaseShape shape;
    bool ok = false;
    std::string failure;
    std::int64_t gaps = 0;          // over all datasets of the case
    std::int64_t inputBytes = 0;    // over all datasets
    std::int64_t outputBytes = 0;
    std::int64_t alsoBytes = 0;   // the files for other programs, with --also all or map
    std::int64_t heldGapCells = 0;  // with --also all: taxa x all gaps, the gap states kept to the end
    std::int64_t largestNeed = 0;   // max over datasets of its bytes + taxa x its gaps + 16 x its gaps
    double generateSeconds = 0;
    double floorSeconds = 0;        // plain I/O on the same files, best of three per repeat
    RunFigures all;                 // on the benchmark's thread count
    RunFigures single;              // on one thread (a copy of `all` when that is one thread)
    int repeats = 1;
};

// Generates the case's files under `dir`, runs the coding run on them in a child
// process as the command-line program (or, with inPlace, the desktop program) does, measures the I/O floor, and cleans up.
CaseFigures runCase(const CaseShape& shape, std::uint64_t seed, const std::string& dir,
                    const BenchOptions& options);

}  // namespace trevask::bench
