// The text block written for one dataset into the PAUP file's matrix: its rows,
// gap-state rows and gap list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gaps/coding.h"
#include "gaps/coded_run.h"
#include "platform/text_sink.h"

namespace trevask {

// Appends the dataset's block to `out`: writeDatasetRows, then writeDatasetGaps.
void writeDatasetBlock(TextSink& out, const CodedRun& run, const DatasetCoding& coding, const StateSymbols& symbols,
                       unsigned threads = 1);

// The block's first part, which needs no gaps: the dataset's name and its rows, labelled
// with the run's names (the first dataset's), padded to nameWidth + 3.
void writeDatasetRows(TextSink& out, const CodedRun& run, const Dataset& dataset);

// The block's rest: the gap rows and list, written only when the run codes gaps, with
// `symbols` in place of the states. A long gap list is formatted on up to `threads`
// threads (0: one per core).
void writeDatasetGaps(TextSink& out, const CodedRun& run, const DatasetCoding& coding, const StateSymbols& symbols,
                      unsigned threads = 1);

// One line of the gap list, e.g. "[    1:     3 -    6     1*  Gorilla ]\n".
std::string gapListLine(const GapRecord& gap, std::int64_t number, const std::string& firstTaxonName);

}  // namespace trevask
