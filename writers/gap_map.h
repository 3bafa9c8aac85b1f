// A picture of a run's gaps, made from the coded model as the datasets go by: every
// dataset's columns side by side, one row per taxon (or per group of taxa), each unit of
// columns shaded by the share of its cells that hold gaps and missing data, and a track
// of marks over the columns of the gap characters. Its size is bounded whatever the
// run's: at most MaxUnits units across, MaxRows rows and MaxLanes x MaxUnits marks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gaps/coded_run.h"
#include "gaps/coding.h"
#include "gaps/coding_writer.h"

namespace trevask {

// One dataset's place in the picture.
struct GapMapSpan {
    std::string name;            // the dataset's path as listed
    std::int64_t first = 0;      // its first column among all datasets' columns, 0-based
    std::int64_t length = 0;
    std::int64_t gapCount = 0;
    std::int64_t informativeCount = 0;
};

// One mark of the gap track: a single gap character, or several of one dataset that the
// picture has no room to show apart (their numbers lie between first and last).
struct GapMark {
    std::int32_t dataset = 0;       // index into spans
    std::int32_t firstNumber = 0;   // 1-based, within the dataset
    std::int32_t lastNumber = 0;
    std::int32_t gaps = 0;          // gap characters in the mark
    std::int32_t informative = 0;   // how many of them are informative
    std::int32_t present = 0;       // taxa present: the gap's, or the most of any in the mark
    std::int32_t firstTaxon = 0;    // the defining taxon of the mark's first gap
    std::int32_t lane = 0;          // 0 is the lane nearest the rows
    std::int64_t start = 0;         // columns among all datasets', 0-based, inclusive
    std::int64_t end = 0;
};

// Cells hold a share from 0 (none) to ShareFull (all); any share above none is at least 1.
inline constexpr int ShareFull = 255;

struct GapMap {
    static constexpr std::int64_t MaxUnits = 4000;
    static constexpr std::int32_t MaxRows = 2000;
    static constexpr std::int32_t MaxLanes = 8;

    std::int64_t columns = 0;      // of all datasets
    std::int64_t unitColumns = 1;  // columns per unit, a power of two
    std::int64_t units = 0;        // columns / unitColumns, rounded up
    std::int32_t taxonCount = 0;
    std::int32_t taxaPerRow = 1;
    std::int32_t rows = 0;
    std::int32_t lanes = 0;        // lanes holding marks
    std::vector<std::string> labels;   // one per row: the taxon's name, or the first and last of the group
    std::vector<std::string> names;    // the run's names, as given (for the marks' defining taxa)
    std::vector<GapMapSpan> spans;
    std::vector<GapMark> marks;        // in dataset order, then by start
    // rows x MaxUnits cells each, row after row: the share of gap characters, and of
    // missing data (the nucleotide-or-gap characters), of a row's cells in a unit.
    std::vector<std::uint8_t> gap;
    std::vector<std::uint8_t> missing;
    std::string missingSymbols;        // the characters counted as missing, for the legend

    std::uint8_t gapAt(std::int32_t row, std::int64_t unit) const { return gap[cell(row, unit)]; }
    std::uint8_t missingAt(std::int32_t row, std::int64_t unit) const { return missing[cell(row, unit)]; }
    std::size_t cell(std::int32_t row, std::int64_t unit) const {
        return static_cast<std::size_t>(row) * MaxUnits + static_cast<std::size_t>(unit);
    }
    std::int64_t unitOf(std::int64_t column) const { return column / unitColumns; }
    // The span that holds `column`, or spans.size().
    std::size_t spanAt(std::int64_t column) const;
    // The taxa of a row: [first, first + count).
    std::int32_t firstTaxonOf(std::int32_t row) const { return row * taxaPerRow; }
    std::int32_t taxaIn(std::int32_t row) const;
};

struct GapMapOptions {
    GapClasses classes;    // what counts as a gap and as missing data
    unsigned threads = 0;  // for shading a dataset's rows; 0: one per core
};

// Builds the picture as the writers are given the datasets: it keeps only the shares
// of each unit and the marks, never a dataset's sequences or states.
class GapMapBuilder final : public CodingWriter {
public:
    explicit GapMapBuilder(GapMapOptions options = {}) : options_(options) {}

    // The shades need no gaps: a run may take them while the dataset's gaps are scanned.
    Status addSequences(const CodedRun& run, const Dataset& dataset) override;
    Status addDataset(const CodedRun& run, const DatasetCoding& coding) override;
    Status finish(const CodedRun&) override { return {}; }

    const GapMap& map() const { return map_; }
    // The picture, which the builder gives up.
    GapMap take() { return std::move(map_); }

private:
    void start(const CodedRun& run);
    void shadeNext(const CodedRun& run, const Dataset& dataset);  // the dataset's columns and shades
    void widenUnits(std::int64_t columns);
    void shade(const Dataset& dataset, std::int64_t first);
    void mark(const std::vector<GapRecord>& gaps, const std::vector<bool>& informative, std::int32_t dataset,
              std::int64_t first);
    void place(const GapMark& mark);

    GapMapOptions options_;
    GapMap map_;
    bool started_ = false;
    bool shaded_ = false;         // the dataset that addDataset() takes next is shaded
    std::int64_t first_ = 0;      // ... and starts at this column
    std::vector<std::int64_t> laneEnds_;  // per lane, the last unit its last mark covers
    std::vector<std::size_t> laneMarks_;  // per lane, its last mark
};

}  // namespace trevask
