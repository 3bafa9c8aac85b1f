// The files for RAxML-NG: one relaxed PHYLIP file, DNA of all datasets then all gap
// characters as 0/1/?, and a partition file with a model per dataset and one for the gaps.
#pragma once

#include <string>

#include "gaps/coding_writer.h"
#include "platform/output_target.h"
#include "writers/column_layout.h"
#include "writers/shared_matrix.h"

namespace trevask {

// The partition file: "GTR+G, regionK_nuc = a-b" lines, then "BIN+G, gaps = a-b".
std::string raxmlPartition(const ColumnLayout& layout);

// Writes one PHYLIP row per taxon across all datasets: its label, its DNA of every
// dataset, then its gap states of every dataset (none when `withGaps` is false).
Status writeWholeRows(OutputFile& out, const SharedMatrix& matrix, bool withGaps);

// Writes STEM.phy and STEM.raxml.part at the end of the run, from the shared matrix.
class RaxmlWriter final : public CodingWriter {
public:
    RaxmlWriter(OutputTarget& phylip, OutputTarget& partition, const SharedMatrix& matrix)
        : phylip_(phylip), partition_(partition), matrix_(matrix) {}
    Status addDataset(const CodedRun&, const DatasetCoding&) override { return {}; }
    Status finish(const CodedRun& run) override;

private:
    OutputTarget& phylip_;
    OutputTarget& partition_;
    const SharedMatrix& matrix_;
};

}  // namespace trevask
