// Letters that no DNA holds, in a dataset read as DNA: most likely a protein alignment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "input/dataset.h"

namespace trevask {

struct ForeignLetter {
    std::size_t taxon;    // 0-based
    std::int64_t column;  // 0-based
    char letter;
};

// True for E F I J L O P Q Z in either case: amino-acid letters that are no IUPAC
// nucleotide code (X is both, and stays DNA).
bool isNonDnaLetter(char c);

// The first such letter in taxon order, then column order, or nullopt. Large datasets
// are searched on `threads` threads (0: one per core) of the caller's pool.
std::optional<ForeignLetter> firstNonDnaLetter(const Dataset& dataset, unsigned threads);

}  // namespace trevask
