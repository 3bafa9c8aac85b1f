// What the files for other programs share, gathered dataset by dataset: the written
// names, the column layout, every dataset's gap states and every dataset's DNA laid
// out as the MrBayes file's pages, in that file itself after room for its head, or in
// a scratch file when it is not written. The PHYLIP rows, which run across all
// datasets, are copied out of those pages at the end, so that no dataset's sequences
// are held after its turn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gaps/coding.h"
#include "gaps/coding_writer.h"
#include "platform/file_io.h"
#include "writers/program_checks.h"
#include "writers/column_layout.h"

namespace trevask {

struct SharedMatrixOptions {
    bool keepDna = false;      // some output holds the DNA
    bool forMrBayes = false;   // names must fit MrBayes
    bool keepRecords = false;  // the gap table needs the gap records
    unsigned threads = 0;      // for the DNA check; 0: one per core
    DataType dataType = DataType::Dna;
};

class SharedMatrix final : public CodingWriter {
public:
    explicit SharedMatrix(SharedMatrixOptions options) : options_(options) { layout_.setDataType(options.dataType); }

    // Where the DNA pages go, when DNA is kept: into `pages` (the MrBayes file's first
    // pass), or, without it, into a scratch file in `folder`.
    Status openPages(const std::string& folder, OutputFile* pages);
    // Before the first dataset: `room` blanks ahead of the pages, for the MrBayes file's head.
    void keepRoom(std::size_t room);

    // Why the dataset that `run` has just recorded cannot be written for the other
    // programs (its names, the first time, and its DNA characters), or nullopt.
    std::optional<WriteProblem> check(const CodedRun& run, const DatasetCoding& coding) override;

    Status addDataset(const CodedRun& run, const DatasetCoding& coding) override;
    Status finish(const CodedRun& run) override;

    const ColumnLayout& layout() const { return layout_; }
    const PortableNames& names() const { return names_; }
    std::size_t taxonCount() const { return taxonCount_; }
    const std::vector<GapMatrix>& gapMatrices() const { return matrices_; }
    const std::vector<std::vector<GapRecord>>& gapRecords() const { return records_; }
    // Whether some taxon is coded absent for some gap.
    bool anyAbsent() const { return anyAbsent_; }

    // The blanks kept ahead of the pages for the MrBayes file's head.
    std::size_t room() const { return room_; }
    // Appends taxon `taxon`'s DNA of every dataset, in list order.
    void copyDna(OutputFile& out, std::size_t taxon) const;
    // Appends taxon `taxon`'s gap states of every dataset, in list order.
    void writeGapStates(TextSink& out, std::size_t taxon) const;

private:
    void writePage(std::size_t k, const Dataset& dataset);

    SharedMatrixOptions options_;
    PortableNames names_;
    ColumnLayout layout_;
    std::size_t taxonCount_ = 0;
    OutputFile scratch_;
    OutputFile* pages_ = &scratch_;
    std::size_t room_ = 0;
    std::int64_t pagesSize_ = 0;
    std::vector<std::int64_t> rowsStart_;  // where each page's first row starts
    std::vector<GapMatrix> matrices_;
    std::vector<std::vector<GapRecord>> records_;
    bool anyAbsent_ = false;
};

}  // namespace trevask
