// PHYLIP files read straight into rows of one byte a cell, on several threads for a
// large file, as NCL's relaxed PHYLIP readers read them: a header line of the numbers of
// taxa and characters, then each taxon's name (up to a blank) and its cells, one row
// after the other over any lines, or interleaved (the names on the first block's lines
// only). NCL tries the sequential reading first and the interleaved one when that
// fails; so does this reader. Where its answer could differ from NCL's (strict names,
// RNA, rows of other widths, a byte it does not know, a name given twice), it gives
// nullopt and the caller has NCL read the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "input/matrix_reader.h"

namespace trevask {

struct PhylipText {
    std::vector<std::string> names;
    std::vector<std::string> rows;
};

// `shape.cells` and `shape.matchchar` say how cells read (taxa, chars and interleaved
// come from the file). The data start at offset `start` of the `size` bytes. Pieces of
// `minPiece` bytes at least (0: as many as read little twice).
std::optional<PhylipText> readPhylip(const ByteSource& source, std::uint64_t start, std::uint64_t size,
                                     const MatrixShape& shape, unsigned threads,
                                     std::size_t minPiece = 0);

}  // namespace trevask
