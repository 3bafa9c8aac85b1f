/*
 * Lays datasets end to end as column ranges and sums their counts afresh on each call.
 */
#include "gaps/coded_run.h"

namespace trevask {

void recordRegionRange(std::vector<RegionRange>& ranges, std::size_t k, std::int64_t length, std::int64_t gapCount) {
    // Entries must be filled in order: a skipped one stays zero, and its successor would start at
    // column 1 again.
    if (ranges.size() <= k) ranges.resize(k + 1);
    const std::int64_t before = k == 0 ? 0 : ranges[k - 1].gapEnd;
    RegionRange& range = ranges[k];
    range.nucStart = before + 1;
    range.nucEnd = before + length;
    // Lengths 10 and 5 with 3 and 0 gaps give 1-10, 11-13, then 14-18 and the empty 19-18.
    range.gapStart = range.nucEnd + 1;
    range.gapEnd = range.nucEnd + gapCount;
}

std::int64_t CodedRun::charCount() const {
    std::int64_t count = 0;
    for (const CodedDataset& d : datasets) count += d.length + d.gapCount;
    return count;
}

std::int64_t CodedRun::gapCount() const {
    std::int64_t count = 0;
    for (const CodedDataset& d : datasets) count += d.gapCount;
    return count;
}

std::int64_t CodedRun::informativeCount() const {
    std::int64_t count = 0;
    for (const CodedDataset& d : datasets) count += d.informativeCount;
    return count;
}

}  // namespace trevask
