#include "gaps/gap_scan.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "platform/parallel.h"

namespace trevask {
namespace {

// The position just past a sequence's last character reads as a nucleotide.
constexpr char PastEnd = '\0';

char at(std::string_view s, std::int64_t i) {
    return i < static_cast<std::int64_t>(s.size()) ? s[static_cast<std::size_t>(i)] : PastEnd;
}

// The input characters by class: the gap character, the three
// nucleotide-or-gap characters, and every other character a nucleotide.
struct Classes {
    char gap;
    std::array<char, 3> nucleotideOrGap;

    explicit Classes(const GapClasses& c) : gap(c.gap), nucleotideOrGap(c.nucleotideOrGap) {}
    bool isNucleotideOrGap(char c) const {
        return c == nucleotideOrGap[0] || c == nucleotideOrGap[1] || c == nucleotideOrGap[2];
    }
    bool gapLike(char c) const { return c == gap || isNucleotideOrGap(c); }
    bool nucleotide(char c) const { return !gapLike(c); }
};

// A gap before it is coded: the columns and the taxon that defines it.
struct Candidate {
    std::int64_t start;
    std::int64_t end;
    std::int32_t taxon;
};

enum class State : unsigned char { Absent, Present, Unknown };

// Run ends of one taxon, kept as the column advances. Queries must come with
// non-decreasing p, so every column of the sequence is walked at most once.
class RunEnds {
public:
    RunEnds(std::string_view s, Classes classes) : s_(s), classes_(classes) {}

    std::int64_t gapEnd(std::int64_t p) {
        if (at(s_, p + 1) != classes_.gap) return p;
        if (p + 1 > gapTo_) gapTo_ = walk(p + 1, [this](char c) { return c == classes_.gap; });
        return gapTo_;
    }
    std::int64_t gapLikeEnd(std::int64_t p) {
        if (!classes_.gapLike(at(s_, p + 1))) return p;
        if (p + 1 > likeTo_) likeTo_ = walk(p + 1, [this](char c) { return classes_.gapLike(c); });
        return likeTo_;
    }

private:
    template <class Pred>
    std::int64_t walk(std::int64_t from, Pred inRun) const {
        std::int64_t q = from;
        while (inRun(at(s_, q + 1))) ++q;
        return q;
    }

    std::string_view s_;
    Classes classes_;
    std::int64_t gapTo_ = -1;   // last column of the gap run found last
    std::int64_t likeTo_ = -1;  // last column of the gap-like run found last
};

// The decision table for taxon q against the gap (p, E).
State decide(RunEnds& runs, std::string_view t, std::int64_t p, std::int64_t E, Classes classes) {
    const char here = at(t, p);
    if (here == classes.gap) {
        const std::int64_t e = runs.gapLikeEnd(p);
        if (e < E) return State::Absent;
        if (e > E) return State::Unknown;
        if (runs.gapEnd(p) != E) return State::Unknown;
        return classes.gapLike(at(t, p - 1)) ? State::Unknown : State::Present;
    }
    if (classes.isNucleotideOrGap(here)) return runs.gapLikeEnd(p) < E ? State::Absent : State::Unknown;
    return State::Absent;
}

struct SpanHash {
    std::size_t operator()(const std::pair<std::int64_t, std::int64_t>& span) const {
        return std::hash<std::int64_t>()(span.first * 0x9E3779B97F4A7C15LL ^ span.second);
    }
};

// Gaps whose start lies in [from, to), each defined by the first taxon that has it.
// Taxa are visited in order, so the first taxon seen with a span is its defining one.
std::vector<Candidate> findGaps(const Dataset& dataset, std::int64_t from, std::int64_t to, Classes classes) {
    const std::int64_t lastColumn = dataset.length - 1;
    std::vector<Candidate> gaps;
    std::unordered_set<std::pair<std::int64_t, std::int64_t>, SpanHash> seen;
    for (std::int32_t m = 0; m < dataset.taxonCount; ++m) {
        const std::string_view s = dataset.sequences[static_cast<std::size_t>(m)];
        const std::int64_t limit = std::min<std::int64_t>(to, static_cast<std::int64_t>(s.size()));
        std::int64_t p = from;
        while (p < limit) {
            const void* hit = std::memchr(s.data() + p, classes.gap, static_cast<std::size_t>(limit - p));
            if (!hit) break;
            p = static_cast<const char*>(hit) - s.data();
            std::int64_t g = p;
            while (at(s, g + 1) == classes.gap) ++g;
            // A maximal run of gap characters bordered by nucleotides, inside the ends.
            if (classes.nucleotide(at(s, p - 1)) && classes.nucleotide(at(s, g + 1)) && g < lastColumn &&
                seen.emplace(p, g).second)
                gaps.push_back({p, g, m});
            p = g + 1;
        }
    }
    // Creation order: by column, and within a column by defining taxon.
    std::sort(gaps.begin(), gaps.end(), [](const Candidate& a, const Candidate& b) {
        return a.start != b.start ? a.start < b.start : a.taxon < b.taxon;
    });
    return gaps;
}

// The state bytes of the matrix, indexed by State.
constexpr std::array<char, 3> StateBytes{AbsentState, PresentState, UnknownState};

// Codes every taxon for `gaps`, writing their cells from column `offset` of the rows,
// and sets each gap's count and informative flag.
void codeGaps(const Dataset& dataset, const std::vector<Candidate>& gaps, GapRecord* records,
              std::vector<std::string>& rows, std::size_t offset, Classes classes, const StateSymbols& symbols) {
    const std::size_t n = gaps.size();
    const std::array<char, 3> symbolOf{symbols.absent, symbols.present, symbols.unknown};  // indexed by State
    std::vector<std::int64_t> present(n, 0), absentCells(n, 0), presentCells(n, 0);
    for (std::int32_t q = 0; q < dataset.taxonCount; ++q) {
        const std::string_view t = dataset.sequences[static_cast<std::size_t>(q)];
        RunEnds runs(t, classes);
        char* row = rows[static_cast<std::size_t>(q)].data() + offset;
        for (std::size_t k = 0; k < n; ++k) {
            const State state = decide(runs, t, gaps[k].start, gaps[k].end, classes);
            const char symbol = symbolOf[static_cast<std::size_t>(state)];
            row[k] = StateBytes[static_cast<std::size_t>(state)];
            present[k] += state == State::Present;
            absentCells[k] += symbol == symbols.absent;
            presentCells[k] += symbol == symbols.present;
        }
    }
    for (std::size_t k = 0; k < n; ++k) {
        records[k].count = static_cast<std::int32_t>(present[k]);
        records[k].informative = absentCells[k] >= 2 && presentCells[k] >= 2;
    }
}

}  // namespace

std::int64_t gapRunEnd(std::string_view s, std::int64_t p, char gapChar) {
    std::int64_t q = p;
    while (at(s, q + 1) == gapChar) ++q;
    return q;
}

std::int64_t gapLikeRunEnd(std::string_view s, std::int64_t p, const GapClasses& gapClasses) {
    const Classes classes(gapClasses);
    std::int64_t q = p;
    while (classes.gapLike(at(s, q + 1))) ++q;
    return q;
}

bool isInformative(const GapMatrix& matrix, std::int32_t taxonCount, std::int64_t k, const StateSymbols& symbols) {
    int absent = 0, present = 0;
    for (std::int32_t i = 0; i < taxonCount; ++i) {
        const char x = symbols.of(matrix.rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)]);
        if (x == symbols.absent) ++absent;
        if (x == symbols.present) ++present;
    }
    return absent >= 2 && present >= 2;
}

