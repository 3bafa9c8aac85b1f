// The files for IQ-TREE 2: the DNA and the gap characters in PHYLIP files of their own
// (it refuses them mixed in one), and a NEXUS sets block that partitions them.
#pragma once

#include <string>
#include <string_view>

#include "gaps/coding_writer.h"
#include "platform/output_target.h"
#include "writers/column_layout.h"
#include "writers/shared_matrix.h"

namespace trevask {

// The suffix of the sequences' file: ".dna.phy", or ".aa.phy" for protein data.
inline const char* iqtreeRowsSuffix(DataType type) { return type == DataType::Protein ? ".aa.phy" : ".dna.phy"; }

// The partition file naming `base`.dna.phy (or .aa.phy) and, when `withGaps`, `base`.bin.phy.
std::string iqtreeSets(const ColumnLayout& layout, std::string_view base, bool withGaps);

// Writes STEM.dna.phy, STEM.bin.phy and STEM.iqtree.nex at the end of the run, from the
// shared matrix. The gap characters are left out when there are none, and when no taxon
// is absent for any gap: IQ-TREE fails on a partition that shows one state only.
class IqtreeWriter final : public CodingWriter {
public:
    IqtreeWriter(OutputTarget& dna, OutputTarget& bin, OutputTarget& sets, const SharedMatrix& matrix,
                 std::string base)
        : dna_(dna), bin_(bin), sets_(sets), matrix_(matrix), base_(std::move(base)) {}
    Status addDataset(const CodedRun&, const DatasetCoding&) override { return {}; }
    Status finish(const CodedRun& run) override;

    // Known after finish(): whether STEM.bin.phy was written.
    bool wroteGaps() const { return withGaps_; }
    // Whether gap characters were left out for showing one state only.
    bool leftOutOneState() const { return matrix_.layout().gapCharCount() > 0 && !withGaps_; }

private:
    OutputTarget& dna_;
    OutputTarget& bin_;
    OutputTarget& sets_;
    const SharedMatrix& matrix_;
    std::string base_;
    bool withGaps_ = false;
};

}  // namespace trevask
