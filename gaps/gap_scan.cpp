#include "gaps/gap_scan.h"

#include "gaps/taxon_bits.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/memory.h"
#include "platform/parallel.h"

namespace trevask {
namespace {

enum CharClass : unsigned char { Nucleotide = 0, GapCharacter = 1, NucleotideOrGap = 2 };

// The class of every byte; the position just past a sequence's end reads as a nucleotide.
struct Classes {
    char gap;
    std::array<char, 4> notNucleotide;  // the gap character and the nucleotide-or-gap ones
    std::array<unsigned char, 256> of{};

    explicit Classes(const GapClasses& c)
        : gap(c.gap), notNucleotide{c.gap, c.nucleotideOrGap[0], c.nucleotideOrGap[1], c.nucleotideOrGap[2]} {
        for (const char x : c.nucleotideOrGap) of[static_cast<unsigned char>(x)] = NucleotideOrGap;
        of[static_cast<unsigned char>(c.gap)] = GapCharacter;
    }
    unsigned char at(std::string_view s, std::int64_t i) const {
        if (i >= static_cast<std::int64_t>(s.size())) return Nucleotide;
        return of[static_cast<unsigned char>(s[static_cast<std::size_t>(i)])];
    }
};

constexpr std::uint64_t Ones = 0x0101010101010101ULL;

// The first column at or after `from` (and before `to`) that does not hold `c`, or `to`.
// Long runs, such as a gap over most of a sequence, are passed eight bytes at a time.
std::int64_t runStop(const char* s, std::int64_t from, std::int64_t to, char c) {
    const std::uint64_t pattern = Ones * static_cast<unsigned char>(c);
    std::int64_t q = from;
    for (; q + 8 <= to; q += 8) {
        std::uint64_t word;
        std::memcpy(&word, s + q, sizeof word);
        if (const std::uint64_t differ = word ^ pattern) return q + __builtin_ctzll(differ) / 8;
    }
    while (q < to && s[q] == c) ++q;
    return q;
}

// The first column in [from, to) that holds `c`, or `to`; 64 bytes at a time, without a
// call per hit, as gaps may stand a few columns apart.
std::int64_t nextOf(const char* s, std::int64_t from, std::int64_t to, char c) {
    std::int64_t p = from;
#if defined(__SSE2__)
    const __m128i pattern = _mm_set1_epi8(c);
    for (; p + 64 <= to; p += 64) {
        std::uint64_t mask = 0;
        for (int i = 0; i < 4; ++i) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p + 16 * i));
            const auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, pattern)));
            mask |= static_cast<std::uint64_t>(bits) << (16 * i);
        }
        if (mask != 0) return p + __builtin_ctzll(mask);
    }
#endif
    if (p >= to) return to;
    const void* hit = std::memchr(s + p, c, static_cast<std::size_t>(to - p));
    return hit ? static_cast<const char*>(hit) - s : to;
}

// Last column of the run of gap characters that starts at p + 1, or p.
std::int64_t gapEnd(std::string_view s, std::int64_t p, char gap) {
    const auto n = static_cast<std::int64_t>(s.size());
    return p + 1 >= n || p + 1 < 0 ? p : runStop(s.data(), p + 1, n, gap) - 1;
}

// Last column of the run of gap-like characters that starts at p + 1, or p: runs of
// one character at a time, until a nucleotide.
std::int64_t gapLikeEnd(std::string_view s, std::int64_t p, const Classes& classes) {
    const auto n = static_cast<std::int64_t>(s.size());
    if (p + 1 < 0) return p;
    std::int64_t q = p + 1;
    while (q < n && classes.of[static_cast<unsigned char>(s[static_cast<std::size_t>(q)])] != Nucleotide)
        q = runStop(s.data(), q, n, s[static_cast<std::size_t>(q)]);
    return q - 1;
}

enum class State : unsigned char { Absent, Present, Unknown };

// Run ends of one taxon, kept as the column advances. Queries must come with
// non-decreasing p, so every column of the sequence is walked at most once.
class RunEnds {
public:
    RunEnds(std::string_view s, const Classes& classes) : s_(s), classes_(classes) {}

