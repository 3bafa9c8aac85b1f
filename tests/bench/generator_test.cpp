/*
 * Checks that generated datasets are repeatable, have the configured size, survive a round trip
 * through files, and contain the gaps and missing data that the settings ask for. Configurations
 * start from shape(), and a test then changes just the settings it is about. Gap tests measure the
 * finished rows with boundedGaps(), so they judge the characters produced and not what the
 * generator reports of itself. Since the seed is fixed, a failure repeats from run to run.
 */
#include "bench/generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>

#include "gap_spans.h"
#include "input/dataset.h"
#include "support/files.h"

namespace {

using trevask::gen::Generator;
using trevask::gen::GeneratorConfig;
using trevask::testing::boundedGaps;
using trevask::testing::Span;

// Settings not passed here keep the defaults of GeneratorConfig, so a changed default reaches the
// tests below, the pinned hash included.
GeneratorConfig shape(std::int32_t taxa, std::int64_t columns, std::uint64_t seed = 7) {
    GeneratorConfig c;
    c.taxa = taxa;
    c.columns = columns;
    c.seed = seed;
    return c;
}

// 64-bit FNV-1a, whose product wraps modulo 2^64 by design. Without the cast to unsigned char, a
// byte above 127 would be sign-extended where char is signed, and the hash would differ between
// platforms.
std::uint64_t fnv1a(const std::string& bytes) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    return h;
}

TEST(Generator, SameConfigurationGivesSameBytesAndSeedsDiffer) {
    const GeneratorConfig c = shape(40, 3000);
    // Two separate generators are compared, so the equality cannot come from text or random state
    // kept inside one object.
    EXPECT_EQ(Generator(c).text(0), Generator(c).text(0));
    EXPECT_NE(Generator(c).text(0), Generator(shape(40, 3000, 8)).text(0));
    // Pinned, so that a change of the random streams or of their integer mappings (which
    // would make datasets differ between machines or releases) cannot pass unnoticed.
    EXPECT_EQ(fnv1a(Generator(c).text(0)), 0xd6ac281af4521640ULL) << std::hex << fnv1a(Generator(c).text(0));
}

TEST(Generator, EverySequenceHasTheConfiguredLength) {
    // The small shapes matter: with one or two columns there is no inner column, so no bounded gap
    // can exist, yet the row must still come out at full length.
    for (const auto& c : {shape(1, 1), shape(2, 2), shape(5, 3), shape(1, 500), shape(300, 40),
                          shape(20, 20000)}) {
        SCOPED_TRACE(std::to_string(c.taxa) + " x " + std::to_string(c.columns));
        GeneratorConfig several = c;
        several.datasets = 2;
        const Generator g(several);
        for (std::int32_t k = 0; k < 2; ++k) {
            const auto rows = g.sequences(k);
            ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.taxa));
            for (const auto& row : rows) EXPECT_EQ(row.size(), static_cast<std::size_t>(c.columns));
        }
    }
}

TEST(Generator, NamesAreUniqueAndSurviveReading) {
    const Generator g(shape(500, 10));
    const auto& names = g.names();
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    for (const auto& name : names) {
        // A name that reading would shorten, or that holds white space or '>', could not come back
        // from a file unchanged.
        EXPECT_EQ(trevask::trimTrailingX(name), name);
        EXPECT_EQ(name.find_first_of(" \t\r\n\v\f>"), std::string::npos) << name;
    }
}

