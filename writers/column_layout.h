// Where each dataset's characters sit in the files written for other programs: the DNA
// of every dataset in list order, then the gap characters of every dataset in list order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "input/dataset.h"

namespace trevask {

// 1-based columns, both ends included.
struct ColumnRange {
    std::int64_t first = 0;
    std::int64_t last = 0;
};

// "a-b", also when a = b.
std::string rangeText(const ColumnRange& range);

// "regionK" for dataset k (0-based), as in the PAUP file's character sets.
std::string regionName(std::size_t k);

// The first line of a PHYLIP file: taxa, a blank, characters.
std::string phylipFirstLine(std::size_t taxonCount, std::int64_t charCount);

class ColumnLayout {
public:
    void addDataset(std::string path, std::int64_t length, std::int64_t gapCount);

    std::size_t datasetCount() const { return datasets_.size(); }
    const std::string& path(std::size_t k) const { return datasets_[k].path; }
    std::int64_t length(std::size_t k) const { return datasets_[k].length; }
    std::int64_t gapCount(std::size_t k) const { return datasets_[k].gapCount; }

    std::int64_t dnaCount() const { return dnaCount_; }      // N
    std::int64_t gapCharCount() const { return gapCount_; }  // M
    std::int64_t charCount() const { return dnaCount_ + gapCount_; }

    // Dataset k's DNA columns.
    ColumnRange dna(std::size_t k) const;
    // Dataset k's gap characters among the gap characters alone (1..M), and as columns
    // of the combined files (N + 1..N + M). Meaningful when gapCount(k) > 0.
    ColumnRange gapChars(std::size_t k) const;
    ColumnRange gapColumns(std::size_t k) const;
    ColumnRange allGapColumns() const { return {dnaCount_ + 1, charCount()}; }

    // What the sequence columns hold ("DNA" columns of protein data hold residues).
    DataType dataType() const { return dataType_; }
    void setDataType(DataType type) { dataType_ = type; }
    bool protein() const { return dataType_ == DataType::Protein; }

private:
    struct Part {
        std::string path;
        std::int64_t length = 0;
        std::int64_t gapCount = 0;
        std::int64_t dnaBefore = 0;
        std::int64_t gapsBefore = 0;
    };
    std::vector<Part> datasets_;
    std::int64_t dnaCount_ = 0;
    std::int64_t gapCount_ = 0;
    DataType dataType_ = DataType::Dna;
};

}  // namespace trevask