    std::int64_t gapEnd(std::int64_t p) {
        if (classes_.at(s_, p + 1) != GapCharacter) return p;
        if (p + 1 > gapTo_) gapTo_ = trevask::gapEnd(s_, p, classes_.gap);
        return gapTo_;
    }
    std::int64_t gapLikeEnd(std::int64_t p) {
        if (classes_.at(s_, p + 1) == Nucleotide) return p;
        if (p + 1 > likeTo_) likeTo_ = trevask::gapLikeEnd(s_, p, classes_);
        return likeTo_;
    }

private:
    std::string_view s_;
    const Classes& classes_;
    std::int64_t gapTo_ = -1;   // last column of the gap run found last
    std::int64_t likeTo_ = -1;  // last column of the gap-like run found last
};

// The decision table for a taxon against the gap (p, E).
State decide(RunEnds& runs, std::string_view t, std::int64_t p, std::int64_t E, const Classes& classes) {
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

// Words of a group of taxa cover the columns of a range and this many more: gaps up to
// this long are coded from them; the longer ones, rare, by walking each taxon's runs,
// which visits each column of a taxon once.
constexpr std::int64_t WordGap = 256;

// The distinct gaps whose start lies in one range of columns, while they are found: a
// list per start column, in the order of the taxa that define them.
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

    // The gaps by start, and within a start by defining taxon: a group of taxa adds the
    // gaps of a start by their ends.
    std::vector<GapRecord> inOrder() const {
        std::vector<GapRecord> gaps;
        gaps.reserve(found_.size());
        for (const std::int32_t first : head_) {
            const auto begin = static_cast<std::ptrdiff_t>(gaps.size());
            for (std::int32_t i = first; i >= 0; i = next_[static_cast<std::size_t>(i)])
                gaps.push_back(found_[static_cast<std::size_t>(i)]);
            if (gaps.size() - static_cast<std::size_t>(begin) > 1)
                std::sort(gaps.begin() + begin, gaps.end(),
                          [](const GapRecord& a, const GapRecord& b) { return a.firstTaxon < b.firstTaxon; });
        }
        return gaps;
    }

private:
    std::int64_t from_;
    std::vector<std::int32_t> head_;  // per start column: the first gap found there, or -1
    std::vector<std::int32_t> next_;  // per gap: the next one with the same start, or -1
    std::vector<GapRecord> found_;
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
    const std::uint64_t* notNucleotide = bits.notNucleotide() - (from - 1);  // indexed by column
    const std::uint64_t* gap = bits.gap() - (from - 1);
    const std::int64_t lastWord = from - 1 + words - 1;
    for (std::int64_t p = from; p < to; ++p) {
        std::uint64_t open = gap[p] & ~notNucleotide[p - 1];
        std::int64_t c = p;
        for (; open != 0 && c < lastWord; ++c) {
            const std::uint64_t ending = open & ~gap[c + 1];
            if (const std::uint64_t bordered = ending & ~notNucleotide[c + 1]; bordered != 0 && c < lastColumn)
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
    TaxonBits bits(classes.notNucleotide);
    for (std::int32_t first = groupTaxa; first < dataset.taxonCount; first += TaxonBits::GroupSize) {
        const std::int32_t count = std::min(TaxonBits::GroupSize, dataset.taxonCount - first);
        if (!byWords) {
            for (std::int32_t m = first; m < first + count; ++m) findTaxonGaps(dataset, m, from, to, classes, gaps);
            continue;
        }
        const std::int64_t words = to - from + WordGap + 2;
        bits.fill(dataset.sequences, first, count, from - 1, words);
        findGroupGaps(dataset, bits, first, from, to, words, classes, gaps);
    }
    return gaps.inOrder();
}

// The informativeness test from a gap's state counts: it counts the cells whose symbol
// is the absent symbol and those whose symbol is the present one, so a state counts on
// the side whose symbol it shares.
class Counting {
public:
    explicit Counting(const StateSymbols& s) {
        const std::array<char, 3> symbolOf{s.absent, s.present, s.unknown};  // indexed by State
        for (std::size_t i = 0; i < 3; ++i) {
            asAbsent_[i] = symbolOf[i] == s.absent;
            asPresent_[i] = symbolOf[i] == s.present;
        }
    }
    bool informative(const std::array<std::int64_t, 3>& cells) const {
        std::int64_t absent = 0, present = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            absent += asAbsent_[i] ? cells[i] : 0;
            present += asPresent_[i] ? cells[i] : 0;
        }
        return absent >= 2 && present >= 2;
    }

private:
    std::array<bool, 3> asAbsent_{}, asPresent_{};
};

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
    std::int64_t from, to;
    GapRecord* gaps;
    std::size_t n;
    std::vector<GroupStates> states;
    std::vector<std::int32_t> present, unknown;
    std::vector<std::size_t> byRuns;  // the gaps coded taxon by taxon instead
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

// The taxon's cells for the gaps in range.byRuns, by walking its runs.
void codeByRuns(std::string_view t, RangeCoding& range, char* row, const Classes& classes) {
    constexpr std::size_t Ahead = 64;  // the cells are far apart: fetch the columns early
    const std::vector<std::size_t>& gaps = range.byRuns;
    const auto length = static_cast<std::int64_t>(t.size());
    RunEnds runs(t, classes);
    for (std::size_t i = 0; i < gaps.size(); ++i) {
        if (i + Ahead < gaps.size() && range.gaps[gaps[i + Ahead]].start < length)
            __builtin_prefetch(t.data() + range.gaps[gaps[i + Ahead]].start);
        const std::size_t k = gaps[i];
        const State state = decide(runs, t, range.gaps[k].start, range.gaps[k].end, classes);
        row[k] = StateBytes[static_cast<std::size_t>(state)];
        range.present[k] += state == State::Present;
        range.unknown[k] += state == State::Unknown;
    }
}

// Codes every taxon for the `n` gaps that start in [from, to), writing their cells from
// column `offset` of the rows, and sets each gap's count and informative flag. Where gaps
// are many, the taxa go in groups of 64, each coded for a gap at once from the words of
// the gap's columns; where they are few, making the words would cost more than it saves,
// and each taxon is coded by walking its runs, as are the long gaps.
void codeGaps(const Dataset& dataset, std::int64_t from, std::int64_t to, GapRecord* gaps, std::size_t n,
              std::vector<std::string>& rows, std::size_t offset, const Classes& classes, const Counting& counting) {
    constexpr std::int64_t ColumnsPerGap = 32;
    if (n == 0) return;
    const bool byWords = static_cast<std::int64_t>(n) * ColumnsPerGap >= to - from;
    RangeCoding range{from, to, gaps, n, std::vector<GroupStates>(byWords ? n : 0), std::vector<std::int32_t>(n, 0),
                      std::vector<std::int32_t>(n, 0), {}};
    for (std::size_t k = 0; k < n; ++k)
        if (!byWords || gaps[k].end - gaps[k].start >= WordGap) range.byRuns.push_back(k);
    TaxonBits bits(classes.notNucleotide);
    for (std::int32_t first = 0; first < dataset.taxonCount; first += TaxonBits::GroupSize) {
        const std::int32_t count = std::min(TaxonBits::GroupSize, dataset.taxonCount - first);
        if (byWords) {
            bits.fill(dataset.sequences, first, count, from - 1, to - from + WordGap + 2);
            codeGroup(bits, range);
        }
        for (std::int32_t i = 0; i < count; ++i) {
            const auto q = static_cast<std::size_t>(first + i);
            char* row = rows[q].data() + offset;
            if (byWords) writeGroupRow(range, static_cast<unsigned>(i), row);
            if (!range.byRuns.empty()) codeByRuns(dataset.sequences[q], range, row, classes);
        }
    }
    for (std::size_t k = 0; k < n; ++k) {
        const std::int32_t present = range.present[k], unknown = range.unknown[k];
        gaps[k].count = present;
        gaps[k].informative = counting.informative({dataset.taxonCount - present - unknown, present, unknown});
    }
}

// Splits the columns that may start a gap into ranges: several per thread so that uneven
// ranges even out, but none so small that a thread for it costs more than it saves, none
// so narrow that visiting every taxon for it dominates, and none so long that its lists
// of gaps take much memory.
std::vector<std::int64_t> pieceBounds(const Dataset& dataset, std::int64_t first, std::int64_t last, unsigned threads,
                                      const ScanOptions& options) {
    constexpr std::int64_t MaxPieceColumns = std::int64_t{1} << 16;
    const std::int64_t columns = last - first + 1;
    const std::int64_t byWork = columns * dataset.taxonCount / std::max<std::int64_t>(1, options.minCellsPerPiece);
    const std::int64_t byWidth = columns / std::max<std::int64_t>(1, options.minColumnsPerPiece);
    const std::int64_t byThreads =
        threads == 1 ? 1 : std::clamp<std::int64_t>(std::min(byWork, byWidth), 1, std::int64_t{threads} * 8);
    const std::int64_t pieces = std::max(byThreads, (columns + MaxPieceColumns - 1) / MaxPieceColumns);
    std::vector<std::int64_t> bounds;
    for (std::int64_t i = 0; i <= pieces; ++i) bounds.push_back(first + columns * i / pieces);
    return bounds;
}

}  // namespace

