// The text block written for one dataset: its rows, gap-state rows and gap list.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/settings.h"
#include "gaps/gap_scan.h"
#include "input/dataset.h"
#include "platform/text_sink.h"

namespace trevask {

// Appends the dataset's block to `out`. Rows are labelled with `names` (the first
// dataset's), padded to `nameWidth` + 3. `scan` is read only when codeGaps is set.
void writeDatasetBlock(TextSink& out, const Dataset& dataset, const std::vector<std::string>& names,
                       std::size_t nameWidth, const RunSettings& settings, const GapScanResult* scan);

// One line of the gap list, e.g. "[    1:     3 -    6     1*  Gorilla ]\n".
std::string gapListLine(const GapRecord& gap);

}  // namespace trevask
