// The gap scan: run ends, the decision table, uniqueness, and the worked example.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/settings.h"
#include "gaps/gap_scan.h"
#include "support/files.h"
#include "support/reference_scan.h"

namespace trevask {
namespace {

// Runs the gap scan on small alignments built in memory and compares the gaps and the matrix with
// values written in the tests, with a golden file, or with a reference scan from the test support.
// datasetOf makes the input and scan turns the settings into scan options; spans, symbolRows and
// describe then turn a result into text, while expectSameScan compares two results field by field.
// Columns count from 0 and the end of a gap is its last column. The cells of a matrix row follow
// the order of the gap list. The random tests use fixed seeds, so a failing round can be repeated.
Dataset datasetOf(const std::vector<std::string>& sequences) {
    Dataset d;
    d.path = "test.fas";
    for (std::size_t i = 0; i < sequences.size(); ++i) d.names.push_back("t" + std::to_string(i + 1));
    d.sequences = sequences;
    d.taxonCount = static_cast<std::int32_t>(sequences.size());
    // The first sequence sets the length, so the ragged pair "A--A" and "A-" has length 4 and its
    // second sequence ends early. The test for an empty list keeps front() from being called on
    // nothing.
    d.length = sequences.empty() ? 0 : static_cast<std::int64_t>(sequences.front().size());
    return d;
}

// The empty fourth member leaves out the progress callback; the progress test calls scanGaps
// itself to pass one.
GapScanResult scan(const Dataset& d, unsigned threads = 1, const RunSettings& settings = {}) {
    return scanGaps(d, ScanOptions{gapClassesOf(settings), stateSymbolsOf(settings), threads, {}, 1, 1});
}

// The rows as the PAUP file shows them, with the default symbols in place of the states.
std::vector<std::string> symbolRows(const GapScanResult& r, const StateSymbols& symbols = {}) {
    // Works on a copy, because the decision table hands the same result to expectSameScan
    // afterwards, and that compares states, not symbols.
    std::vector<std::string> rows = r.matrix.rows;
    for (auto& row : rows)
        for (char& cell : row) cell = symbols.of(cell);
    return rows;
}

void expectSameScan(const GapScanResult& got, const GapScanResult& want) {
    // An ASSERT here leaves the helper before the loop can index past the shorter list. It needs a
    // function that returns void, and the calling test goes on after it.
    ASSERT_EQ(got.gaps.size(), want.gaps.size());
    for (std::size_t k = 0; k < got.gaps.size(); ++k) {
        SCOPED_TRACE("gap " + std::to_string(k + 1));
        EXPECT_EQ(got.gaps[k].start, want.gaps[k].start);
        EXPECT_EQ(got.gaps[k].end, want.gaps[k].end);
        EXPECT_EQ(got.gaps[k].count, want.gaps[k].count);
        EXPECT_EQ(got.gaps[k].firstTaxon, want.gaps[k].firstTaxon);
        EXPECT_EQ(got.gaps[k].informative, want.gaps[k].informative);
    }
    EXPECT_EQ(got.matrix.rows, want.matrix.rows);
}

std::string describe(const GapScanResult& r, const std::vector<std::string>& names) {
    std::ostringstream out;
    out << "# number start end count firstTaxon informative\n";
    for (std::size_t k = 0; k < r.gaps.size(); ++k) {
        const GapRecord& g = r.gaps[k];
        // The number counts from 1 but start and end stay zero-based. firstTaxon is an index, so
        // names must be in the order of the sequences.
        out << k + 1 << ' ' << g.start << ' ' << g.end << ' ' << g.count << ' '
            << names[static_cast<std::size_t>(g.firstTaxon)] << ' ' << (g.informative ? "true" : "false") << '\n';
    }
    out << "# rows\n";
    const std::vector<std::string> rows = symbolRows(r);
    for (std::size_t i = 0; i < rows.size(); ++i) out << names[i] << ' ' << rows[i] << '\n';
    return out.str();
}

TEST(RunEnds, StopAtTheFirstColumnOutsideTheRun) {
    struct Case {
        std::string s;
        std::int64_t p, gap, gapLike;
    };
    // The result is the last column of the run that follows p, or p itself if the next column is
    // outside the run; p need not be a gap. In "A-?-A" at 0 the gap run ends at 1, while the
    // gap-like run goes on through '?' to 3. In "A?--A" the gap run is empty and gives 0. A place
    // past the end, as 5 in "A--", comes back unchanged.
    const std::vector<Case> cases = {
        {"A--A", 0, 2, 2}, {"A--A", 1, 2, 2}, {"A--A", 2, 2, 2},  {"A-?-A", 0, 1, 3}, {"A?--A", 0, 0, 3},
        {"AAAA", 1, 1, 1}, {"A---", 0, 3, 3}, {"A-nN", 0, 1, 3},  {"A--", 5, 5, 5},   {"-A", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s + " at " + std::to_string(c.p));
        EXPECT_EQ(gapRunEnd(c.s, c.p), c.gap);
        EXPECT_EQ(gapLikeRunEnd(c.s, c.p), c.gapLike);
    }
}

TEST(GapScan, WorkedExampleMatchesTheGoldenFile) {
    const Dataset d = parseDataset(testing::readFile(TREVASK_TEST_DATA "/scan_example.fas"), "scan_example.fas");
    ASSERT_EQ(d.length, 20);
    const std::string expected = testing::readFile(TREVASK_TEST_DATA "/expected/scan_example.txt");
    // Four threads must give the same text as one, so neither the order of the gaps nor their
    // first taxa may depend on how the work is divided.
    for (unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        EXPECT_EQ(describe(scan(d, threads), d.names), expected);
    }
}

// Each row: sequences, then the expected gaps as "start-end:count" and the rows.
struct ScanCase {
    const char* what;
    std::vector<std::string> sequences;
    // In the order of the scan, which is also the order of the cells: with the spans 1-3 and 2-2,
    // the row "C-" says present for 1-3 and unknown for 2-2.
    std::vector<std::string> gaps;
    std::vector<std::string> rows;
};

std::vector<std::string> spans(const GapScanResult& r) {
    std::vector<std::string> out;
    for (const GapRecord& g : r.gaps)
        out.push_back(std::to_string(g.start) + "-" + std::to_string(g.end) + ":" + std::to_string(g.count));
    return out;
}

TEST(GapScan, DecisionTableCases) {
    const std::vector<ScanCase> cases = {
        {"length 2 visits no column", {"A-", "--"}, {}, {"", ""}},
        {"leading and trailing gaps are never coded", {"--AA--", "AAAAAA"}, {}, {"", ""}},
        {"a taxon with an end gap is unknown for a gap inside it", {"A--AAA", "----AA"}, {"1-2:1"}, {"C", "-"}},
        {"gap followed by ? defines nothing; its taxon is unknown for the gap", {"A--AA", "A--?A"}, {"1-2:1"}, {"C", "-"}},
        {"gap preceded by N: its taxon is unknown for the gap", {"AA-AA", "AN-AA"}, {"2-2:1"}, {"C", "-"}},
        {"gap ? gap: its taxon is unknown for the gap over all three", {"A---A", "A-?-A"}, {"1-3:1"}, {"C", "-"}},
        {"single taxon: count 1", {"A-A--A"}, {"1-1:1", "3-4:1"}, {"CC"}},
        {"identical gaps share one record", {"A--A", "AAAA", "A--A", "A--A"}, {"1-2:3"}, {"C", "A", "C", "C"}},
        {"longer contains shorter", {"A---A", "AA-AA"}, {"1-3:1", "2-2:1"}, {"C-", "AC"}},
        {"overlapping gaps are absent for each other", {"A--AAA", "AA--AA"}, {"1-2:1", "2-3:1"}, {"CA", "AC"}},
        {"nucleotide-or-gap ending inside the span: absent", {"A---A", "A?AAA"}, {"1-3:1"}, {"C", "A"}},
        {"nucleotide-or-gap over the whole span: unknown", {"A--A", "A??A"}, {"1-2:1"}, {"C", "-"}},
        {"a shorter sequence reads as nucleotides past its end", {"A--A", "A-"}, {"1-2:1", "1-1:1"}, {"C-", "AC"}},
        {"no taxa", {}, {}, {}},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Dataset d = datasetOf(c.sequences);
        const GapScanResult r = scan(d);
        EXPECT_EQ(spans(r), c.gaps);
        EXPECT_EQ(symbolRows(r), c.rows);
        if (!c.sequences.empty()) expectSameScan(r, testing::referenceScan(d));
    }
}

// The matrix holds the states whatever the symbols; the informativeness test counts
// the cells by the symbols they are shown as.
TEST(GapScan, StatesDoNotDependOnTheSymbolsButInformativenessDoes) {
    // Two taxa have the gap 1-2 and the third has nucleotides there. The fourth has a gap that
    // runs into '?', so it defines no gap of its own and is unknown for this one.
    const Dataset d = datasetOf({"A--AA", "A--AA", "AAAAA", "A-??A"});
    RunSettings binary;
    binary.presentSymbol = '1';
    binary.absentSymbol = '0';
    binary.unknownSymbol = '?';
    RunSettings unknownAsAbsent;
    // The column then shows as C, C, A, A, which makes two of both symbols and so an informative
    // gap, though its states are still 1, 1, 0, ?.
    unknownAsAbsent.unknownSymbol = 'A';
    for (const RunSettings& s : {RunSettings{}, binary, unknownAsAbsent}) {
        SCOPED_TRACE(std::string("unknown shown as ") + s.unknownSymbol);
        const GapScanResult r = scan(d, 1, s);
        EXPECT_EQ(r.matrix.rows, (std::vector<std::string>{"1", "1", "0", "?"}));
        ASSERT_EQ(r.gaps.size(), 1u);
        EXPECT_EQ(r.gaps[0].informative, s.unknownSymbol == 'A');  // one absent cell, or two that look absent
    }
}

TEST(GapScan, FirstTaxonIsThePlaceOfTheDefiningTaxon) {
    const GapScanResult r = scan(datasetOf({"AAAA", "A--A", "A--A"}));
    ASSERT_EQ(r.gaps.size(), 1u);
    // Places count from 0, so this is the second taxon; the third has the same gap and does not
    // take its place.
    EXPECT_EQ(r.gaps[0].firstTaxon, 1);
}

// Random alignments rich in gaps and missing data, against the literal column loop,
// on one thread and on several.
TEST(GapScan, AgreesWithTheColumnLoopOnRandomAlignments) {
    std::mt19937 random(20261222);
    // Four of the eleven letters are '-' and three are missing data, so gaps that touch missing
    // data are common.
    const std::string alphabet = "ACGT----?nN";
    for (int round = 0; round < 300; ++round) {
        const auto taxa = 1 + random() % 9;
        // From 0 to 39, which includes lengths below 3, where no column lies between two others.
        const auto length = random() % 40;
        std::vector<std::string> sequences(taxa);
        for (auto& s : sequences)
            for (std::size_t i = 0; i < length; ++i) s += alphabet[random() % alphabet.size()];
        const Dataset d = datasetOf(sequences);
        SCOPED_TRACE("round " + std::to_string(round));
        const GapScanResult want = testing::referenceScan(d);
        expectSameScan(scan(d, 1), want);
        expectSameScan(scan(d, 3), want);
    }
}

// A random sequence of runs: nucleotides, gaps (now and then longer than 256 columns),
// and missing data.
std::string runsOf(std::mt19937& random, std::size_t length) {
    std::string s;
    while (s.size() < length) {
        // Kinds 0 to 4 give nucleotides, 5 to 7 gaps and 8 missing data. Kind 9 gives a single '-'
        // or, one time in four, 260 to 409 of them.
        const auto kind = random() % 10;
        const std::size_t run = kind < 5   ? 1 + random() % 10
                                : kind < 8 ? 1 + random() % 6
                                : kind < 9 ? 1 + random() % 3
                                           : 1;
        const char x = kind < 5 ? "ACGT"[random() % 4] : kind < 8 ? '-' : kind < 9 ? "?nN"[random() % 3] : '-';
        s.append(kind == 9 && random() % 4 == 0 ? 260 + random() % 150 : run, x);
    }
    // The last run can overshoot, and all the ancestors must have one length to form an alignment.
    s.resize(length);
    return s;
}

// Many taxa that share runs, as clades do, so that groups of 64 taxa find and code the
// gaps from their words, runs outlast the words, and long gaps are coded run by run.
TEST(GapScan, AgreesWithTheColumnLoopOnManyTaxaThatShareTheirRuns) {
    std::mt19937 random(20261225);
    for (int round = 0; round < 4; ++round) {
        // With 65 to 204 taxa there is more than one group of 64, and the last group can be partly
        // filled.
        const std::size_t taxa = 65 + random() % 140, length = 400 + random() % 900;
        std::vector<std::string> ancestors;
        for (int a = 0; a < 4; ++a) ancestors.push_back(runsOf(random, length));
        std::vector<std::string> sequences;
        for (std::size_t t = 0; t < taxa; ++t) {
            std::string s = ancestors[random() % ancestors.size()];
            // Redrawing about one letter in 40 leaves most short gaps shared between the taxa of
            // one ancestor, while it shifts some ends and puts missing data beside others.
            for (char& x : s)
                if (random() % 40 == 0) x = "AC-?N"[random() % 5];
            sequences.push_back(s);
        }
        const Dataset d = datasetOf(sequences);
        SCOPED_TRACE("round " + std::to_string(round));
        const GapScanResult want = testing::referenceScan(d);
        expectSameScan(scan(d, 1), want);
        expectSameScan(scan(d, 4), want);
    }
}

TEST(GapScan, InvariantsHoldOnEveryGap) {
    std::mt19937 random(7);
    std::vector<std::string> sequences(30);
    for (auto& s : sequences)
        for (int i = 0; i < 500; ++i) s += "AC--G-T?"[random() % 8];
    const Dataset d = datasetOf(sequences);
    const GapScanResult r = scan(d, 5);
    // Without a gap the checks in the loop would pass without testing anything.
    ASSERT_FALSE(r.gaps.empty());
    for (std::size_t k = 0; k < r.gaps.size(); ++k) {
        const GapRecord& g = r.gaps[k];
        // A coded gap needs a column on both sides, so with 500 columns it lies within 1 to 498.
        EXPECT_TRUE(1 <= g.start && g.start <= g.end && g.end <= d.length - 2);
        EXPECT_GE(g.count, 1);
        if (k > 0) {
            // Equal starts are allowed, since gaps of different lengths can begin at one column.
            EXPECT_LE(r.gaps[k - 1].start, g.start);
        }
    }
    for (const auto& row : r.matrix.rows) EXPECT_EQ(row.size(), r.gaps.size());
}

TEST(GapScan, ReportsProgressOnTheCallingThread) {
    const Dataset d = datasetOf({std::string(1000, 'A'), "A-" + std::string(998, 'A')});
    std::int64_t last = 0, total = 0;
    // The callback writes plain variables without a lock, which is sound only while the reports
    // come on the calling thread.
    scanGaps(d, ScanOptions{{}, {}, 4, [&](std::int64_t done, std::int64_t all) {
                                EXPECT_GE(done, last);
                                last = done;
                                total = all;
                            }, 1, 1});
    // If no report came, last and total would both be 0 and the next check would pass.
    EXPECT_GT(total, 0);
    EXPECT_EQ(last, total);  // the last report says the scan is done
}

}  // namespace
}  // namespace trevask

