/*
 * Writes the PHYLIP rows and the partition file from one column layout, so the ranges in the
 * partition file fit the order in which each row is filled: DNA of the datasets first, then the
 * gap states.
 */
#include "writers/raxml_files.h"

namespace trevask {

std::string raxmlPartition(const ColumnLayout& layout) {
    std::string text;
    for (std::size_t k = 0; k < layout.datasetCount(); ++k)
        text += (layout.protein() ? "LG+G, " : "GTR+G, ") + regionName(k) + "_nuc = " + rangeText(layout.dna(k)) + "\n";
    // Without gap characters there is no column range to name, so the line is left out.
    if (layout.gapCharCount() > 0) text += "BIN+G, gaps = " + rangeText(layout.allGapColumns()) + "\n";
    return text;
}

Status writeWholeRows(OutputFile& out, const SharedMatrix& matrix, bool withGaps) {
    const ColumnLayout& layout = matrix.layout();
    out.write(phylipFirstLine(matrix.taxonCount(), withGaps ? layout.charCount() : layout.dnaCount()));
    for (std::size_t i = 0; i < matrix.taxonCount(); ++i) {
        out.write(rowLabel(matrix.names(), i));
        matrix.copyDna(out, i);
        if (withGaps) matrix.writeGapStates(out, i);
        out.write("\n");
    }
    return out.close();
}

Status RaxmlWriter::finish(const CodedRun&) {
    // The partition file is written only after the PHYLIP file has closed without an error.
    if (Status written = writeWholeRows(phylip_.sink(), matrix_, true); !written) return written;
    partition_.sink().write(raxmlPartition(matrix_.layout()));
    return partition_.sink().close();
}

}  // namespace trevask
