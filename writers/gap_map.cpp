#include "writers/gap_map.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TREVASK_MAP_AVX2 1
#endif

#include "platform/parallel.h"

namespace trevask {
namespace {

// Below this many cells a dataset is shaded on the calling thread: the writers take it
// on a thread of the run's pool, so more threads would have to be started for it.
constexpr std::int64_t ParallelShadeCells = std::int64_t{1} << 23;

struct ClassCounts {
    std::int64_t gaps = 0;
    std::int64_t missing = 0;
};

// The counts of one row's units while its taxa are shaded, indexed from the dataset's
// first unit. Only the units that a gap or missing character falls in are touched, and
// only those are read and cleared again, so a row costs its characters, not its units.
struct RowCounts {
    std::vector<ClassCounts> counts;
    std::vector<std::size_t> touched;  // [0, touchedCount): the units whose counts are above none
    std::size_t touchedCount = 0;

    explicit RowCounts(std::size_t units) : counts(units), touched(units + 1) {}
    // Without a branch on whether the unit was touched before, which would go either way.
    void add(std::size_t unit, std::int64_t gaps, std::int64_t missing) {
        ClassCounts& c = counts[unit];
        const bool untouched = (c.gaps | c.missing) == 0;
        c.gaps += gaps;
        c.missing += missing;
        touched[touchedCount] = unit;
        touchedCount += untouched && (c.gaps | c.missing) != 0;
    }
};

// Where the bytes of a sequence fall among the units: byte 0 is column `first` of all,
// a unit is 1 << shift columns, and counts start at unit u0.
struct UnitGrid {
    std::int64_t first;
    int shift;
    std::int64_t u0;
};

// Adds 64 bytes' bit maps (bit j: the byte at column `column` + j is a gap, or a missing
// character) to the units they fall in.
inline __attribute__((always_inline)) void addBits(std::uint64_t gaps, std::uint64_t missing, std::int64_t column,
                                                   const UnitGrid& grid, RowCounts& counts) {
    while ((gaps | missing) != 0) {
        const std::int64_t unit = column >> grid.shift;
        const std::int64_t take = ((unit + 1) << grid.shift) - column;  // the unit's columns from `column` on
        const auto at = static_cast<std::size_t>(unit - grid.u0);
        if (take >= 64) return counts.add(at, __builtin_popcountll(gaps), __builtin_popcountll(missing));
        const std::uint64_t mask = (std::uint64_t{1} << take) - 1;
        if (((gaps | missing) & mask) != 0)
            counts.add(at, __builtin_popcountll(gaps & mask), __builtin_popcountll(missing & mask));
        gaps >>= take;
        missing >>= take;
        column += take;
    }
}

// The last n - from (< 64) bytes of a sequence, byte by byte.
inline __attribute__((always_inline)) void addTail(const char* s, std::size_t from, std::size_t n, const GapClasses& c,
                                                   const UnitGrid& grid, RowCounts& counts) {
    std::uint64_t g = 0, m = 0;
    for (std::size_t i = from; i < n; ++i) {
        const char x = s[i];
        const std::uint64_t bit = std::uint64_t{1} << (i - from);
        if (x == c.gap) g |= bit;
        if (x == c.nucleotideOrGap[0] || x == c.nucleotideOrGap[1] || x == c.nucleotideOrGap[2]) m |= bit;
    }
    addBits(g, m, grid.first + static_cast<std::int64_t>(from), grid, counts);
}

// Adds the gap and missing characters of a sequence of n bytes to the units they fall in.
using SequenceCounter = void (*)(const char* s, std::size_t n, const GapClasses& c, const UnitGrid& grid,
                                 RowCounts& counts);

#if defined(TREVASK_MAP_AVX2)
// 64 bytes at a time in two halves, for processors that have AVX2 (and so popcnt).
__attribute__((target("avx2,popcnt"))) void countAvx2(const char* s, std::size_t n, const GapClasses& c,
                                                      const UnitGrid& grid, RowCounts& counts) {
    const __m256i gap = _mm256_set1_epi8(c.gap);
    const __m256i m0 = _mm256_set1_epi8(c.nucleotideOrGap[0]);
    const __m256i m1 = _mm256_set1_epi8(c.nucleotideOrGap[1]);
    const __m256i m2 = _mm256_set1_epi8(c.nucleotideOrGap[2]);
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        std::uint64_t g = 0, m = 0;
        for (int half = 0; half < 2; ++half) {
            const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 32 * half));
            const auto gapBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, gap)));
            const __m256i any = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(bytes, m0), _mm256_cmpeq_epi8(bytes, m1)),
                                                _mm256_cmpeq_epi8(bytes, m2));
            const auto missingBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(any));
            g |= std::uint64_t{gapBits} << (32 * half);
            m |= std::uint64_t{missingBits} << (32 * half);
        }
        if ((g | m) != 0) addBits(g, m, grid.first + static_cast<std::int64_t>(i), grid, counts);
    }
    addTail(s, i, n, c, grid, counts);
}
#endif

