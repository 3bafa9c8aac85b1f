#include "gaps/gap_scan.h"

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
    std::array<unsigned char, 256> of{};

    explicit Classes(const GapClasses& c) : gap(c.gap) {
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

    // The gaps in creation order: by start, and within a start by defining taxon.
    std::vector<GapRecord> inOrder() const {
        std::vector<GapRecord> gaps;
        gaps.reserve(found_.size());
        for (const std::int32_t first : head_)
            for (std::int32_t i = first; i >= 0; i = next_[static_cast<std::size_t>(i)])
                gaps.push_back(found_[static_cast<std::size_t>(i)]);
        return gaps;
    }

private:
    std::int64_t from_;
    std::vector<std::int32_t> head_;  // per start column: the first gap found there, or -1
    std::vector<std::int32_t> next_;  // per gap: the next one with the same start, or -1
    std::vector<GapRecord> found_;
};

// Gaps whose start lies in [from, to), each defined by the first taxon that has it.
std::vector<GapRecord> findGaps(const Dataset& dataset, std::int64_t from, std::int64_t to, const Classes& classes) {
    const std::int64_t lastColumn = dataset.length - 1;
    PieceGaps gaps(from, to);
    for (std::int32_t m = 0; m < dataset.taxonCount; ++m) {
        const std::string_view s = dataset.sequences[static_cast<std::size_t>(m)];
        const std::int64_t limit = std::min<std::int64_t>(to, static_cast<std::int64_t>(s.size()));
        std::int64_t p = from;
        if (p < limit && s[static_cast<std::size_t>(p - 1)] == classes.gap)
            p = runStop(s.data(), p, limit, classes.gap);  // a run that starts before the range
        while ((p = nextOf(s.data(), p, limit, classes.gap)) < limit) {
            const std::int64_t g = gapEnd(s, p, classes.gap);
            // A maximal run of gap characters bordered by nucleotides, inside the ends.
            if (classes.at(s, p - 1) == Nucleotide && classes.at(s, g + 1) == Nucleotide && g < lastColumn)
                gaps.add(p, g, m);
            p = g + 1;
        }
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

// Codes every taxon for `gaps`, writing their cells from column `offset` of the rows,
// and sets each gap's count and informative flag.
void codeGaps(const Dataset& dataset, GapRecord* gaps, std::size_t n, std::vector<std::string>& rows,
              std::size_t offset, const Classes& classes, const Counting& counting) {
    constexpr std::size_t Ahead = 64;  // the cells are far apart: fetch the columns early
    std::vector<std::int32_t> present(n, 0), unknown(n, 0);
    for (std::int32_t q = 0; q < dataset.taxonCount; ++q) {
        const std::string_view t = dataset.sequences[static_cast<std::size_t>(q)];
        const auto length = static_cast<std::int64_t>(t.size());
        RunEnds runs(t, classes);
        char* row = rows[static_cast<std::size_t>(q)].data() + offset;
        for (std::size_t k = 0; k < n; ++k) {
            if (k + Ahead < n && gaps[k + Ahead].start < length) __builtin_prefetch(t.data() + gaps[k + Ahead].start);
            const State state = decide(runs, t, gaps[k].start, gaps[k].end, classes);
            row[k] = StateBytes[static_cast<std::size_t>(state)];
            present[k] += state == State::Present;
            unknown[k] += state == State::Unknown;
        }
    }
    for (std::size_t k = 0; k < n; ++k) {
        gaps[k].count = present[k];
        gaps[k].informative = counting.informative({dataset.taxonCount - present[k] - unknown[k], present[k], unknown[k]});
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
        codeGaps(dataset, found[i].data(), found[i].size(), result.matrix.rows, offsets[i], classes, counting);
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
