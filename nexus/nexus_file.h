// Region bookkeeping and the layout of the complete NEXUS file.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings.h"
#include "platform/text_sink.h"

namespace trevask {

// The 1-based columns one dataset occupies in the combined matrix. The gap range is
// empty (gapStart = gapEnd + 1) when the dataset has no gap characters.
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

// What the file's head and tail say about the run.
struct NexusSummary {
    std::int64_t taxonCount = 0;
    std::vector<std::string> names;  // the first dataset's names
    std::vector<RegionRange> regions;
    std::int64_t charCount = 0;  // NCHAR
};

// "Mon Mar 01 09:05:07 2010": weekday, month, zero-padded day, time, year; 24 characters.
std::string localTimeText(const std::tm& time);

// MISSING= symbol of the FORMAT line: '?' for an unknown symbol '-', else the unknown symbol.
char missingSymbol(const RunSettings& settings);

// The matrix text: with gaps coded, `firstPass` up to and including its last ']'.
std::string_view matrixText(std::string_view firstPass, bool codeGaps);

// The text before the matrix: header comment, DATA block head, "MATRIX".
std::string nexusHead(const NexusSummary& summary, const RunSettings& settings, const std::tm& time);
// The text after the matrix: the end of the DATA block, the SETS block and the PAUP block.
std::string nexusTail(const NexusSummary& summary, const RunSettings& settings);

// Writes the complete NEXUS file: header, DATA block around `firstPass` (cut as
// matrixText says), SETS block and, for an outgroup, the PAUP block.
void writeNexusFile(TextSink& out, const NexusSummary& summary, std::string_view firstPass,
                    const RunSettings& settings, const std::tm& time);

}  // namespace trevask
