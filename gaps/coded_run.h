// What a coding run knows of the datasets coded so far: the model that every writer
// takes, apart from the one dataset held at a time (gaps/coding.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace trevask {

// The 1-based columns one dataset occupies in the PAUP file's combined matrix. The gap
// range is empty (gapStart = gapEnd + 1) when the dataset has no gap characters.
struct RegionRange {
    std::int64_t nucStart = 0;
    std::int64_t nucEnd = 0;
    std::int64_t gapStart = 0;
    std::int64_t gapEnd = 0;
};

// Fills entry k of `ranges` (growing it as needed) for a dataset of `length` columns
// and `gapCount` gaps, following on entry k - 1.
void recordRegionRange(std::vector<RegionRange>& ranges, std::size_t k, std::int64_t length,
                       std::int64_t gapCount);

// One dataset once coded.
struct CodedDataset {
    std::string path;  // as listed; it names the dataset in the output
    std::int64_t length = 0;
    std::int64_t gapCount = 0;  // 0 when gaps are not coded
    std::int64_t informativeCount = 0;
    std::int64_t lackedTaxa = 0;  // with taxa matched by name: the run's taxa it lacks
};

struct CodedRun {
    std::vector<std::string> names;  // the first dataset's: they label the taxa of every dataset
    std::size_t nameWidth = 0;       // the longest of them
    std::int32_t taxonCount = 0;     // of every dataset
    bool codeGaps = true;
    std::vector<CodedDataset> datasets;  // in list order
    std::vector<RegionRange> regions;    // one per dataset

    // Characters of the combined matrix: every dataset's columns and gap characters.
    std::int64_t charCount() const;
    std::int64_t gapCount() const;
    std::int64_t informativeCount() const;
};

}  // namespace trevask
