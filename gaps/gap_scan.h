// Finding the distinct gaps of an aligned dataset and coding every taxon for them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings.h"
#include "input/dataset.h"

namespace trevask {

// One coded gap. Columns are 0-based; 1 <= start <= end <= length - 2.
struct GapRecord {
    std::int64_t number = 0;  // 1-based within the dataset, in order of creation
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int64_t count = 0;   // taxa coded present
    std::string firstTaxon;   // first dataset's name of the defining taxon
    bool informative = false;
};

// One row of state symbols per taxon; character k - 1 of a row is the state for gap k.
struct GapMatrix {
    std::vector<std::string> rows;
};

struct GapScanResult {
    std::vector<GapRecord> gaps;
    GapMatrix matrix;
};

struct ScanOptions {
    unsigned threads = 1;  // 0 means one per core
    // Called on the calling thread with (columns scanned, columns in all) as the scan advances.
    std::function<void(std::int64_t, std::int64_t)> progress;
};

// Last column of the run of `gapChar` that starts at p + 1, or p when s[p + 1] is no gap.
// s[p] itself is never read; positions past the end of `s` read as nucleotides.
std::int64_t gapRunEnd(std::string_view s, std::int64_t p, char gapChar = '-');

// Like gapRunEnd, but the run goes on over '-', '?', 'n' and 'N' alike.
std::int64_t gapLikeRunEnd(std::string_view s, std::int64_t p);

// Finds and codes every gap of `dataset`. `names` are the first dataset's names and
// give each gap's firstTaxon (they must have at least `taxonCount` entries).
// Any thread count gives the same result. Never fails.
GapScanResult scanGaps(const Dataset& dataset, const std::vector<std::string>& names,
                       const RunSettings& settings, const ScanOptions& options = {});

// True when column k of `rows` holds absentSymbol at least twice and presentSymbol
// at least twice (a cell counts on both sides when the symbols are equal).
bool isInformative(const std::vector<std::string>& rows, std::int32_t taxonCount, std::int64_t k,
                   const RunSettings& settings);

}  // namespace trevask