// 64 bytes at a time in four quarters.
void countSse2(const char* s, std::size_t n, const GapClasses& c, const UnitGrid& grid, RowCounts& counts) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i gap = _mm_set1_epi8(c.gap);
    const __m128i m0 = _mm_set1_epi8(c.nucleotideOrGap[0]);
    const __m128i m1 = _mm_set1_epi8(c.nucleotideOrGap[1]);
    const __m128i m2 = _mm_set1_epi8(c.nucleotideOrGap[2]);
    for (; i + 64 <= n; i += 64) {
        std::uint64_t g = 0, m = 0;
        for (int quarter = 0; quarter < 4; ++quarter) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 16 * quarter));
            const auto gapBits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, gap)));
            const __m128i any = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, m0), _mm_cmpeq_epi8(bytes, m1)),
                                             _mm_cmpeq_epi8(bytes, m2));
            const auto missingBits = static_cast<std::uint32_t>(_mm_movemask_epi8(any));
            g |= std::uint64_t{gapBits} << (16 * quarter);
            m |= std::uint64_t{missingBits} << (16 * quarter);
        }
        if ((g | m) != 0) addBits(g, m, grid.first + static_cast<std::int64_t>(i), grid, counts);
    }
#endif
    for (; i + 64 <= n; i += 64) addTail(s, i, i + 64, c, grid, counts);
    addTail(s, i, n, c, grid, counts);
}

SequenceCounter sequenceCounter() {
#if defined(TREVASK_MAP_AVX2)
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) return &countAvx2;
#endif
    return &countSse2;
}

// `count` cells as a share, `scale` being ShareFull over all cells; any cell at all shows.
std::uint8_t shareOf(std::int64_t count, double scale) {
    if (count <= 0) return 0;
    return static_cast<std::uint8_t>(std::clamp(static_cast<int>(static_cast<double>(count) * scale + 0.5), 1, ShareFull));
}

// shareOf for the counts of a row of `taxa` taxa and units of `width` columns (0 for
// none): looked up where the row's cells are few, as they are while a row is one taxon.
class ShareScale {
public:
    ShareScale(std::int32_t taxa, std::int64_t width)
        : scale_(ShareFull / (static_cast<double>(taxa) * static_cast<double>(width))) {
        constexpr std::int64_t MostLookedUp = 1 << 16;
        if (const std::int64_t cells = std::int64_t{taxa} * width; cells < MostLookedUp)
            for (std::int64_t count = 0; count <= cells; ++count) table_.push_back(shareOf(count, scale_));
    }
    std::uint8_t operator()(std::int64_t count) const {
        return static_cast<std::size_t>(count) < table_.size() ? table_[static_cast<std::size_t>(count)] : shareOf(count, scale_);
    }

private:
    double scale_;
    std::vector<std::uint8_t> table_;
};

