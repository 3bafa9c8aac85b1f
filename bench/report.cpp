/*
 * Prints benchmark figures as fixed-width tables and then judges them as PASS or FAIL lines;
 * nothing is measured here. A case carries two runs, one on N threads and one on a single thread,
 * and the tables and targets are ratios or differences of those figures, computed by a few small
 * helpers that keep no state between calls. The header goes out before the case rows because it
 * names their columns. A failed case is reported or skipped before its timings enter any ratio, so
 * later code may rely on the figures it reads.
 */
#include "bench/report.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <tuple>

namespace trevask::bench {

namespace {

// Decimal megabytes, as the header text promises, so the 64 MiB of MemorySlack shows as 67.1.
double mega(std::int64_t bytes) { return static_cast<double>(bytes) / 1e6; }

const char* verdict(bool pass) { return pass ? "PASS" : "FAIL"; }

// Work that the run's time should be linear in: cells plus gap-matrix cells.
double work(const CaseFigures& f) {
    // A gap cell weighs as much as a dataset cell: 400,000 cells with 300 gaps over 50 taxa make
    // 415,000. The gap count is widened to double before the multiplication, so a large product
    // cannot overflow an integer.
    return static_cast<double>(f.shape.cells()) + static_cast<double>(f.gaps) * f.shape.taxa;
}

// The higher peak of the two runs, so a memory target holds only if both runs stay below it.
std::int64_t peak(const CaseFigures& f) { return std::max(f.all.peakBytes, f.single.peakBytes); }

// The divisor is at least 1, so a case without cells gives a finite number instead of a division
// by zero.
double nsPerCell(const CaseFigures& f, const RunFigures& run) {
    return run.seconds * 1e9 / static_cast<double>(std::max<std::int64_t>(f.shape.cells(), 1));
}

}  // namespace

std::int64_t memoryBound(const CaseFigures& f, bool inPlace) {
    // Gap matrix cells are added as one byte each. With a need of 100 MB, no held matrices and 50
    // MB of output, the bound is 117.1 MB when renamed into place and 167.1 MB in place.
    return f.largestNeed + f.heldGapCells + (inPlace ? f.outputBytes : 0) + MemorySlack;
}

void printHeader(const BenchOptions& options, unsigned cores, std::int64_t parentPeakBytes) {
    const std::string threads = options.threads == 0 ? "one per core" : std::to_string(options.threads);
    std::printf("trevask-bench: %u cores; threads: %s, and one; output %s; benchmark process peak %.1f MB\n", cores,
                threads.c_str(), options.inPlace ? "written in place" : "renamed into place", mega(parentPeakBytes));
    std::printf("Each case: datasets generated, then the coding run (as trevask-cli makes it; with\n"
                "--in-place as the desktop program does) in a child process on all threads and on one,\n"
                "best of the repeats, each from a synced file system with no output to replace;\n"
                "floor = reading the inputs and writing as many bytes as the output with plain 1 MiB\n"
                "read()/write() on the same files, best of three per repeat. N = the benchmark's\n"
                "thread count; ns/cell per dataset cell; MB = 10^6 bytes.\n\n");
    // The widths here match the row format in printCase field by field; change both together or
    // the columns drift apart.
    std::printf("%-26s %4s %6s %9s %8s %10s %10s %7s %7s %6s %7s %6s %7s %7s %7s %8s %6s\n", "case", "sets", "taxa",
                "columns", "gaps", "in MB", "out MB", "floor s", "1 thr s", "x flr", "N thr s", "x flr", "speedup",
                "ns/c 1", "ns/c N", "peak MB", "gen s");
    // Stdout is fully buffered when it goes to a file or pipe; flushing shows the header before
    // the first case is done.
    std::fflush(stdout);
}

void printCase(const CaseFigures& f) {
    if (!f.ok) {
        std::printf("%-26s FAILED: %s\n", f.shape.label().c_str(), f.failure.c_str());
    } else {
        // Both "x flr" columns divide a run's time by the same floor, and speedup is one-thread
        // time over N-thread time, so above 1 means threads helped. The casts to long long are
        // needed because %lld must match its argument exactly, whatever type std::int64_t is on
        // the platform.
        std::printf("%-26s %4d %6d %9lld %8lld %10.1f %10.1f %7.3f %7.3f %6.2f %7.3f %6.2f %7.2f %7.3f %7.3f %8.1f %6.2f\n",
                    f.shape.label().c_str(), f.shape.datasets, f.shape.taxa, static_cast<long long>(f.shape.columns),
                    static_cast<long long>(f.gaps), mega(f.inputBytes), mega(f.outputBytes), f.floorSeconds,
                    f.single.seconds, f.single.seconds / f.floorSeconds, f.all.seconds, f.all.seconds / f.floorSeconds,
                    f.single.seconds / f.all.seconds, nsPerCell(f, f.single), nsPerCell(f, f.all), mega(peak(f)),
                    f.generateSeconds);
    }
    std::fflush(stdout);
}

void printGrowth(const std::vector<CaseFigures>& figures) {
    std::printf("\nHow time grows (cells = datasets x taxa x columns; gap cells = gaps x taxa; N threads):\n");
    std::printf("%-26s %14s %14s %10s %18s\n", "case", "cells", "gap cells", "ns/cell", "ns/(cell+gap cell)");
    for (const CaseFigures& f : figures) {
        if (!f.ok) continue;
        // Both rates use the N-thread run. For 400,000 cells and 15,000 gap cells in 0.83 ms they
        // are 2.075 and 2.000 ns; if time is linear in the work, the last column stays level from
        // case to case while ns/cell rises with the gaps.
        std::printf("%-26s %14lld %14.0f %10.3f %18.3f\n", f.shape.label().c_str(),
                    static_cast<long long>(f.shape.cells()), static_cast<double>(f.gaps) * f.shape.taxa,
                    nsPerCell(f, f.all), f.all.seconds * 1e9 / work(f));
    }
}

namespace {

void printPhaseRow(const CaseFigures& f, const char* threads, const RunFigures& r) {
    // The write column is what remains of the wall time after reading and scanning, so the three
    // add up to the run's time. User and system time are summed over threads and can exceed it.
    std::printf("%-26s %4s %8.3f %8.3f %8.3f %8.3f %8.3f %9lld %8.3f\n", f.shape.label().c_str(), threads,
                r.readSeconds, r.scanSeconds, r.seconds - r.readSeconds - r.scanSeconds, r.userSeconds,
                r.systemSeconds, static_cast<long long>(r.minorFaults), f.floorSeconds);
}

}  // namespace

void printPhases(const std::vector<CaseFigures>& figures) {
    std::printf("\nWhere the run's time goes (wall time from its progress reports, so reading includes the first\n"
                "piece of the scan; write = blocks and assembly; user and system = CPU time of all threads):\n");
    std::printf("%-26s %4s %8s %8s %8s %8s %8s %9s %8s\n", "case", "thr", "read s", "scan s", "write s", "user s",
                "sys s", "faults", "floor s");
    for (const CaseFigures& f : figures) {
        if (!f.ok) continue;
        printPhaseRow(f, "1", f.single);
        printPhaseRow(f, "N", f.all);
    }
}

namespace {

// A run whose time is within `times` its I/O floor.
void floorTarget(const CaseFigures& f, const char* threads, const RunFigures& r, double times) {
    const double ratio = r.seconds / f.floorSeconds;
    std::printf("%s  %-26s %-3s thread(s) within %.1fx its I/O floor: %.3f s / %.3f s = %.2fx\n",
                verdict(ratio <= times), f.shape.label().c_str(), threads, times, r.seconds, f.floorSeconds, ratio);
}

// Threads must never cost time; a millisecond is within the clock's and the system's noise.
void threadTarget(const CaseFigures& f) {
    // The allowance is absolute, so it matters only for short runs: 10.8 ms against 10.0 ms
    // passes, 12 ms does not.
    const bool pass = f.all.seconds <= f.single.seconds + 0.001;
    std::printf("%s  %-26s threads never slower: N %.3f s, one %.3f s\n", verdict(pass), f.shape.label().c_str(),
                f.all.seconds, f.single.seconds);
}

// Linear growth allows 4.5x the time for 4x the work; the limit scales with the actual work ratio.
void growthTarget(const CaseFigures& a, const CaseFigures& b) {
    // The cast to void lets one statement print and leave the function. A pair with a failed
    // member counts as a FAIL, since no ratio can be formed.
    if (!a.ok || !b.ok) return void(std::printf("FAIL  growth %s -> %s: a run failed\n", a.shape.label().c_str(),
                                                b.shape.label().c_str()));
    const double workRatio = work(b) / work(a);
    const double timeRatio = b.all.seconds / a.all.seconds;
    // The factor is 1.125 per unit of work ratio: 4x the work allows 4.5x the time, 2x allows
    // 2.25x. The input ratio printed below is for information and has no part in the verdict.
    const double limit = 4.5 / 4.0 * workRatio;
    std::printf("%s  growth %s -> %s: input x%.2f, work x%.2f, time x%.2f (limit x%.2f)\n",
                verdict(timeRatio <= limit), a.shape.label().c_str(), b.shape.label().c_str(),
                static_cast<double>(b.inputBytes) / static_cast<double>(a.inputBytes), workRatio, timeRatio, limit);
}

// Writing the files for every other program beside the output costs at most 2.5 times
// the run without them (their PHYLIP files repeat the sequences).
void alsoTarget(const CaseFigures& plain, const CaseFigures& also) {
    if (!plain.ok || !also.ok) return void(std::printf("FAIL  %s: a run failed\n", also.shape.label().c_str()));
    // Judged on the N-thread runs alone.
    const double ratio = also.all.seconds / plain.all.seconds;
    std::printf("%s  %-26s within 2.5x the run without: %.3f s / %.3f s = %.2fx, %.1f MB more written\n",
                verdict(ratio <= 2.5), also.shape.label().c_str(), also.all.seconds, plain.all.seconds, ratio,
                mega(also.alsoBytes));
}

// The picture of the gaps costs at most a tenth more time and 32 MB more memory than the
// run without it.
void mapTarget(const CaseFigures& plain, const CaseFigures& map) {
    if (!plain.ok || !map.ok) return void(std::printf("FAIL  %s: a run failed\n", map.shape.label().c_str()));
    const double ratio = map.all.seconds / plain.all.seconds;
    // Printed beside the N-thread ratio but not judged.
    const double single = map.single.seconds / plain.single.seconds;
    // Negative when the run with the picture peaked lower, which passes.
    const std::int64_t more = peak(map) - peak(plain);
    std::printf("%s  %-26s within 1.1x the run without: N %.3f s / %.3f s = %.3fx, one %.3f s / %.3f s = %.3fx\n",
                verdict(ratio <= 1.1), map.shape.label().c_str(), map.all.seconds, plain.all.seconds, ratio,
                map.single.seconds, plain.single.seconds, single);
    // This verdict joins two conditions, the extra memory and the size of the picture file, so
    // either one can fail the line.
    std::printf("%s  %-26s at most 32 MB more memory: peak %.1f MB, %.1f MB more; picture %.1f MB (under 20)\n",
                verdict(more <= 32'000'000 && map.alsoBytes < 20'000'000), map.shape.label().c_str(), mega(peak(map)),
                mega(more), mega(map.alsoBytes));
}

constexpr std::int64_t PeakNoise = std::int64_t{512} << 10;

// Protein coding at the speed of DNA coding; taxa matched by name within a share of the
// time of the files padded by hand, and in no more memory.
void variantTarget(const CaseFigures& base, const CaseFigures& variant, const VariantPair& pair) {
    if (!base.ok || !variant.ok) return void(std::printf("FAIL  %s: a run failed\n", variant.shape.label().c_str()));
    // The tuples hold pointers, so the run figures are not copied. Each thread count gets its own
    // line and verdict.
    for (const auto& [name, b, v] : {std::tuple{"N", &base.all, &variant.all}, std::tuple{"1", &base.single, &variant.single}}) {
        const double ratio = v->seconds / b->seconds;
        // The peaks of two runs of the same data differ by the allocator's pieces (a few
        // hundred KB between repeats of one case): beyond that, the variant holds more.
        const bool memory = !pair.memoryToo || v->peakBytes <= b->peakBytes + PeakNoise;
        // Time and memory share one verdict. The peaks are printed even when the pair does not ask
        // for the memory check, and in units of 1024 bytes, unlike the MB elsewhere.
        std::printf("%s  %-26s %s: %.3f s / %.3f s (%s) = %.2fx (limit %.2fx), peak %lld KB / %lld KB\n",
                    verdict(ratio <= pair.timeLimit && memory), variant.shape.label().c_str(), name, v->seconds,
                    b->seconds, base.shape.label().c_str(), ratio, pair.timeLimit,
                    static_cast<long long>(v->peakBytes / 1024), static_cast<long long>(b->peakBytes / 1024));
    }
}

void memoryTarget(const CaseFigures& f, bool inPlace) {
    const std::int64_t bound = memoryBound(f, inPlace);
    char held[64] = "";
    // Left out when no matrices are held, so the printed sum lists only terms that count.
    if (f.heldGapCells) std::snprintf(held, sizeof held, " + gap matrices %.1f", mega(f.heldGapCells));
    // The terms shown are those memoryBound adds up, so a change there needs the same change here.
    // The temporary string for the output term lives until printf returns, which keeps its c_str()
    // valid.
    std::printf("%s  memory %-26s peak %8.1f MB <= dataset+matrix+16/gap %8.1f%s%s + %.1f = %8.1f MB\n",
                verdict(peak(f) <= bound), f.shape.label().c_str(), mega(peak(f)), mega(f.largestNeed), held,
                inPlace ? (" + output " + std::to_string(mega(f.outputBytes))).c_str() : "", mega(MemorySlack),
                mega(bound));
}

}  // namespace

void printTargets(const CasePlan& plan, const std::vector<CaseFigures>& figures, bool inPlace) {
    std::printf("\nTargets:\n");
    for (const CaseFigures& f : figures) {
        if (!f.ok) {
            std::printf("FAIL  %s: the run failed\n", f.shape.label().c_str());
            continue;
        }
        floorTarget(f, "N", f.all, 1.5);
        floorTarget(f, "1", f.single, 3.0);
        threadTarget(f);
    }
    // The pairs hold positions in `figures`, used without a bounds check, so the vector must keep
    // the plan's case order, with failed cases left in their places.
    for (const GrowthPair& pair : plan.growth) growthTarget(figures[pair.smaller], figures[pair.larger]);
    for (const AlsoPair& pair : plan.also) alsoTarget(figures[pair.plain], figures[pair.also]);
    for (const AlsoPair& pair : plan.map) mapTarget(figures[pair.plain], figures[pair.also]);
    for (const VariantPair& pair : plan.variants) variantTarget(figures[pair.base], figures[pair.variant], pair);
    // Memory lines come last as a block of their own; failed cases already had their FAIL line
    // above.
    for (const CaseFigures& f : figures)
        if (f.ok) memoryTarget(f, inPlace);
    std::fflush(stdout);
}

}  // namespace trevask::bench
