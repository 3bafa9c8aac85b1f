// Finding the distinct gaps whose start lies in one range of columns.
#pragma once

#include <cstdint>
#include <vector>

#include "gaps/coding.h"
#include "gaps/scan_classes.h"
#include "input/dataset.h"

namespace trevask::scanning {

// Gaps whose start lies in [from, to), each defined by the first taxon that has it, by
// start and within a start by defining taxon. Throws only std::bad_alloc.
std::vector<GapRecord> findGaps(const Dataset& dataset, std::int64_t from, std::int64_t to, const Classes& classes);

}  // namespace trevask::scanning