std::uint8_t addShares(std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint8_t>(std::min(ShareFull, int{a} + int{b}));
}

// Two neighbouring units as one twice as wide; a share above none stays above none.
std::uint8_t mergeShares(std::uint8_t a, std::uint8_t b) {
    const int sum = int{a} + int{b};
    return static_cast<std::uint8_t>(sum == 0 ? 0 : std::max(1, (sum + 1) / 2));
}

// One taxon's row, shaded straight into its cells: for units of at least 32 columns a
// unit's counts are made in registers and its shares written once it ends, so a row
// keeps no counts per unit.
struct OneTaxonRow {
    const ShareScale& share;
    std::uint8_t* gapRow;  // the row's cells from unit 0
    std::uint8_t* missingRow;
};

inline __attribute__((always_inline)) void addUnit(const OneTaxonRow& row, std::int64_t unit, std::int64_t gaps,
                                                   std::int64_t missing) {
    const auto u = static_cast<std::size_t>(unit);
    row.gapRow[u] = addShares(row.gapRow[u], row.share(gaps));
    row.missingRow[u] = addShares(row.missingRow[u], row.share(missing));
}

inline __attribute__((always_inline)) void countBytes(const char* s, std::int64_t from, std::int64_t to,
                                                      const GapClasses& c, std::int64_t& gaps, std::int64_t& missing) {
    for (std::int64_t i = from; i < to; ++i) {
        const char x = s[i];
        gaps += x == c.gap;
        missing += x == c.nucleotideOrGap[0] || x == c.nucleotideOrGap[1] || x == c.nucleotideOrGap[2];
    }
}

// Shades n bytes, the first at column `first`, into units of 1 << shift >= 32 columns.
using OneTaxonShader = void (*)(const char* s, std::int64_t n, const GapClasses& c, std::int64_t first, int shift,
                                const OneTaxonRow& row);

#if defined(TREVASK_MAP_AVX2)
// 32 bytes at a time from the first column that starts 32 (and so a unit's columns
// lie in whole blocks of 32).
__attribute__((target("avx2,popcnt"))) void shadeOneTaxonAvx2(const char* s, std::int64_t n, const GapClasses& c,
                                                              std::int64_t first, int shift, const OneTaxonRow& row) {
    const __m256i gap = _mm256_set1_epi8(c.gap);
    const __m256i m0 = _mm256_set1_epi8(c.nucleotideOrGap[0]);
    const __m256i m1 = _mm256_set1_epi8(c.nucleotideOrGap[1]);
    const __m256i m2 = _mm256_set1_epi8(c.nucleotideOrGap[2]);
    std::int64_t unit = first >> shift, gaps = 0, missing = 0;
    std::int64_t i = std::min(n, (32 - first % 32) % 32);
    countBytes(s, 0, i, c, gaps, missing);
    for (; i + 32 <= n; i += 32) {
        if (const std::int64_t u = (first + i) >> shift; u != unit) {
            addUnit(row, unit, gaps, missing);
            unit = u;
            gaps = missing = 0;
        }
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        const __m256i any = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(bytes, m0), _mm256_cmpeq_epi8(bytes, m1)),
                                            _mm256_cmpeq_epi8(bytes, m2));
        gaps += __builtin_popcount(static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, gap))));
        missing += __builtin_popcount(static_cast<std::uint32_t>(_mm256_movemask_epi8(any)));
    }
    if (i < n) {
        if (const std::int64_t u = (first + i) >> shift; u != unit) {
            addUnit(row, unit, gaps, missing);
            unit = u;
            gaps = missing = 0;
        }
        countBytes(s, i, n, c, gaps, missing);
    }
    addUnit(row, unit, gaps, missing);
}
#endif

