// The gap scan splits the columns among threads; on realistic generated data and on the
// benchmark's extreme shapes every thread count must give exactly the single-threaded
// result, that result must be the set of gaps the data hold, and it must be what the
// literal column loop gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "bench/generator.h"
#include "gap_spans.h"
#include "gaps/gap_scan.h"
#include "support/reference_scan.h"

namespace {

using trevask::gen::GeneratorConfig;
using trevask::gen::Layout;

struct Shape {
    const char* label;
    std::int32_t taxa;
    std::int64_t columns;
    std::int32_t indelsPerKilo = 12;
    std::int32_t missingLevel = 1;
    bool numericSymbols = false;  // present '1', absent '0', unknown '?'
    Layout layout = Layout::Evolved;
    bool longIndels = true;
    std::size_t leastGaps = 3;  // what the shape must hold at least to test anything
};

void PrintTo(const Shape& s, std::ostream* os) { *os << s.label; }

const Shape Shapes[] = {
    {"few_taxa", 3, 6000},
    {"single_taxon", 1, 3000},
    {"many_taxa", 700, 600},
    {"many_gaps", 40, 4000, 150},
    {"much_missing_data", 50, 3000, 20, 8},
    {"fewer_columns_than_threads", 40, 12, 1000},
    {"numeric_symbols", 80, 2500, 20, 2, true},
    // The benchmark's extreme shapes, small; the long ones span several of the scan's
    // column ranges even on one thread.
    {"gap_dense", 100, 3000, 1000, 1, false, Layout::Evolved, false},
    {"dense_line", 2, 150000, 0, 0, false, Layout::DenseGaps},
    {"one_long_gap", 2, 150000, 0, 0, false, Layout::OneLongGap, true, 1},
    {"many_taxa_few_columns", 3000, 40, 200},
    {"few_taxa_many_columns", 3, 150000},
};

trevask::Dataset generate(const Shape& shape, std::uint64_t seed) {
    GeneratorConfig c;
    c.taxa = shape.taxa;
    c.columns = shape.columns;
    c.indelsPerKilo = shape.indelsPerKilo;
    c.missingLevel = shape.missingLevel;
    c.layout = shape.layout;
    c.longIndels = shape.longIndels;
    c.seed = seed;
    trevask::Dataset d;
    d.path = shape.label;
    d.sequences = trevask::gen::Generator(c).sequences(0);
    d.names = trevask::gen::Generator(c).names();
    d.taxonCount = shape.taxa;
    d.length = shape.columns;
    return d;
}

trevask::ScanOptions optionsFor(const Shape& shape, unsigned threads) {
    trevask::ScanOptions options;
    if (shape.numericSymbols) options.symbols = {'1', '0', '?'};
    options.threads = threads;
    options.minCellsPerPiece = 1;  // split even these small shapes
    options.minColumnsPerPiece = 1;
    return options;
}

void expectSameScan(const trevask::GapScanResult& expected, const trevask::GapScanResult& actual) {
    ASSERT_EQ(actual.gaps.size(), expected.gaps.size());
    for (std::size_t i = 0; i < expected.gaps.size(); ++i) {
        const auto& e = expected.gaps[i];
        const auto& a = actual.gaps[i];
        SCOPED_TRACE("gap index " + std::to_string(i));
        EXPECT_EQ(a.start, e.start);
        EXPECT_EQ(a.end, e.end);
        EXPECT_EQ(a.count, e.count);
        EXPECT_EQ(a.firstTaxon, e.firstTaxon);
        EXPECT_EQ(a.informative, e.informative);
        if (::testing::Test::HasFailure()) return;  // one gap's report is enough
    }
    ASSERT_EQ(actual.matrix.rows.size(), expected.matrix.rows.size());
    for (std::size_t t = 0; t < expected.matrix.rows.size(); ++t)
        ASSERT_EQ(actual.matrix.rows[t], expected.matrix.rows[t]) << "row of taxon " << t;
}

// What the gap list must be, read straight from the data: every bounded gap run once,
// by ascending start and then by the first taxon that has it, with its taxon count.
struct Expected {
    std::int64_t start, end, count;
    std::size_t firstTaxon;
};

std::vector<Expected> expectedGaps(const trevask::Dataset& d) {
    std::map<trevask::testing::Span, Expected> bySpan;
    for (std::size_t t = 0; t < d.sequences.size(); ++t)
        for (const auto span : trevask::testing::boundedGaps(d.sequences[t])) {
            auto [it, fresh] = bySpan.try_emplace(span, Expected{span.start, span.end, 0, t});
            ++it->second.count;
        }
    std::vector<Expected> gaps;
    for (const auto& [span, gap] : bySpan) gaps.push_back(gap);
    std::stable_sort(gaps.begin(), gaps.end(), [](const Expected& a, const Expected& b) {
        return a.start != b.start ? a.start < b.start : a.firstTaxon < b.firstTaxon;
    });
    return gaps;
}

class ParallelScan : public ::testing::TestWithParam<Shape> {};

TEST_P(ParallelScan, EveryThreadCountGivesTheSingleThreadedResult) {
    for (const std::uint64_t seed : {1u, 2u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const trevask::Dataset d = generate(GetParam(), seed);
        const auto single = trevask::scanGaps(d, optionsFor(GetParam(), 1));
        // Far more threads than cores (2^29 once divided by zero) are capped.
        for (const unsigned threads : {2u, 3u, 7u, 16u, 0u, 1u << 29, ~0u}) {
            SCOPED_TRACE("threads " + std::to_string(threads));
            expectSameScan(single, trevask::scanGaps(d, optionsFor(GetParam(), threads)));
        }
    }
}

TEST_P(ParallelScan, GapListHoldsEveryBoundedGapOnceInOrder) {
    const trevask::Dataset d = generate(GetParam(), 3);
    const auto result = trevask::scanGaps(d, optionsFor(GetParam(), 4));
    const auto expected = expectedGaps(d);
    ASSERT_EQ(result.gaps.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("gap index " + std::to_string(i));
        const auto& g = result.gaps[i];
        EXPECT_EQ(g.start, expected[i].start);
        EXPECT_EQ(g.end, expected[i].end);
        EXPECT_EQ(g.count, expected[i].count);
        EXPECT_EQ(static_cast<std::size_t>(g.firstTaxon), expected[i].firstTaxon);
        if (::testing::Test::HasFailure()) return;
    }
    for (const auto& row : result.matrix.rows) ASSERT_EQ(row.size(), expected.size());
}

TEST_P(ParallelScan, MatchesTheLiteralColumnLoop) {
    const trevask::Dataset d = generate(GetParam(), 4);
    const auto want = trevask::testing::referenceScan(d, optionsFor(GetParam(), 1).symbols);
    for (const unsigned threads : {1u, 5u}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        expectSameScan(want, trevask::scanGaps(d, optionsFor(GetParam(), threads)));
    }
}

std::string shapeName(const ::testing::TestParamInfo<Shape>& shape) { return shape.param.label; }

INSTANTIATE_TEST_SUITE_P(GeneratedShapes, ParallelScan, ::testing::ValuesIn(Shapes), shapeName);

// The shapes above must actually exercise the scan: gaps, shared gaps and all three
// states. A generator change that produced trivial data would otherwise pass silently.
TEST(ParallelScanData, ShapesAreNotTrivial) {
    for (const Shape& shape : Shapes) {
        SCOPED_TRACE(shape.label);
        const trevask::Dataset d = generate(shape, 1);
        const auto result = trevask::scanGaps(d, optionsFor(shape, 1));
        EXPECT_GE(result.gaps.size(), shape.leastGaps);
        if (shape.taxa < 3) continue;
        std::string cells;
        for (const auto& row : result.matrix.rows) cells += row;
        for (const char state : {trevask::PresentState, trevask::AbsentState, trevask::UnknownState})
            EXPECT_NE(cells.find(state), std::string::npos) << "no '" << state << "' cell";
        EXPECT_TRUE(std::any_of(result.gaps.begin(), result.gaps.end(),
                                [](const trevask::GapRecord& g) { return g.count >= 2; }));
    }
}

}  // namespace
