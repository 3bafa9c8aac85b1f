// The gap table: one tab-separated line per gap character, saying where it comes from,
// where it sits in each file and which taxa have it. Names and paths are as given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gaps/coding.h"
#include "gaps/coding_writer.h"
#include "platform/output_target.h"
#include "platform/text_sink.h"
#include "writers/column_layout.h"
#include "writers/shared_matrix.h"

namespace trevask {

// The header line.
std::string gapTableHeader();

// A text as a field: tabs, CR and LF become blanks, since the table has no quoting.
std::string tableField(std::string_view text);

// Appends the lines of dataset k. `paupGapStart` is the PAUP file's column of its first
// gap character; `names` are the run's names, as given. The dataset lacks `lackedTaxa`
// of them, whose rows are unknown throughout: the counts leave them out.
void writeGapTableLines(TextSink& out, const ColumnLayout& layout, std::size_t k, std::int64_t paupGapStart,
                        const std::vector<GapRecord>& gaps, const GapMatrix& matrix,
                        const std::vector<std::string>& names, std::int64_t lackedTaxa = 0);

// Writes STEM.gaps.tsv at the end of the run, from the shared matrix.
class GapTableWriter final : public CodingWriter {
public:
    GapTableWriter(OutputTarget& target, const SharedMatrix& matrix) : target_(target), matrix_(matrix) {}
    Status addDataset(const CodedRun&, const DatasetCoding&) override { return {}; }
    Status finish(const CodedRun& run) override;

private:
    OutputTarget& target_;
    const SharedMatrix& matrix_;
};

}  // namespace trevask
