// The MATRIX of a NEXUS character block read straight into rows of one byte a cell, on
// several threads for a large matrix, as the FASTA-like reader reads its records.
//
// Only what is read the same way by every NEXUS reader is taken: a label (a plain word or
// a quoted name) and the row's cells, one symbol each, with blanks, line breaks and
// comments between them; one row after the other, or interleaved in blocks of one width.
// Anything else (a state set, a token the cell table lacks, a comment in an interleaved
// matrix, rows of other lengths) gives nullopt, and the caller has the matrix read by
// NCL, which says what is wrong with it when anything is.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace trevask {

// Reads up to `size` bytes at `offset` into `into`: the count, 0 at the end.
using ByteSource = std::function<Result<std::size_t>(char* into, std::size_t size, std::uint64_t offset)>;

// The bytes held in memory as a source; they must outlive it.
ByteSource memorySource(std::string_view bytes);

struct MatrixShape {
    std::size_t taxa = 0;
    std::size_t chars = 0;
    bool interleaved = false;
    char matchchar = '\0';  // '\0': none; else the cell is the first row's cell of its column
    // The byte each cell symbol stands for in a row; '\0' for a byte that is no cell.
    std::array<char, 256> cells{};
};

struct MatrixText {
    std::vector<std::string> labels;        // each row's label as written, quotes and all
    std::vector<std::uint64_t> labelLines;  // line breaks between the start and each label
    std::vector<std::string> rows;          // `chars` bytes each, in label order
    std::uint64_t end = 0;                  // offset of the ';' that ends the matrix
    std::uint64_t newlines = 0;             // line breaks between the start and `end`
};

// Reads the matrix body that starts at offset `from` of the `size` bytes of `source`
// (just after the word MATRIX), on up to `threads` threads, in pieces of `minPiece` bytes
// at least (0: as many as read little twice).
std::optional<MatrixText> readNexusMatrix(const ByteSource& source, std::uint64_t from, std::uint64_t size,
                                          const MatrixShape& shape, unsigned threads,
                                          std::size_t minPiece = 0);

// The taxon label a NEXUS reader makes of a label as written: a quoted name without its
// quotes (a doubled quote stands for one), a plain word with its underscores as blanks.
std::string nexusLabel(std::string_view written);

}  // namespace trevask
