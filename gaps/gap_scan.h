// Finding the distinct gaps of an aligned dataset and coding every taxon for them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gaps/coding.h"
#include "input/dataset.h"

namespace trevask {

struct GapScanResult {
    std::vector<GapRecord> gaps;
    GapMatrix matrix;
};

struct ScanOptions {
    GapClasses classes;
    StateSymbols symbols;  // the informativeness test counts the cells by their symbols
    unsigned threads = 1;  // 0 means one per core
    // Called on the calling thread with (columns scanned, columns in all) as the scan advances.
    std::function<void(std::int64_t, std::int64_t)> progress;
    // A column range gets a thread of its own only when it holds at least this many
    // cells (taxa x columns): below that, handing it to a thread costs more than it saves.
    std::int64_t minCellsPerPiece = std::int64_t{1} << 20;
    // ... and at least this many columns: every range visits every taxon, which costs a
    // cache miss or two whatever its width.
    std::int64_t minColumnsPerPiece = 2048;
};

// Last column of the run of `gapChar` that starts at p + 1, or p when s[p + 1] is no gap.
// s[p] itself is never read; positions past the end of `s` read as nucleotides.
std::int64_t gapRunEnd(std::string_view s, std::int64_t p, char gapChar = '-');

// Like gapRunEnd, but the run goes on over the gap and the nucleotide-or-gap characters alike.
std::int64_t gapLikeRunEnd(std::string_view s, std::int64_t p, const GapClasses& classes = {});

// Finds and codes every gap of `dataset`, in column order. Any thread count gives the
// same result. Throws only std::bad_alloc.
GapScanResult scanGaps(const Dataset& dataset, const ScanOptions& options = {});

// True when column k of `matrix` shows the absent symbol at least twice and the present
// symbol at least twice (a cell counts on both sides when the symbols are equal).
bool isInformative(const GapMatrix& matrix, std::int32_t taxonCount, std::int64_t k, const StateSymbols& symbols);

}  // namespace trevask