OneTaxonShader oneTaxonShader() {
#if defined(TREVASK_MAP_AVX2)
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) return &shadeOneTaxonAvx2;
#endif
    return nullptr;
}

void mergeInto(GapMark& into, const GapMark& from) {
    into.end = std::max(into.end, from.end);
    into.gaps += from.gaps;
    into.informative += from.informative;
    into.firstNumber = std::min(into.firstNumber, from.firstNumber);
    into.lastNumber = std::max(into.lastNumber, from.lastNumber);
    into.present = std::max(into.present, from.present);
}

// Whether each gap is informative by its states, two taxa present and two absent at
// least, as the gap table says: the gaps' flags follow the user's symbols, which may be alike.
std::vector<bool> informativeStates(const DatasetCoding& coding) {
    const std::size_t gaps = coding.gaps.size();
    std::vector<bool> informative(gaps, false);
    if (gaps == 0 || coding.matrix.rows.size() < 4) return informative;
    std::vector<std::uint8_t> present(gaps, 0), absent(gaps, 0);  // counted up to 2
    std::uint8_t* const p = present.data();
    std::uint8_t* const a = absent.data();
    for (const std::string& row : coding.matrix.rows) {
        // Without branches, so that the compiler takes many states at a time.
        const char* const states = row.data();
        for (std::size_t g = 0, n = std::min(gaps, row.size()); g < n; ++g) {
            p[g] = static_cast<std::uint8_t>(std::min(2, p[g] + (states[g] == PresentState)));
            a[g] = static_cast<std::uint8_t>(std::min(2, a[g] + (states[g] == AbsentState)));
        }
    }
    for (std::size_t g = 0; g < gaps; ++g) informative[g] = present[g] == 2 && absent[g] == 2;
    return informative;
}

std::string rowLabel(const std::vector<std::string>& names, std::int32_t first, std::int32_t count) {
    const auto at = [&](std::int32_t i) { return names[static_cast<std::size_t>(i)]; };
    return count <= 1 ? at(first) : at(first) + " \u2026 " + at(first + count - 1);
}

}  // namespace

std::size_t GapMap::spanAt(std::int64_t column) const {
    const auto after = std::upper_bound(spans.begin(), spans.end(), column,
                                        [](std::int64_t c, const GapMapSpan& s) { return c < s.first; });
    if (after == spans.begin()) return spans.size();
    const auto span = std::prev(after);
    return column < span->first + span->length ? static_cast<std::size_t>(span - spans.begin()) : spans.size();
}

std::int32_t GapMap::taxaIn(std::int32_t row) const {
    return std::min(taxaPerRow, taxonCount - firstTaxonOf(row));
}

Status GapMapBuilder::addSequences(const CodedRun& run, const Dataset& dataset) {
    shadeNext(run, dataset);
    return {};
}

void GapMapBuilder::shadeNext(const CodedRun& run, const Dataset& dataset) {
    if (!started_) start(run);
    started_ = true;
    first_ = map_.columns;
    widenUnits(first_ + dataset.length);
    shade(dataset, first_);
    shaded_ = true;
}

Status GapMapBuilder::addDataset(const CodedRun& run, const DatasetCoding& coding) {
    const Dataset& dataset = coding.dataset;
    if (!shaded_) shadeNext(run, dataset);
    shaded_ = false;
    const std::int64_t first = first_;
    const std::vector<bool> informative = informativeStates(coding);
    GapMapSpan span{dataset.path, first, dataset.length, static_cast<std::int64_t>(coding.gaps.size()), 0};
    span.informativeCount = std::count(informative.begin(), informative.end(), true);
    const auto index = static_cast<std::int32_t>(map_.spans.size());
    map_.spans.push_back(std::move(span));
    mark(coding.gaps, informative, index, first);
    return {};
}

