/*
 * Makes the MrBayes file in pieces that do not arise in file order. The head states the column
 * counts and ranges, which are settled only when the last dataset is in, so room is kept for it
 * ahead of the pages and finish() supplies it at the end. mrbayesHeadGuess() estimates that room
 * by building a head from assumed datasets. The partition and the model commands both rely on
 * subset numbers that follow dataset order, with the gaps as the last subset.
 */
#include "writers/mrbayes_file.h"

namespace trevask {
namespace {

bool hasGaps(const ColumnLayout& layout, std::size_t k) { return layout.gapCount(k) > 0; }

// The subsets of the MrBayes partition: one per dataset, and the gaps when there are any.
std::size_t subsetCount(const ColumnLayout& layout) {
    return layout.datasetCount() + (layout.gapCharCount() > 0 ? 1 : 0);
}

// The sequences' model: GTR+G for DNA; for protein the LG matrix with gamma rates, as
// MrBayes has no nst for amino acids.
std::string sequenceModel(const ColumnLayout& layout, const std::string& applyTo) {
    if (!layout.protein()) return "\tlset " + applyTo + "nst=6 rates=gamma;\n";
    return "\tlset " + applyTo + "rates=gamma;\n\tprset " + applyTo + "aamodelpr=fixed(lg);\n";
}

// "DNA" or "protein", as the comments name the sequence characters.
std::string sequenceWord(const ColumnLayout& layout) { return layout.protein() ? "protein" : "DNA"; }

// With one subset there is nothing to partition, so the model command goes out without an applyto.
// Two datasets with gaps make three subsets: the sequence model applies to (1,2), and subset 3 is
// left to mrbayesTail().
std::string mrbayesPartition(const ColumnLayout& layout) {
    const std::size_t subsets = subsetCount(layout);
    if (subsets < 2) return sequenceModel(layout, "");
    std::string text = "\tpartition trevask = " + std::to_string(subsets) + ":";
    for (std::size_t k = 0; k < layout.datasetCount(); ++k) text += (k ? ", " : " ") + regionName(k) + "_nuc";
    if (layout.gapCharCount() > 0) text += ", gaps";
    text += ";\n\tset partition = trevask;\n";
    std::string applyTo = "applyto=(";
    for (std::size_t k = 0; k < layout.datasetCount(); ++k) applyTo += (k ? "," : "") + std::to_string(k + 1);
    return text + sequenceModel(layout, applyTo + ") ");
}

}  // namespace

// NEXUS comments are delimited by brackets, so a ']' in a path would end the comment early and
// leave the rest to be read as commands.
std::string commentPath(std::string_view path) {
    std::string text(path);
    for (char& c : text) {
        if (c == '[') c = '(';
        if (c == ']') c = ')';
    }
    return text;
}

std::string mrbayesHead(const ColumnLayout& layout, std::size_t taxonCount, std::string_view headerLine) {
    const std::int64_t n = layout.dnaCount();
    const bool gaps = layout.gapCharCount() > 0;
    std::string text = "#NEXUS\n" + std::string(headerLine) + "\n";
    text += "[Reader-ready file for MrBayes 3.2: " + sequenceWord(layout) + " characters 1-" + std::to_string(n);
    text += gaps ? ", gap characters " + rangeText(layout.allGapColumns()) + " (1 present, 0 absent, ? unknown)]\n\n"
                 : ", no gap characters]\n\n";
    for (std::size_t k = 0; k < layout.datasetCount(); ++k) {
        text += "[" + regionName(k) + ": " + commentPath(layout.path(k)) + "; " + sequenceWord(layout) + " " +
                rangeText(layout.dna(k));
        text += hasGaps(layout, k) ? ", gap characters " + rangeText(layout.gapColumns(k)) + "]\n"
                                   : ", no gap characters]\n";
    }
    text += "\nBEGIN DATA;\n\tDIMENSIONS NTAX=" + std::to_string(taxonCount) + " NCHAR=" +
            std::to_string(layout.charCount()) + ";\n\tFORMAT DATATYPE=";
    const std::string type = layout.protein() ? "PROTEIN" : "DNA";
    // With 300 DNA columns, DNA covers 1-300 and the restriction data start at 301. Without gaps
    // the plain type is written, as there is nothing to mix.
    text += gaps ? "MIXED(" + type + ":1-" + std::to_string(n) + ",RESTRICTION:" + rangeText(layout.allGapColumns()) + ")"
                 : type;
    // INTERLEAVE is needed because the matrix comes in pages, each repeating the taxon labels.
    return text + " MISSING=? GAP=- INTERLEAVE;\nMATRIX\n";
}

std::string mrbayesDnaTitle(const ColumnLayout& layout, std::size_t k) {
    return (k ? "\n[" : "[") + regionName(k) + " " + sequenceWord(layout) + " " + rangeText(layout.dna(k)) + "]\n";
}

std::string mrbayesGapTitle(const ColumnLayout& layout, std::size_t k) {
    return "\n[" + regionName(k) + " gaps " + rangeText(layout.gapColumns(k)) + "]\n";
}

std::string mrbayesTail(const ColumnLayout& layout) {
    std::string text = ";\nEND;\n\nBEGIN MRBAYES;\n";
    for (std::size_t k = 0; k < layout.datasetCount(); ++k)
        text += "\tcharset " + regionName(k) + "_nuc = " + rangeText(layout.dna(k)) + ";\n";
    // These sets per dataset are defined for the user's convenience in naming them; the partition
    // below uses only the joint set `gaps`.
    for (std::size_t k = 0; k < layout.datasetCount(); ++k)
        if (hasGaps(layout, k)) text += "\tcharset " + regionName(k) + "_gaps = " + rangeText(layout.gapColumns(k)) + ";\n";
    if (layout.gapCharCount() > 0) text += "\tcharset gaps = " + rangeText(layout.allGapColumns()) + ";\n";
    text += mrbayesPartition(layout);
    const std::size_t subsets = subsetCount(layout);
    // The gaps are the last subset, so the subset count is also their number. The coding option
    // tells MrBayes that characters absent in all taxa cannot be observed, which its likelihood
    // must allow for.
    if (layout.gapCharCount() > 0)
        text += "\tlset applyto=(" + std::to_string(subsets) + ") rates=gamma coding=noabsencesites;\n";
    // MrBayes shares parameters between subsets unless told otherwise. This gives each subset its
    // own rate, frequencies, exchange rates and gamma shape.
    if (subsets > 1) text += "\tprset applyto=(all) ratepr=variable;\n\tunlink statefreq=(all) revmat=(all) shape=(all);\n";
    return text + "END;\n";
}

// The gap pages must be written before the length of the first pass is taken, since that length
// tells finishAround() where the pages end. Datasets without gaps get no page, matching the
// charsets in the tail.
Status MrBayesWriter::finish(const CodedRun&) {
    const ColumnLayout& layout = matrix_.layout();
    OutputFile& out = target_.sink();
    for (std::size_t k = 0; k < layout.datasetCount(); ++k) {
        if (!hasGaps(layout, k)) continue;
        out.write(mrbayesGapTitle(layout, k));
        const GapMatrix& matrix = matrix_.gapMatrices()[k];
        for (std::size_t i = 0; i < matrix_.taxonCount(); ++i) {
            out.write(rowLabel(matrix_.names(), i));
            out.write(matrix.rows[i]);
            out.write("\n");
        }
    }
    const Result<std::int64_t> end = target_.firstPassLength(nullptr);
    if (!end) return end.error();
    return target_.finishAround(mrbayesHead(layout, matrix_.taxonCount(), headerLine_), matrix_.room(), end.value(),
                                mrbayesTail(layout));
}

// `first` must already hold dataset 0, and is copied so that the real layout stays as it is. If it
// has 1000 columns and 20 gaps, each later path is added with the same figures. The header is
// stood in for by blanks, as only the size counts.
std::size_t mrbayesHeadGuess(const ColumnLayout& first, const std::vector<std::string>& laterPaths,
                             std::size_t taxonCount, std::size_t headerLength) {
    ColumnLayout guess = first;
    for (const std::string& path : laterPaths) guess.addDataset(path, first.length(0), first.gapCount(0));
    return mrbayesHead(guess, taxonCount, std::string(headerLength, ' ')).size();
}

}  // namespace trevask
