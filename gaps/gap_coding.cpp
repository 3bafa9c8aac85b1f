#include "gaps/gap_coding.h"

#include <algorithm>
#include <string_view>

#include "gaps/taxon_bits.h"

namespace trevask::scanning {
namespace {

enum class State : unsigned char { Absent, Present, Unknown };

// Run ends of one taxon, kept as the column advances. Queries must come with
// non-decreasing p, so every column of the sequence is walked at most once.
class RunEnds {
public:
    RunEnds(std::string_view s, const Classes& classes) : s_(s), classes_(classes) {}

    std::int64_t gapEnd(std::int64_t p) {
        if (classes_.at(s_, p + 1) != GapCharacter) return p;
        if (p + 1 > gapTo_) gapTo_ = scanning::gapEnd(s_, p, classes_.gap);
        return gapTo_;
    }
    std::int64_t gapLikeEnd(std::int64_t p) {
        if (classes_.at(s_, p + 1) == Nucleotide) return p;
        if (p + 1 > likeTo_) likeTo_ = scanning::gapLikeEnd(s_, p, classes_);
        return likeTo_;
    }

private:
    std::string_view s_;
    const Classes& classes_;
    std::int64_t gapTo_ = -1;   // last column of the gap run found last
    std::int64_t likeTo_ = -1;  // last column of the gap-like run found last
};

// The decision table for a taxon against the gap (p, E).
[[gnu::always_inline]] inline State decide(RunEnds& runs, std::string_view t, std::int64_t p, std::int64_t E,
                                           const Classes& classes) {
    const unsigned char here = classes.at(t, p);
    if (here == Nucleotide) return State::Absent;
    if (here == GapCharacter) {
        const std::int64_t e = runs.gapLikeEnd(p);
        if (e < E) return State::Absent;
        if (e > E) return State::Unknown;
        if (runs.gapEnd(p) != E) return State::Unknown;
        return classes.at(t, p - 1) == Nucleotide ? State::Present : State::Unknown;
    }
    return runs.gapLikeEnd(p) < E ? State::Absent : State::Unknown;
}

// The state bytes of the matrix, indexed by State.
constexpr std::array<char, 3> StateBytes{AbsentState, PresentState, UnknownState};

// Bits set in x, without a call into the compiler's library where the processor may lack
// the instruction.
int bitCount(std::uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555ULL;
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<int>((x * 0x0101010101010101ULL) >> 56);
}

// One gap's states for a group of taxa: bit i stands for the group's taxon i.
struct GroupStates {
    std::uint64_t present, unknown;
};

// The gaps of one column range and their counts, as they are coded group by group.
struct RangeCoding {
    std::int64_t from;
    GapRecord* gaps;
    std::size_t n;
    std::vector<GroupStates> states;
    std::vector<std::int32_t> present, unknown;
    std::vector<std::size_t> longGaps;  // coded by walking each taxon's runs
};

// Every short gap's states for the group in `bits` (word 0 is column from - 1): present
// when all its columns hold the gap character and both neighbours a nucleotide, unknown
// when its columns hold no nucleotide otherwise, absent when any of them is one.
void codeGroup(const TaxonBits& bits, RangeCoding& range) {
    const std::uint64_t* notNucleotide = bits.notNucleotide();
    const std::uint64_t* gap = bits.gap();
    for (std::size_t k = 0; k < range.n; ++k) {
        const std::int64_t s = range.gaps[k].start - range.from + 1, e = range.gaps[k].end - range.from + 1;
        if (e - s >= WordGap) {
            range.states[k] = {0, 0};
            continue;
        }
        std::uint64_t noNucleotide = ~std::uint64_t{0}, allGap = ~std::uint64_t{0};
        for (std::int64_t c = s; c <= e; ++c) {
            noNucleotide &= notNucleotide[c];
            allGap &= gap[c];
        }
        const std::uint64_t present = noNucleotide & allGap & ~(notNucleotide[s - 1] | notNucleotide[e + 1]);
        range.states[k] = {present, noNucleotide & ~present};
        range.present[k] += bitCount(present);
        range.unknown[k] += bitCount(noNucleotide & ~present);
    }
}

// Taxon i of the group's cells for the range's gaps.
void writeGroupRow(const RangeCoding& range, unsigned i, char* row) {
    const GroupStates* states = range.states.data();
    for (std::size_t k = 0; k < range.n; ++k)
        row[k] = StateBytes[((states[k].present >> i) & 1) | ((states[k].unknown >> i) & 1) << 1];
}

// The taxon's cells for `count` gaps, the i-th being gap indexOf(i), by walking its runs.
template <class IndexOf>
void codeByRuns(std::string_view t, RangeCoding& range, std::size_t count, IndexOf indexOf, char* row,
                const Classes& classes) {
    constexpr std::size_t Ahead = 64;  // the cells are far apart: fetch the columns early
    const auto length = static_cast<std::int64_t>(t.size());
    RunEnds runs(t, classes);
    for (std::size_t i = 0; i < count; ++i) {
        if (i + Ahead < count && range.gaps[indexOf(i + Ahead)].start < length)
            __builtin_prefetch(t.data() + range.gaps[indexOf(i + Ahead)].start);
        const std::size_t k = indexOf(i);
        const State state = decide(runs, t, range.gaps[k].start, range.gaps[k].end, classes);
        row[k] = StateBytes[static_cast<std::size_t>(state)];
        range.present[k] += state == State::Present;
        range.unknown[k] += state == State::Unknown;
    }
}

}  // namespace

// Codes every taxon for the `n` gaps that start in [from, to), writing their cells from
// column `offset` of the rows, and sets each gap's count and informative flag. Where gaps
// are many, the taxa go in groups of 64, each coded for a gap at once from the words of
// the gap's columns; where gaps or taxa are few, making the words would cost more than it
// saves, and each taxon is coded by walking its runs, as are the long gaps.
void codeGaps(const Dataset& dataset, std::int64_t from, std::int64_t to, GapRecord* gaps, std::size_t n,
              std::vector<std::string>& rows, std::size_t offset, const Classes& classes, const Counting& counting) {
    constexpr std::int64_t ColumnsPerGap = 32;
    constexpr std::int32_t FewTaxa = 16;  // fewer gain nothing from words shared by 64
    if (n == 0) return;
    const bool byWords = static_cast<std::int64_t>(n) * ColumnsPerGap >= to - from && dataset.taxonCount >= FewTaxa;
    RangeCoding range{from, gaps, n, std::vector<GroupStates>(byWords ? n : 0), std::vector<std::int32_t>(n, 0),
                      std::vector<std::int32_t>(n, 0), {}};
    for (std::size_t k = 0; k < n; ++k)
        if (gaps[k].end - gaps[k].start >= WordGap) range.longGaps.push_back(k);
    TaxonBits bits(classes.notNucleotide);
    for (std::int32_t first = 0; first < dataset.taxonCount; first += TaxonBits::GroupSize) {
        const std::int32_t count = std::min(TaxonBits::GroupSize, dataset.taxonCount - first);
        if (byWords) {
            bits.fill(dataset.sequences, first, count, from - 1, wordColumns(from, to));
            codeGroup(bits, range);
        }
        for (std::int32_t i = 0; i < count; ++i) {
            const auto q = static_cast<std::size_t>(first + i);
            char* row = rows[q].data() + offset;
            const std::string_view t = dataset.sequences[q];
            if (!byWords) {
                codeByRuns(t, range, n, [](std::size_t k) { return k; }, row, classes);
                continue;
            }
            writeGroupRow(range, static_cast<unsigned>(i), row);
            const std::vector<std::size_t>& longGaps = range.longGaps;
            codeByRuns(t, range, longGaps.size(), [&longGaps](std::size_t j) { return longGaps[j]; }, row, classes);
        }
    }
    for (std::size_t k = 0; k < n; ++k) {
        const std::int32_t present = range.present[k], unknown = range.unknown[k];
        gaps[k].count = present;
        gaps[k].informative = counting.informative({dataset.taxonCount - present - unknown, present, unknown});
    }
}

}  // namespace trevask::scanning