void GapMapBuilder::start(const CodedRun& run) {
    const std::int32_t taxa = run.taxonCount;
    map_.taxonCount = taxa;
    map_.taxaPerRow = std::max(1, (taxa + GapMap::MaxRows - 1) / GapMap::MaxRows);
    map_.rows = (taxa + map_.taxaPerRow - 1) / map_.taxaPerRow;
    map_.names = run.names;
    for (std::int32_t r = 0; r < map_.rows; ++r)
        map_.labels.push_back(rowLabel(map_.names, map_.firstTaxonOf(r), map_.taxaIn(r)));
    const std::size_t cells = static_cast<std::size_t>(map_.rows) * GapMap::MaxUnits;
    map_.gap.assign(cells, 0);
    map_.missing.assign(cells, 0);
    map_.missingSymbols.assign(options_.classes.nucleotideOrGap.begin(), options_.classes.nucleotideOrGap.end());
}

// Makes the units wide enough for `columns` in all: each doubling merges neighbouring
// units, and the marks are laid out again on the wider units.
void GapMapBuilder::widenUnits(std::int64_t columns) {
    map_.columns = columns;
    bool widened = false;
    while ((columns + map_.unitColumns - 1) / map_.unitColumns > GapMap::MaxUnits) {
        const std::int64_t before = map_.units;
        map_.unitColumns *= 2;
        map_.units = (before + 1) / 2;
        for (std::int32_t r = 0; r < map_.rows; ++r) {
            for (std::vector<std::uint8_t>* cells : {&map_.gap, &map_.missing}) {
                std::uint8_t* row = cells->data() + map_.cell(r, 0);
                for (std::int64_t u = 0; u < map_.units; ++u)
                    row[u] = mergeShares(row[2 * u], 2 * u + 1 < before ? row[2 * u + 1] : 0);
                std::fill(row + map_.units, row + before, std::uint8_t{0});
            }
        }
        widened = true;
    }
    map_.units = (columns + map_.unitColumns - 1) / map_.unitColumns;
    if (widened) {
        std::vector<GapMark> marks = std::move(map_.marks);
        map_.marks.clear();
        laneEnds_.clear();
        laneMarks_.clear();
        for (const GapMark& mark : marks) place(mark);
    }
}

// Adds each row's shares of the dataset's units; a unit that the dataset shares with
// the one before adds to what that one left. Rows go in blocks, each with counts of its own.
void GapMapBuilder::shade(const Dataset& dataset, std::int64_t first) {
    constexpr std::int32_t BlockRows = 16;
    const std::int64_t length = dataset.length;
    if (length <= 0 || map_.rows == 0) return;
    const std::int64_t w = map_.unitColumns;
    const std::int64_t u0 = first / w, u1 = (first + length - 1) / w;
    static const SequenceCounter count = sequenceCounter();
    const UnitGrid grid{first, __builtin_ctzll(static_cast<std::uint64_t>(w)), u0};
    static const OneTaxonShader shadeOne = oneTaxonShader();
    const ShareScale shares(map_.taxaPerRow, w), lastShares(map_.taxaIn(map_.rows - 1), w);
    const bool oneByOne = shadeOne != nullptr && map_.taxaPerRow == 1 && w >= 32;
    const auto shadeRow = [&](std::int32_t row, RowCounts& counts) {
        const std::int32_t from = map_.firstTaxonOf(row), taxa = map_.taxaIn(row);
        if (oneByOne) {
            const std::string& s = dataset.sequences[static_cast<std::size_t>(from)];
            const std::int64_t size = std::min<std::int64_t>(length, static_cast<std::int64_t>(s.size()));
            const OneTaxonRow cells{shares, map_.gap.data() + map_.cell(row, 0), map_.missing.data() + map_.cell(row, 0)};
            if (size > 0) shadeOne(s.data(), size, options_.classes, first, grid.shift, cells);
            return;
        }
        for (std::int32_t t = from; t < from + taxa; ++t) {
            const std::string& s = dataset.sequences[static_cast<std::size_t>(t)];
            const std::int64_t size = std::min<std::int64_t>(length, static_cast<std::int64_t>(s.size()));
            if (size > 0) count(s.data(), static_cast<std::size_t>(size), options_.classes, grid, counts);
        }
        const ShareScale& share = taxa == map_.taxaPerRow ? shares : lastShares;
        std::uint8_t* gapRow = map_.gap.data() + map_.cell(row, u0);
        std::uint8_t* missingRow = map_.missing.data() + map_.cell(row, u0);
        for (std::size_t i = 0; i < counts.touchedCount; ++i) {
            const std::size_t u = counts.touched[i];
            ClassCounts& c = counts.counts[u];
            gapRow[u] = addShares(gapRow[u], share(c.gaps));
            missingRow[u] = addShares(missingRow[u], share(c.missing));
            c = {};
        }
        counts.touchedCount = 0;
    };
    const std::int32_t blocks = (map_.rows + BlockRows - 1) / BlockRows;
    const std::int64_t cells = length * map_.taxonCount;
    const unsigned threads = cells < ParallelShadeCells ? 1 : options_.threads;
    runParallel(static_cast<std::size_t>(blocks), threads, [&](std::size_t b) {
        RowCounts counts(static_cast<std::size_t>(u1 - u0 + 1));
        const auto from = static_cast<std::int32_t>(b) * BlockRows;
        for (std::int32_t row = from; row < std::min(map_.rows, from + BlockRows); ++row) shadeRow(row, counts);
    }, [] {});
}

