// The coding of one dataset: its gaps and every taxon's state for each of them, as
// every writer takes it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "input/dataset.h"

namespace trevask {

// The three gap states as a GapMatrix stores them. The reader-ready files write these
// bytes as they are; the PAUP file writes the user's symbols in their place.
inline constexpr char PresentState = '1';
inline constexpr char AbsentState = '0';
inline constexpr char UnknownState = '?';

// One coded gap, 16 bytes, as a dataset may hold tens of millions of them. Columns are
// 0-based; 1 <= start <= end <= length - 2. The gap's number is its place in the
// dataset's list plus one.
struct GapRecord {
    std::int32_t start = 0;
    std::int32_t end = 0;
    std::int32_t count = 0;                // taxa coded present
    std::int32_t firstTaxon : 31 = 0;      // the defining taxon, labelled by the run's names
    bool informative : 1 = false;
};
static_assert(sizeof(GapRecord) == 16);

// The largest dataset whose gaps a GapRecord can hold.
inline constexpr std::int64_t MaxCodedColumns = 0x7FFFFFFF;
inline constexpr std::int32_t MaxCodedTaxa = (1 << 30) - 1;

// One row of states per taxon; byte k - 1 of a row is the taxon's state for gap k.
struct GapMatrix {
    std::vector<std::string> rows;
};

// The symbols written for the three states (the PAUP file's; the user may pick them).
struct StateSymbols {
    char present = 'C';
    char absent = 'A';
    char unknown = '-';

    // The symbol for a state byte of a GapMatrix.
    char of(char state) const { return state == PresentState ? present : state == AbsentState ? absent : unknown; }
};

// The input characters that mean gap and nucleotide-or-gap; every other one is a nucleotide.
struct GapClasses {
    char gap = '-';
    std::array<char, 3> nucleotideOrGap{'?', 'n', 'N'};
};

// A dataset with its gaps: what the writers are given, one dataset at a time.
struct DatasetCoding {
    Dataset dataset;
    std::vector<GapRecord> gaps;
    GapMatrix matrix;
};

}  // namespace trevask
