#include "gaps/gap_finding.h"

#include <algorithm>
#include <string_view>

#include "gaps/taxon_bits.h"

namespace trevask::scanning {
namespace {

// Out of line: the walk that calls it over every column of a range stays in registers.
[[gnu::noinline]] void sortByTaxon(GapRecord* begin, GapRecord* end) {
    std::sort(begin, end, [](const GapRecord& a, const GapRecord& b) { return a.firstTaxon < b.firstTaxon; });
}

// The distinct gaps whose start lies in one range of columns, while they are found: a
// list per start column.
class PieceGaps {
public:
    PieceGaps(std::int64_t from, std::int64_t to) : from_(from), head_(static_cast<std::size_t>(to - from), -1) {}

    void add(std::int64_t start, std::int64_t end, std::int32_t taxon) {
        std::int32_t* link = &head_[static_cast<std::size_t>(start - from_)];
        for (; *link >= 0; link = &next_[static_cast<std::size_t>(*link)])
            if (found_[static_cast<std::size_t>(*link)].end == end) return;  // defined by an earlier taxon
        *link = static_cast<std::int32_t>(found_.size());
        found_.push_back(GapRecord{static_cast<std::int32_t>(start), static_cast<std::int32_t>(end), 0, taxon, false});
        next_.push_back(-1);
    }

    // Taxa added one by one add the gaps of a start in the order of their defining taxa;
    // groups of taxa add them by their ends, so their starts are put in order at the end.
    void addingByGroups() { sortEachStart_ = true; }

    // The gaps by start, and within a start by defining taxon. (Raw pointers, so that the
    // walk over every column of the range stays in registers.)
    std::vector<GapRecord> inOrder() const {
        std::vector<GapRecord> gaps(found_.size());
        GapRecord* out = gaps.data();
        const GapRecord* const found = found_.data();
        const std::int32_t* const next = next_.data();
        for (const std::int32_t first : head_) {
            if (first < 0) continue;
            GapRecord* const begin = out;
            for (std::int32_t i = first; i >= 0; i = next[i]) *out++ = found[i];
            if (sortEachStart_ && out - begin > 1) sortByTaxon(begin, out);
        }
        return gaps;
    }

private:
    std::int64_t from_;
    std::vector<std::int32_t> head_;  // per start column: the first gap found there, or -1
    std::vector<std::int32_t> next_;  // per gap: the next one with the same start, or -1
    std::vector<GapRecord> found_;
    bool sortEachStart_ = false;
};

// Taxon m's gaps that start in [from, to); returns the runs of gap characters visited.
std::int64_t findTaxonGaps(const Dataset& dataset, std::int32_t m, std::int64_t from, std::int64_t to,
                           const Classes& classes, PieceGaps& gaps) {
    const std::int64_t lastColumn = dataset.length - 1;
    const std::string_view s = dataset.sequences[static_cast<std::size_t>(m)];
    const std::int64_t limit = std::min<std::int64_t>(to, static_cast<std::int64_t>(s.size()));
    std::int64_t p = from, runs = 0;
    if (p < limit && s[static_cast<std::size_t>(p - 1)] == classes.gap)
        p = runStop(s.data(), p, limit, classes.gap);  // a run that starts before the range
    for (; (p = nextOf(s.data(), p, limit, classes.gap)) < limit; ++runs) {
        const std::int64_t g = gapEnd(s, p, classes.gap);
        // A maximal run of gap characters bordered by nucleotides, inside the ends.
        if (classes.at(s, p - 1) == Nucleotide && classes.at(s, g + 1) == Nucleotide && g < lastColumn)
            gaps.add(p, g, m);
        p = g + 1;
    }
    return runs;
}

// The gaps of a group of taxa that start in [from, to), from its words (word 0 is column
// from - 1, `words` of them): at each column, the taxa whose run of gap characters starts
// there are followed together until each run ends. Runs that outlast the words are ended
// from the sequences.
void findGroupGaps(const Dataset& dataset, const TaxonBits& bits, std::int32_t first, std::int64_t from,
                   std::int64_t to, std::int64_t words, const Classes& classes, PieceGaps& gaps) {
    const std::int64_t lastColumn = dataset.length - 1;
    const std::int64_t base = from - 1, lastWord = base + words - 1;  // columns of the first and last word
    const std::uint64_t* notNucleotide = bits.notNucleotide();
    const std::uint64_t* gap = bits.gap();
    for (std::int64_t p = from; p < to; ++p) {
        std::uint64_t open = gap[p - base] & ~notNucleotide[p - 1 - base];
        std::int64_t c = p;
        for (; open != 0 && c < lastWord; ++c) {
            const std::uint64_t ending = open & ~gap[c + 1 - base];
            if (const std::uint64_t bordered = ending & ~notNucleotide[c + 1 - base]; bordered != 0 && c < lastColumn)
                gaps.add(p, c, first + __builtin_ctzll(bordered));
            open &= ~ending;
        }
        for (; open != 0; open &= open - 1) {
            const std::int32_t m = first + __builtin_ctzll(open);
            const std::string_view s = dataset.sequences[static_cast<std::size_t>(m)];
            const std::int64_t g = gapEnd(s, c, classes.gap);
            if (classes.at(s, g + 1) == Nucleotide && g < lastColumn) gaps.add(p, g, m);
        }
    }
}

}  // namespace

// Gaps whose start lies in [from, to), each defined by the first taxon that has it. The
// first group of taxa goes taxon by taxon; when its runs are many, as in dense data, the
// other groups go by their words, which meet a run shared by many taxa once.
std::vector<GapRecord> findGaps(const Dataset& dataset, std::int64_t from, std::int64_t to, const Classes& classes) {
    constexpr std::int64_t ColumnsPerRun = 32;
    PieceGaps gaps(from, to);
    const std::int32_t groupTaxa = std::min(TaxonBits::GroupSize, dataset.taxonCount);
    std::int64_t runs = 0;
    for (std::int32_t m = 0; m < groupTaxa; ++m) runs += findTaxonGaps(dataset, m, from, to, classes, gaps);
    const bool byWords = runs * ColumnsPerRun >= groupTaxa * (to - from);
    if (byWords) gaps.addingByGroups();
    TaxonBits bits(classes.notNucleotide);
    for (std::int32_t first = groupTaxa; first < dataset.taxonCount; first += TaxonBits::GroupSize) {
        const std::int32_t count = std::min(TaxonBits::GroupSize, dataset.taxonCount - first);
        if (!byWords) {
            for (std::int32_t m = first; m < first + count; ++m) findTaxonGaps(dataset, m, from, to, classes, gaps);
            continue;
        }
        const std::int64_t words = wordColumns(from, to);
        bits.fill(dataset.sequences, first, count, from - 1, words);
        findGroupGaps(dataset, bits, first, from, to, words, classes, gaps);
    }
    return gaps.inOrder();
}

}  // namespace trevask::scanning
