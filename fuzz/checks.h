// Checks that the fuzz targets apply to every result. Each failed check prints what
// failed and aborts, so that libFuzzer keeps the input; the same checks run in the
// normal test suite when the kept inputs are replayed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "gaps/gap_scan.h"
#include "input/dataset.h"

#define FUZZ_CHECK(condition)                                                                          \
    do {                                                                                               \
        if (!(condition)) {                                                                            \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);       \
            std::abort();                                                                              \
        }                                                                                              \
    } while (0)

namespace trevask::fuzz {

// The reader's rules written out plainly: drop CRs, stop at Ctrl-Z, split at white
// space, a '>' token opens a taxon and the tokens after it make its sequence.
Dataset referenceParse(std::string_view bytes);

// The dataset `parsed` must be what `bytes` holds, however the bytes are fed.
void checkDataset(const Dataset& parsed, std::string_view bytes);

// Split at taxon records and parsed on threads, the bytes must give `parsed` again.
void checkParallelParse(const Dataset& parsed, std::string_view bytes);

// The invariants of a scan result: spans inside the ends and distinct, numbered in
// column order, rows as long as the list, counts and flags agreeing with the rows,
// each gap present in its defining taxon.
void checkScan(const Dataset& dataset, const StateSymbols& symbols, const GapScanResult& scan);

// The gaps and states as the coding rules define them, found the slow way:
// every span that some taxon holds exactly, coded by what each taxon holds there.
GapScanResult referenceScan(const Dataset& dataset, const StateSymbols& symbols);

// Whether two scan results are the same, gap for gap and cell for cell.
bool sameScan(const GapScanResult& a, const GapScanResult& b);

}  // namespace trevask::fuzz
