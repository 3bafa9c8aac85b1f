/*
 * Each dataset's offsets are fixed from running totals as it is added, so the range lookups only
 * add and never walk the list.
 */
#include "writers/column_layout.h"

#include <utility>

namespace trevask {

std::string rangeText(const ColumnRange& range) {
    return std::to_string(range.first) + "-" + std::to_string(range.last);
}

std::string regionName(std::size_t k) { return "region" + std::to_string(k + 1); }

std::string phylipFirstLine(std::size_t taxonCount, std::int64_t charCount) {
    return std::to_string(taxonCount) + " " + std::to_string(charCount) + "\n";
}

void ColumnLayout::addDataset(std::string path, std::int64_t length, std::int64_t gapCount) {
    // Stored before the totals grow: after lengths 100 and 50, the second part has dnaBefore 100
    // and columns 101-150.
    datasets_.push_back(Part{std::move(path), length, gapCount, dnaCount_, gapCount_});
    dnaCount_ += length;
    gapCount_ += gapCount;
}

ColumnRange ColumnLayout::dna(std::size_t k) const {
    const Part& part = datasets_[k];
    return {part.dnaBefore + 1, part.dnaBefore + part.length};
}

ColumnRange ColumnLayout::gapChars(std::size_t k) const {
    const Part& part = datasets_[k];
    // Without gap characters, last is first - 1, an empty range.
    return {part.gapsBefore + 1, part.gapsBefore + part.gapCount};
}

ColumnRange ColumnLayout::gapColumns(std::size_t k) const {
    const ColumnRange chars = gapChars(k);
    // dnaCount_ covers every dataset added so far, so a later addDataset shifts this result; ask
    // after the last one.
    return {dnaCount_ + chars.first, dnaCount_ + chars.last};
}

}  // namespace trevask
