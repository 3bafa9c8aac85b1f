#include "bench/report.h"

#include <cstdio>
#include <string>

namespace trevask::bench {

namespace {

double mega(std::int64_t bytes) { return static_cast<double>(bytes) / 1e6; }

const char* verdict(bool pass) { return pass ? "PASS" : "FAIL"; }

// Work that the run's time should be linear in: cells plus gap-matrix cells.
double work(const CaseFigures& f) {
    return static_cast<double>(f.shape.cells()) + static_cast<double>(f.gaps) * f.shape.taxa;
}

std::int64_t memoryBound(const CaseFigures& f) { return f.largestNeed + f.outputBytes + MemorySlack; }

}  // namespace

void printHeader(const BenchOptions& options, unsigned cores, std::int64_t parentPeakBytes) {
    std::printf("trevask-bench: %u cores; gap-scan threads: %s; output %s; benchmark process peak %.1f MB\n",
                cores, options.threads == 0 ? "one per core" : std::to_string(options.threads).c_str(),
                options.inPlace ? "written in place" : "renamed into place", mega(parentPeakBytes));
    std::printf("Each size: datasets generated, then the coding run (as trevask-cli makes it; with\n"
                "--in-place as the desktop program does) in a child process, best of the repeats, each\n"
                "from a synced file system with no output to replace; floor = reading the inputs and\n"
                "writing as many bytes as the output with plain 1 MiB read()/write() on the same files,\n"
                "best of three per repeat. MB = 10^6 bytes.\n\n");
    std::printf("%-20s %4s %6s %8s %7s %12s %12s %7s %7s %7s %8s %8s %8s\n", "case", "sets", "taxa", "columns",
                "gaps", "input bytes", "output bytes", "run s", "floor s", "x floor", "in MB/s", "peak MB",
                "gen s");
    std::fflush(stdout);
}

void printCase(const CaseFigures& f) {
    if (!f.ok) {
        std::printf("%-20s FAILED: %s\n", f.shape.label().c_str(), f.failure.c_str());
    } else {
        std::printf("%-20s %4d %6d %8lld %7lld %12lld %12lld %7.3f %7.3f %7.2f %8.1f %8.1f %8.3f\n",
                    f.shape.label().c_str(), f.shape.datasets, f.shape.taxa, static_cast<long long>(f.shape.columns),
                    static_cast<long long>(f.gaps), static_cast<long long>(f.inputBytes),
                    static_cast<long long>(f.outputBytes), f.seconds, f.floorSeconds, f.seconds / f.floorSeconds,
                    mega(f.inputBytes) / f.seconds, mega(f.peakBytes), f.generateSeconds);
    }
    std::fflush(stdout);
}

void printGrowth(const std::vector<CaseFigures>& figures) {
    std::printf("\nHow time grows (cells = datasets x taxa x columns; gap cells = gaps x taxa):\n");
    std::printf("%-20s %14s %14s %10s %18s\n", "case", "cells", "gap cells", "ns/cell", "ns/(cell+gap cell)");
    for (const CaseFigures& f : figures) {
        if (!f.ok) continue;
        const double cells = static_cast<double>(f.shape.cells());
        std::printf("%-20s %14.0f %14.0f %10.3f %18.3f\n", f.shape.label().c_str(), cells,
                    static_cast<double>(f.gaps) * f.shape.taxa, f.seconds * 1e9 / cells, f.seconds * 1e9 / work(f));
    }
}

void printPhases(const std::vector<CaseFigures>& figures) {
    std::printf("\nWhere the run's time goes (from its progress reports; write = blocks and assembly):\n");
    std::printf("%-20s %8s %8s %8s %8s\n", "case", "read s", "scan s", "write s", "floor s");
    for (const CaseFigures& f : figures) {
        if (!f.ok) continue;
        std::printf("%-20s %8.3f %8.3f %8.3f %8.3f\n", f.shape.label().c_str(), f.readSeconds, f.scanSeconds,
                    f.seconds - f.readSeconds - f.scanSeconds, f.floorSeconds);
    }
}

namespace {

void floorTarget(const CaseFigures& f) {
    if (!f.ok) return void(std::printf("FAIL  %s within 3x its I/O floor: the run failed\n", f.shape.label().c_str()));
    const double ratio = f.seconds / f.floorSeconds;
    std::printf("%s  %s within 3x its I/O floor: %.3f s / %.3f s = %.2fx\n", verdict(ratio <= 3.0),
                f.shape.label().c_str(), f.seconds, f.floorSeconds, ratio);
}

// Linear growth allows 4.5x the time for 4x the work; the limit scales with the actual work ratio.
void growthTarget(const CaseFigures& a, const CaseFigures& b) {
    if (!a.ok || !b.ok) return void(std::printf("FAIL  growth %s -> %s: a run failed\n", a.shape.label().c_str(),
                                                b.shape.label().c_str()));
    const double workRatio = work(b) / work(a);
    const double timeRatio = b.seconds / a.seconds;
    const double limit = 4.5 / 4.0 * workRatio;
    std::printf("%s  growth %s -> %s: input x%.2f, work x%.2f, time x%.2f (limit x%.2f)\n",
                verdict(timeRatio <= limit), a.shape.label().c_str(), b.shape.label().c_str(),
                static_cast<double>(b.inputBytes) / static_cast<double>(a.inputBytes), workRatio, timeRatio, limit);
}

void memoryTarget(const CaseFigures& f) {
    if (!f.ok) return;
    const std::int64_t bound = memoryBound(f);
    std::printf("%s  memory %-20s peak %8.1f MB <= dataset+matrix %8.1f + output %8.1f + %.1f = %8.1f MB\n",
                verdict(f.peakBytes <= bound), f.shape.label().c_str(), mega(f.peakBytes), mega(f.largestNeed),
                mega(f.outputBytes), mega(MemorySlack), mega(bound));
}

}  // namespace

void printTargets(const CasePlan& plan, const std::vector<CaseFigures>& figures) {
    std::printf("\nTargets:\n");
    floorTarget(figures[plan.floorCase]);
    for (const GrowthPair& pair : plan.growth) growthTarget(figures[pair.smaller], figures[pair.larger]);
    for (const CaseFigures& f : figures) memoryTarget(f);
    std::fflush(stdout);
}

}  // namespace trevask::bench
