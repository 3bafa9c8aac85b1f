/*
 * Builds the tab-separated table of gap characters, one line per gap, from the shared matrix once
 * the run ends. finish() writes the header, then passes each dataset's gap records and states to
 * writeGapTableLines(), which regroups the states from rows by taxon to strings by gap and has
 * tableLine() format them. The layout, the matrix and the run's regions are read with the same
 * index k, so they must list the datasets in one order.
 */
#include "writers/gap_table.h"

#include <algorithm>
#include <initializer_list>

namespace trevask {
namespace {

// Gaps taken at a time: their states are gathered taxon by taxon into one block, so
// that each gap's states are read in one piece however many taxa there are.
constexpr std::size_t GapBlock = 64;

struct StateCounts {
    std::int64_t present = 0;
    std::int64_t absent = 0;
    std::int64_t unknown = 0;
};

// `g` counts from 0 within dataset k. `states` holds this gap's state for each taxon in the order
// of `names`, which must be at least as long.
std::string tableLine(const ColumnLayout& layout, std::size_t k, std::int64_t paupGapStart, std::size_t g,
                      const GapRecord& gap, std::string_view states, const std::vector<std::string>& names,
                      std::int64_t lackedTaxa) {
    const std::int64_t number = static_cast<std::int64_t>(g) + 1;
    // If the dataset's gap characters start at 5, g = 2 gives number 3 and character 7; behind 100
    // sequence columns that is column 107.
    const std::int64_t character = layout.gapChars(k).first + number - 1;
    StateCounts counts;
    std::string present;
    for (std::size_t i = 0; i < states.size(); ++i) {
        if (states[i] == PresentState) {
            ++counts.present;
            if (!present.empty()) present += ' ';
            present += names[i];
        } else if (states[i] == AbsentState) {
            ++counts.absent;
        } else {
            ++counts.unknown;
        }
    }
    // A lacked taxon's row was counted as unknown above. With 5 unknown states and 2 lacked taxa,
    // 3 are reported.
    counts.unknown -= lackedTaxa;
    std::string line = std::to_string(k + 1) + '\t' + tableField(layout.path(k)) + '\t';
    // gap.start and gap.end count from 0 and both lie in the gap: 9 and 11 are printed as 10 and
    // 12, length 3.
    for (const std::int64_t value :
         std::initializer_list<std::int64_t>{number, character, layout.dnaCount() + character,
                                             paupGapStart + number - 1, gap.start + 1, gap.end + 1,
                                             gap.end - gap.start + 1, counts.present, counts.absent, counts.unknown}) {
        line += std::to_string(value);
        line += '\t';
    }
    // From the states, not the flag: the flag follows the user's symbols, which may be alike.
    line += counts.present >= 2 && counts.absent >= 2 ? "yes\t" : "no\t";
    // A negative index becomes huge in the cast, so the one bound check below covers it too and
    // leaves the field empty.
    const auto first = static_cast<std::size_t>(gap.firstTaxon);
    line += (first < names.size() ? names[first] : std::string()) + '\t';
    return line + present + '\n';
}

}  // namespace

std::string gapTableHeader() {
    return "region\tdataset\tgap\tchar\tcolumn\tpaup_column\tstart\tend\tlength\tpresent\tabsent\tunknown\t"
           "informative\tfirst_taxon\tpresent_taxa\n";
}

std::string tableField(std::string_view text) {
    std::string field(text);
    for (char& c : field)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    return field;
}

void writeGapTableLines(TextSink& out, const ColumnLayout& layout, std::size_t k, std::int64_t paupGapStart,
                        const std::vector<GapRecord>& gaps, const GapMatrix& matrix,
                        const std::vector<std::string>& names, std::int64_t lackedTaxa) {
    const std::size_t taxa = matrix.rows.size();
    std::string block;
    for (std::size_t from = 0; from < gaps.size(); from += GapBlock) {
        const std::size_t count = std::min(GapBlock, gaps.size() - from);
        // Sized anew for each block, as the last may be shorter: 130 gaps come as 64, 64 and 2.
        block.assign(count * taxa, UnknownState);
        for (std::size_t i = 0; i < taxa; ++i)
            for (std::size_t g = 0; g < count; ++g) block[g * taxa + i] = matrix.rows[i][from + g];
        std::string lines;
        for (std::size_t g = 0; g < count; ++g)
            lines += tableLine(layout, k, paupGapStart, from + g, gaps[from + g],
                               std::string_view(block).substr(g * taxa, taxa), names, lackedTaxa);
        out.write(lines);
    }
}

Status GapTableWriter::finish(const CodedRun& run) {
    OutputFile& out = target_.sink();
    out.write(gapTableHeader());
    const ColumnLayout& layout = matrix_.layout();
    for (std::size_t k = 0; k < layout.datasetCount(); ++k)
        writeGapTableLines(out, layout, k, run.regions[k].gapStart, matrix_.gapRecords()[k], matrix_.gapMatrices()[k],
                           run.names, k < run.datasets.size() ? run.datasets[k].lackedTaxa : 0);
    return out.close();
}

}  // namespace trevask