void GapMapBuilder::mark(const std::vector<GapRecord>& gaps, const std::vector<bool>& informative,
                         std::int32_t dataset, std::int64_t first) {
    for (std::size_t g = 0; g < gaps.size(); ++g) {
        const GapRecord& gap = gaps[g];
        const auto number = static_cast<std::int32_t>(g + 1);
        place(GapMark{dataset, number, number, 1, informative[g] ? 1 : 0, gap.count, gap.firstTaxon, 0,
                      first + gap.start, first + gap.end});
    }
    map_.lanes = static_cast<std::int32_t>(laneEnds_.size());
}

// Puts a mark in the lowest lane where it overlaps no unit of another; with every lane
// taken, it joins the mark of its own dataset that reaches furthest, which it overlaps.
void GapMapBuilder::place(const GapMark& mark) {
    const std::int64_t from = map_.unitOf(mark.start), to = map_.unitOf(mark.end);
    std::size_t lane = laneEnds_.size();
    for (std::size_t l = 0; l < laneEnds_.size() && lane == laneEnds_.size(); ++l)
        if (laneEnds_[l] < from) lane = l;
    if (lane == laneEnds_.size() && laneEnds_.size() == GapMap::MaxLanes) {
        std::size_t join = laneEnds_.size();
        for (std::size_t l = 0; l < laneEnds_.size(); ++l)
            if (map_.marks[laneMarks_[l]].dataset == mark.dataset && (join == laneEnds_.size() || laneEnds_[l] > laneEnds_[join]))
                join = l;
        if (join < laneEnds_.size()) {
            mergeInto(map_.marks[laneMarks_[join]], mark);
            laneEnds_[join] = std::max(laneEnds_[join], to);
            return;
        }
        // Only marks of the dataset before share this unit: lie over the one ending first.
        lane = static_cast<std::size_t>(std::min_element(laneEnds_.begin(), laneEnds_.end()) - laneEnds_.begin());
    }
    if (lane == laneEnds_.size()) {
        laneEnds_.push_back(to);
        laneMarks_.push_back(0);
    }
    GapMark placed = mark;
    placed.lane = static_cast<std::int32_t>(lane);
    laneEnds_[lane] = to;
    laneMarks_[lane] = map_.marks.size();
    map_.marks.push_back(placed);
    map_.lanes = static_cast<std::int32_t>(laneEnds_.size());
}

}  // namespace trevask
