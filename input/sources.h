// The datasets that one listed file stands for: the file itself, or one dataset for
// each character set of a matrix (the file's own NEXUS charsets, or those of a partition
// file), named "PATH:SET" and coded in order.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "input/dataset.h"
#include "input/format.h"
#include "input/partitions.h"
#include "platform/error.h"

namespace trevask {

struct SplitRule {
    bool byCharsets = false;          // each charset of the file's SETS or ASSUMPTIONS block
    std::vector<Charset> partitions;  // these sets, for every file; they win over byCharsets
    bool any() const { return byCharsets || !partitions.empty(); }
};

class DatasetSource {
public:
    // Reads the file and settles its sets. Refused as Malformed, with the problem: a split
    // by charsets of a file that defines none or whose charsets cannot split it (a
    // stride, a name defined twice), sets that overlap or pass the end.
    static Result<DatasetSource, ReadFailure> open(const std::string& path, const InputOptions& options,
                                                   const SplitRule& rule);
    // The same for the file at `path` read already.
    static Result<DatasetSource, ReadFailure> of(InputFile file, const std::string& path, const SplitRule& rule);

    std::size_t count() const { return sets_.empty() ? 1 : sets_.size(); }
    // Dataset k, taken once each and in order; the last take hands the memory of the
    // whole file on to it.
    Dataset take(std::size_t k);
    // The columns left out of every set, in runs, to be shown to the user.
    const std::vector<ColumnSpan>& leftOut() const { return leftOut_; }
    // The names that the trailing "x" trim changed, with the names as written.
    const std::vector<std::pair<std::size_t, std::string>>& trimmedNames() const { return trimmed_; }
    // A FASTA-like file whose lines end in a CR alone, which ran them together.
    bool crLineEnds() const { return whole_.crLineEnds; }

private:
    Dataset whole_;
    std::vector<Charset> sets_;
    std::vector<ColumnSpan> leftOut_;
    std::vector<std::pair<std::size_t, std::string>> trimmed_;
};

}  // namespace trevask