std::int64_t gapRunEnd(std::string_view s, std::int64_t p, char gapChar) { return gapEnd(s, p, gapChar); }

std::int64_t gapLikeRunEnd(std::string_view s, std::int64_t p, const GapClasses& gapClasses) {
    return gapLikeEnd(s, p, Classes(gapClasses));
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

    const std::vector<std::int64_t> bounds = pieceBounds(dataset, first, last, threadCount(options.threads), options);
    const std::size_t count = bounds.size() - 1;
    const auto threads = static_cast<unsigned>(std::min<std::size_t>(threadCount(options.threads), count));
    // Each range's list on the heap: pages mapped for each of thousands of short lists
    // would make the threads wait for one another on the system's lock of the address space.
    std::vector<std::vector<GapRecord>> found(count);
    std::atomic<std::int64_t> done{0};
    auto report = [&] {
        if (options.progress) options.progress(done.load(), 2 * (last - first + 1));
    };
    runParallel(count, threads, [&](std::size_t i) {
        found[i] = findGaps(dataset, bounds[i], bounds[i + 1], classes);
        done += bounds[i + 1] - bounds[i];
    }, report);

    // Lay out the matrix once, at its full width, each row on the thread that fills it first.
    std::vector<std::size_t> offsets(count + 1, 0);
    for (std::size_t i = 0; i < count; ++i) offsets[i + 1] = offsets[i] + found[i].size();
    const std::size_t total = offsets[count];
    runParallel(result.matrix.rows.size(), threads, [&](std::size_t q) { result.matrix.rows[q].resize(total); }, [] {});

    const Counting counting(options.symbols);
    runParallel(count, threads, [&](std::size_t i) {
        codeGaps(dataset, bounds[i], bounds[i + 1], found[i].data(), found[i].size(), result.matrix.rows, offsets[i],
                 classes, counting);
        done += bounds[i + 1] - bounds[i];
    }, report);

    // The records move into one list piece by piece, the memory of the pieces copied
    // handed back as they go, so that the list is never held twice.
    constexpr std::size_t HandBack = std::size_t{16} << 20;
    result.gaps.reserve(total);
    std::size_t freed = 0;
    for (std::vector<GapRecord>& piece : found) {
        result.gaps.insert(result.gaps.end(), piece.begin(), piece.end());
        freed += piece.capacity() * sizeof(GapRecord);
        std::vector<GapRecord>().swap(piece);
        if (freed >= HandBack) {
            returnFreeMemory();
            freed = 0;
        }
    }
    return result;
}

}  // namespace trevask