namespace trevask {
namespace {

// In protein data '?', 'X' and 'x' stand where '?', 'N' and 'n' stand in DNA, and 'N'
// and 'n' are residues: the protein scan of an alignment is the DNA scan of the same
// alignment with X, x, N, n written N, n, A, a. Small and large groups of taxa, so that
// both the taxon-by-taxon walk and the 64-taxon words see the protein classes.
TEST(GapScan, ProteinDataTakeXForTheUnknownResidueAndNForAsparagine) {
    RunSettings protein;
    protein.dataType = DataType::Protein;
    std::mt19937 random(20270102);
    const std::string alphabet = "MKNnLW---?Xx";
    for (int round = 0; round < 40; ++round) {
        const std::size_t taxa = round < 30 ? 1 + random() % 9 : 70 + random() % 60;
        const std::size_t length = round < 30 ? random() % 40 : 300 + random() % 300;
        std::vector<std::string> sequences(taxa);
        for (auto& s : sequences)
            for (std::size_t i = 0; i < length; ++i) s += alphabet[random() % alphabet.size()];
        std::vector<std::string> asDna = sequences;
        for (auto& s : asDna)
            for (char& c : s) c = c == 'X' ? 'N' : c == 'x' ? 'n' : c == 'N' ? 'A' : c == 'n' ? 'a' : c;
        SCOPED_TRACE("round " + std::to_string(round));
        const GapScanResult want = scan(datasetOf(asDna), 1);
        expectSameScan(scan(datasetOf(sequences), 1, protein), want);
        expectSameScan(scan(datasetOf(sequences), 4, protein), want);
    }
}

TEST(GapScan, AGapBesideNOrXIsCodedByTheDataType) {
    RunSettings protein;
    protein.dataType = DataType::Protein;
    // Taxon 1's gap ends before an N in the first alignment and before an X in the second.
    for (const auto& [sequences, dnaGaps, proteinGaps] :
         std::vector<std::tuple<std::vector<std::string>, std::size_t, std::size_t>>{
             {{"AC--NA", "ACGTAA"}, 0, 1},
             {{"AC--XA", "ACGTAA"}, 1, 0},
         }) {
        SCOPED_TRACE(sequences[0]);
        EXPECT_EQ(scan(datasetOf(sequences)).gaps.size(), dnaGaps);
        EXPECT_EQ(scan(datasetOf(sequences), 1, protein).gaps.size(), proteinGaps);
    }
}

}  // namespace
}  // namespace trevask
