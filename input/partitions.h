// Character sets of one matrix: read from a RAxML-style partition file or taken from a
// NEXUS file, checked against the matrix, and cut out of it as datasets of their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/dataset.h"

namespace trevask {

// Columns `first` to `last`, 1-based and inclusive, as users write them.
struct ColumnSpan {
    std::int64_t first = 0;
    std::int64_t last = 0;
};
inline bool operator==(const ColumnSpan& a, const ColumnSpan& b) { return a.first == b.first && a.last == b.last; }
// The `last` of a NEXUS range that runs to the matrix's end ("31-."), whose length the
// sets' parser does not know: checkCharsets and cutCharset read it as that length.
constexpr std::int64_t MatrixEnd = INT64_MAX;

struct Charset {
    std::string name;
    std::vector<ColumnSpan> ranges;  // in the order written
};
inline bool operator==(const Charset& a, const Charset& b) { return a.name == b.name && a.ranges == b.ranges; }

// The sets with each MatrixEnd made the matrix's `length`.
void endAtMatrix(std::vector<Charset>& sets, std::int64_t length);

// Parses lines such as "DNA, rbcL = 1-500" or "DNA, ITS = 501-700, 901-1000" (any model
// before the name's comma, which may be left out, and may hold commas itself, as fixed
// rates "GTR{0.7,1.2,...}" do, and may end in a ";"; blank lines and lines starting with '#'
// are skipped). A strided range such as "1-500\3" is refused: gaps run over neighbouring
// columns, so genes can be coded, codon positions cannot. Refused with the line and what
// was found instead of what was expected.
Result<std::vector<Charset>, ReadProblem> parsePartitions(std::string_view text, const std::string& path);

// Reads and parses the partition file at `path`. Failures: ReadError with the system's
// error (placed on `path`) for a file that cannot be read, Malformed with the parser's problem.
Result<std::vector<Charset>, ReadFailure> readPartitionFile(const std::string& path);

// The columns in no set, in runs, when the sets fit a matrix of `length` columns (the
// matrix of `path`); refused when a set reaches past the end, is empty, or two sets
// share a column (the problem names both).
Result<std::vector<ColumnSpan>, ReadProblem> checkCharsets(const std::vector<Charset>& charsets, std::int64_t length,
                                                           const std::string& path);

// The dataset made of the set's columns of `whole`, in the alignment's order whatever
// the order of its ranges; its path is "PATH:NAME", which names it in the output.
Dataset cutCharset(const Dataset& whole, const Charset& charset);

}  // namespace trevask