// Files written with any line layout read back as the generator's own names and rows,
// and every dataset of a run has the same taxa in the same order.
TEST(Generator, FilesReadBackAsTheGeneratedDatasets) {
    struct Layout { std::int32_t width; bool crlf; };
    for (const Layout layout : {Layout{60, false}, Layout{0, false}, Layout{7, true}, Layout{1, false}}) {
        SCOPED_TRACE("width " + std::to_string(layout.width) + (layout.crlf ? " crlf" : ""));
        // 250 is a multiple of neither 60 nor 7, so rows wrapped at those widths end in a short
        // line, of 10 and 5 characters.
        GeneratorConfig c = shape(12, 250);
        c.datasets = 3;
        c.lineWidth = layout.width;
        c.crlf = layout.crlf;
        const Generator g(c);
        const trevask::testing::TempDir dir;
        const auto paths = trevask::gen::writeDatasetFiles(g, dir.path().string());
        // Fatal on failure, because the loop below indexes paths by dataset number.
        ASSERT_EQ(paths.size(), 3u);
        for (std::int32_t k = 0; k < 3; ++k) {
            const auto dataset = trevask::readDataset(paths[static_cast<std::size_t>(k)]);
            ASSERT_TRUE(dataset.ok());
            EXPECT_EQ(dataset->names, g.names());
            EXPECT_EQ(dataset->sequences, g.sequences(k));
            EXPECT_EQ(dataset->length, 250);
        }
        EXPECT_NE(g.sequences(0), g.sequences(1));
    }
}

TEST(Generator, LinesAreWrappedAtTheConfiguredWidth) {
    GeneratorConfig c = shape(3, 130);
    c.lineWidth = 60;
    const std::string text = Generator(c).text(0);
    std::size_t longest = 0;
    std::size_t lines = 0;
    for (std::size_t at = 0; at < text.size(); ++lines) {
        const std::size_t eol = text.find('\n', at);
        // This must stop the test: npos + 1 wraps to 0, so going on would restart at the beginning
        // of the text and never end.
        ASSERT_NE(eol, std::string::npos) << "the last line ends with a line feed";
        if (text[at] != '>') longest = std::max(longest, eol - at);
        at = eol + 1;
    }
    EXPECT_EQ(longest, 60u);
    EXPECT_EQ(lines, 3u * (1 + 3));  // a name line and 60 + 60 + 10 characters per taxon
}

// What one dataset shows over all its rows. The flags start false and are only ever raised, so one
// occurrence anywhere is enough.
struct Features {
    bool shared = false;       // a span that several taxa have exactly
    bool nested = false;       // one taxon's span strictly inside another taxon's
    bool overlapping = false;  // two spans that cross without containing each other
    bool leading = false;
    bool trailing = false;
    std::set<char> missing;
};

// Collects every bounded gap with the index of its taxon, then compares the gaps pairwise. Rows
// must not be empty, as the first and last characters are read without a check.
Features featuresOf(const std::vector<std::string>& rows) {
    Features f;
    std::vector<std::pair<Span, std::size_t>> all;
    for (std::size_t t = 0; t < rows.size(); ++t) {
        for (const Span s : boundedGaps(rows[t])) all.push_back({s, t});
        f.leading = f.leading || rows[t].front() == '-';
        f.trailing = f.trailing || rows[t].back() == '-';
        for (const char c : rows[t])
            if (c == '?' || c == 'n' || c == 'N') f.missing.insert(c);
    }
    // Orders by start, then end, then taxon. A later entry therefore never starts before an
    // earlier one, which lets the inner loop stop at the first span that starts beyond the end of
    // the current one.
    std::sort(all.begin(), all.end());
    for (std::size_t i = 0; i < all.size(); ++i) {
        for (std::size_t j = i + 1; j < all.size() && all[j].first.start <= all[i].first.end; ++j) {
            const Span a = all[i].first;
            const Span b = all[j].first;
            // Gaps of one row never share a column, so two equal spans belong to different taxa.
            // With {5, 9} as a, the span {6, 8} of another taxon sets nested, and {7, 12} sets
            // overlapping.
            if (a == b) f.shared = true;
            else if (b.end <= a.end && all[i].second != all[j].second) f.nested = true;
            else if (b.end > a.end) f.overlapping = true;
        }
    }
    return f;
}

TEST(Generator, DataHoldTheFeaturesTheScanMustHandle) {
    const Features f = featuresOf(Generator(shape(60, 5000)).sequences(0));
    EXPECT_TRUE(f.shared);
    EXPECT_TRUE(f.nested);
    EXPECT_TRUE(f.overlapping);
    EXPECT_TRUE(f.leading);
    EXPECT_TRUE(f.trailing);
    EXPECT_EQ(f.missing, (std::set<char>{'?', 'n', 'N'}));
}