GapScanResult scanGaps(const Dataset& dataset, const ScanOptions& options) {
    const Classes classes(options.classes);
    GapScanResult result;
    result.matrix.rows.resize(static_cast<std::size_t>(dataset.taxonCount));
    const std::int64_t first = 1, last = dataset.length - 2;  // columns that may start a gap
    if (last < first) return result;

    // Column ranges, several per thread so that uneven ranges even out, but none so small
    // that starting a thread for it costs more than it saves.
    const unsigned threads = threadCount(options.threads);
    const std::int64_t columns = last - first + 1;
    const std::int64_t minCells = std::max<std::int64_t>(1, options.minCellsPerPiece);
    const std::int64_t byWork = std::max<std::int64_t>(1, columns * dataset.taxonCount / minCells);
    const std::int64_t pieces = threads == 1 ? 1 : std::min({columns, std::int64_t{threads} * 8, byWork});
    std::vector<std::int64_t> bounds;
    for (std::int64_t i = 0; i <= pieces; ++i) bounds.push_back(first + columns * i / pieces);

    const auto count = static_cast<std::size_t>(pieces);
    std::vector<std::vector<Candidate>> found(count);
    std::atomic<std::int64_t> done{0};
    auto report = [&] {
        if (options.progress) options.progress(done.load(), 2 * columns);
    };
    runParallel(count, threads, [&](std::size_t i) {
        found[i] = findGaps(dataset, bounds[i], bounds[i + 1], classes);
        done += bounds[i + 1] - bounds[i];
    }, report);

    // Number the gaps in column order and lay out the matrix once, at its full width.
    std::vector<std::size_t> offsets(count + 1, 0);
    for (std::size_t i = 0; i < count; ++i) offsets[i + 1] = offsets[i] + found[i].size();
    const std::size_t total = offsets[count];
    result.gaps.resize(total);
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t k = 0; k < found[i].size(); ++k) {
            const Candidate& c = found[i][k];
            GapRecord& gap = result.gaps[offsets[i] + k];
            gap.start = c.start;
            gap.end = c.end;
            gap.firstTaxon = c.taxon;
        }
    for (auto& row : result.matrix.rows) row.resize(total);

    runParallel(count, threads, [&](std::size_t i) {
        codeGaps(dataset, found[i], result.gaps.data() + offsets[i], result.matrix.rows, offsets[i], classes, options.symbols);
        std::vector<Candidate>().swap(found[i]);
        done += bounds[i + 1] - bounds[i];
    }, report);
    return result;
}

}  // namespace trevask
