// Measuring work in a child process, so that every benchmark case has its own peak
// memory figure, and the plain-I/O floor that a run's time is compared with.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace trevask::bench {

struct ChildResult {
    bool ok = false;
    double seconds = 0;         // wall time of the work itself, taken in the child
    std::int64_t peakBytes = 0;  // the child's peak resident set (ru_maxrss)
    double userSeconds = 0;      // CPU time of the child's threads, fork to exit
    double systemSeconds = 0;
    std::int64_t minorFaults = 0;
    std::string report;          // what the work returned, or why the child failed
};

// Runs `work` in a forked child and waits for it. The work's text comes back through
// a pipe; ok is false when the work throws or the child dies. Keep the parent small:
// the child starts with the parent's resident pages, and they count in its peak.
ChildResult runInChild(const std::function<std::string()>& work);

// Seconds to read every file of `inputs` and to write `outputBytes` bytes to
// `scratchPath` (then removed), with plain read()/write() of large blocks.
double ioFloorSeconds(const std::vector<std::string>& inputs, std::int64_t outputBytes,
                      const std::string& scratchPath);

// The peak resident set of this process so far.
std::int64_t selfPeakBytes();

double secondsSince(std::int64_t startNanos);
std::int64_t nowNanos();

}  // namespace trevask::bench
