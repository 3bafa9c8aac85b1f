// The file for MrBayes 3.2: one NEXUS file, DNA then gap characters as restriction
// data, with a MRBAYES block that partitions them by dataset.
#pragma once

#include <cstddef>

#include "gaps/coding_writer.h"
#include "platform/output_target.h"
#include "writers/column_layout.h"
#include "writers/shared_matrix.h"

namespace trevask {

// The path as a NEXUS comment can hold it: '[' and ']' become '(' and ')'.
std::string commentPath(std::string_view path);

// Everything before the first page ("MATRIX" line included). `headerLine` is the header
// comment of the PAUP file, without its line end.
std::string mrbayesHead(const ColumnLayout& layout, std::size_t taxonCount, std::string_view headerLine);
// The title line of dataset k's DNA page, after an empty line for every page but the first.
std::string mrbayesDnaTitle(const ColumnLayout& layout, std::size_t k);
// The title line of dataset k's gap page, always after an empty line (DNA pages come first).
std::string mrbayesGapTitle(const ColumnLayout& layout, std::size_t k);
// From the end of the matrix to the end of the file: the MRBAYES block.
std::string mrbayesTail(const ColumnLayout& layout);

// The length the head will likely have, known the first dataset (`first`, whose gaps
// are counted in it) and the paths listed after it, taken to be like it. A wrong guess
// only costs moving the pages within the file at the end.
std::size_t mrbayesHeadGuess(const ColumnLayout& first, const std::vector<std::string>& laterPaths,
                             std::size_t taxonCount, std::size_t headerLength);

// Finishes STEM.mb.nex at the end of the run: the DNA pages are already in its first
// pass (the shared matrix put them there, after room for the head); the gap pages, the
// MRBAYES block and the head are added. `headerLine` holds the header comment, the
// same as the PAUP file's, by the time finish() is called.
class MrBayesWriter final : public CodingWriter {
public:
    MrBayesWriter(OutputTarget& target, const SharedMatrix& matrix, const std::string& headerLine)
        : target_(target), matrix_(matrix), headerLine_(headerLine) {}
    Status addDataset(const CodedRun&, const DatasetCoding&) override { return {}; }
    Status finish(const CodedRun& run) override;

private:
    OutputTarget& target_;
    const SharedMatrix& matrix_;
    const std::string& headerLine_;
};

}  // namespace trevask
