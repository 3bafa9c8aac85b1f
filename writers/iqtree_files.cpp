/*
 * Writes the sequences, the gap characters and the sets block that ties them together, each to its
 * own output. finish() decides first whether the gaps are usable, and that one answer governs both
 * the gap file and what iqtreeSets() names, so the block does not refer to a file that was left
 * out.
 */
#include "writers/iqtree_files.h"

#include "writers/raxml_files.h"

namespace trevask {

std::string iqtreeSets(const ColumnLayout& layout, std::string_view base, bool withGaps) {
    const std::string dnaFile(std::string(base) + iqtreeRowsSuffix(layout.dataType()));
    const char* const type = layout.protein() ? ": AA, " : ": DNA, ";
    const std::string model = layout.protein() ? "LG+G: " : "GTR+G: ";
    std::string text = "#nexus\nbegin sets;\n";
    for (std::size_t k = 0; k < layout.datasetCount(); ++k)
        text += "\tcharset " + regionName(k) + "_nuc = " + dnaFile + type + rangeText(layout.dna(k)) + ";\n";
    // The gap file holds gap characters alone, so its columns count from 1 and not from behind the
    // sequences.
    if (withGaps)
        text += "\tcharset gaps = " + std::string(base) + ".bin.phy: BIN, 1-" + std::to_string(layout.gapCharCount()) +
                ";\n";
    text += "\tcharpartition trevask =";
    for (std::size_t k = 0; k < layout.datasetCount(); ++k) text += (k ? ", " : " ") + model + regionName(k) + "_nuc";
    if (withGaps) text += ", GTR2+FO+G: gaps";
    return text + ";\nend;\n";
}

Status IqtreeWriter::finish(const CodedRun&) {
    const ColumnLayout& layout = matrix_.layout();
    withGaps_ = layout.gapCharCount() > 0 && matrix_.anyAbsent();
    if (Status written = writeWholeRows(dna_.sink(), matrix_, false); !written) return written;
    if (withGaps_) {
        OutputFile& bin = bin_.sink();
        bin.write(phylipFirstLine(matrix_.taxonCount(), layout.gapCharCount()));
        for (std::size_t i = 0; i < matrix_.taxonCount(); ++i) {
            bin.write(rowLabel(matrix_.names(), i));
            matrix_.writeGapStates(bin, i);
            bin.write("\n");
        }
        if (Status written = bin.close(); !written) return written;
    }
    // Written last: an error in either data file returns before the sets block is made.
    sets_.sink().write(iqtreeSets(layout, base_, withGaps_));
    return sets_.sink().close();
}

}  // namespace trevask