TEST(Generator, MissingDataCanBeSwitchedOffAndTurnedUp) {
    GeneratorConfig none = shape(40, 4000);
    none.missingLevel = 0;
    EXPECT_TRUE(featuresOf(Generator(none).sequences(0)).missing.empty());

    auto missingCells = [](const GeneratorConfig& c) {
        std::size_t n = 0;
        for (const auto& row : Generator(c).sequences(0))
            n += static_cast<std::size_t>(std::count_if(row.begin(), row.end(), [](char ch) {
                return ch == '?' || ch == 'n' || ch == 'N';
            }));
        return n;
    };
    GeneratorConfig more = shape(40, 4000);
    more.missingLevel = 6;
    // Both configurations share seed and size, so the missing level is the only difference between
    // the two counts.
    EXPECT_GT(missingCells(more), 2 * missingCells(shape(40, 4000)));
}

TEST(Generator, IndelRateControlsTheNumberOfGaps) {
    auto distinctGaps = [](std::int32_t perKilo) {
        GeneratorConfig c = shape(30, 8000);
        c.indelsPerKilo = perKilo;
        // A set, so that a gap which several taxa have at the same columns counts once: three rows
        // with {5, 9} add one span, not three.
        std::set<Span> spans;
        for (const auto& row : Generator(c).sequences(0))
            for (const Span s : boundedGaps(row)) spans.insert(s);
        return spans.size();
    };
    EXPECT_EQ(distinctGaps(0), 0u);
    // Asks for only half of the sixfold rise in the rate, which leaves room for the count not
    // growing in step with it.
    EXPECT_GT(distinctGaps(60), 3 * distinctGaps(10));
}

// The benchmark's extreme shapes: a short gap every few columns of every taxon, and
// one gap over all inner columns of the first taxon.
TEST(Generator, LayoutsShapeTheGaps) {
    GeneratorConfig dense = shape(3, 20000);
    dense.layout = trevask::gen::Layout::DenseGaps;
    for (const auto& row : Generator(dense).sequences(0)) {
        const auto spans = boundedGaps(row);
        // For 20000 columns the quotient is 1428, so each row needs at least 1429 separate gaps.
        EXPECT_GT(spans.size(), row.size() / 14);
        std::int64_t inBoundedGaps = 0;
        for (const Span s : spans) {
            // Ends are inclusive, so a difference of 2 is a gap of three columns, the longest
            // allowed here.
            EXPECT_LE(s.end - s.start, 2);
            inBoundedGaps += s.end - s.start + 1;
        }
        EXPECT_EQ(std::count(row.begin(), row.end(), '-'), inBoundedGaps) << "every gap is bounded by nucleotides";
    }
    GeneratorConfig one = shape(4, 3000);
    one.layout = trevask::gen::Layout::OneLongGap;
    const auto rows = Generator(one).sequences(0);
    // The columns run from 0 to 2999. The gap covers all but the outer two, which must hold
    // nucleotides, or boundedGaps() would not report it.
    EXPECT_EQ(boundedGaps(rows[0]), (std::vector<Span>{{1, 2998}}));
    for (std::size_t t = 1; t < rows.size(); ++t) EXPECT_EQ(rows[t].find('-'), std::string::npos);
}

TEST(Generator, LongIndelsCanBeSwitchedOff) {
    // Gives the length of the longest bounded gap, or 0 when there is none. Gaps that touch either
    // end of a row, or that border on missing data, are not measured.
    auto longestGap = [](bool longIndels) {
        GeneratorConfig c = shape(30, 20000);
        c.longIndels = longIndels;
        std::int64_t longest = 0;
        for (const auto& row : Generator(c).sequences(0))
            for (const Span s : boundedGaps(row)) longest = std::max(longest, s.end - s.start + 1);
        return longest;
    };
    EXPECT_GT(longestGap(true), 100);
    EXPECT_LT(longestGap(false), 40);
}

}  // namespace
