// The block written for one dataset: rows, gap-state rows and the gap list.
#include <gtest/gtest.h>

#include <string>

#include "core/coder.h"
#include "nexus/block_writer.h"
#include "support/files.h"

namespace trevask {
namespace {

// The block of a dataset coded as the first of a run.
std::string block(Dataset d, const RunSettings& s = {}) {
    Coder coder(s, 1);
    const Result<DatasetCoding, Refusal> coding = coder.add(std::move(d));
    EXPECT_TRUE(coding.ok());
    StringSink out;
    writeDatasetBlock(out, coder.run(), coding.value(), stateSymbolsOf(s));
    return out.text();
}

// A run whose rows are labelled with `names`, coding no gaps.
CodedRun runLabelledWith(const std::vector<std::string>& names) {
    CodedRun run;
    run.names = names;
    run.nameWidth = longestNameLength(names);
    run.taxonCount = static_cast<std::int32_t>(names.size());
    run.codeGaps = false;
    return run;
}

TEST(DatasetBlock, WorkedExampleMatchesTheGoldenFile) {
    const Dataset d = parseDataset(testing::readFile(TREVASK_TEST_DATA "/locus1.fas"), "C:\\data\\locus1.fas");
    EXPECT_EQ(block(d), testing::readFile(TREVASK_TEST_DATA "/expected/locus1_block.txt"));
}

TEST(DatasetBlock, WithoutGapCodingHoldsOnlyTheRows) {
    RunSettings s;
    s.codeGaps = false;
    EXPECT_EQ(block(parseDataset(">ab\nAC-T\n>c\nA--T\n", "x y [1].fas"), s), "[Datafile: x y [1].fas]\nab   AC-T\nc    A--T\n\n\n");
}

TEST(DatasetBlock, DatasetWithoutGapsHasNameOnlyRowsAndAnEmptyList) {
    EXPECT_EQ(block(parseDataset(">a\nACGT\n>bb\nACGT\n", "f")),
              "[Datafile: f]\na    ACGT\nbb   ACGT\n\n\n"
              "[GAPMATRIX: absent='A'  present='C'  unknown='-']\na    \nbb   \n\n"
              "[GAPLIST: * = gap uninformative]\n[   no.    base pos.  #occ   first occurrence]\n\n\n");
}

TEST(DatasetBlock, PadsEveryNameToTheFirstDatasetsWidth) {
    // Later datasets are labelled with the first dataset's names, matched by position.
    const DatasetCoding later{parseDataset(">x\nAA\n>y\nAA\n>z\nAA\n", "later"), {}, {}};
    StringSink out;
    writeDatasetBlock(out, runLabelledWith({"", "Longname", "Mid"}), later, StateSymbols{});
    EXPECT_EQ(out.text(), "[Datafile: later]\n           AA\nLongname   AA\nMid        AA\n\n\n");
}

TEST(DatasetBlock, ChangedSymbolsAreNamedAbsentPresentUnknown) {
    RunSettings s;
    s.presentSymbol = '1';
    s.absentSymbol = '0';
    s.unknownSymbol = '?';
    const std::string text = block(parseDataset(">a\nA-A\n>b\nAAA\n>c\nA?A\n", "f"), s);
    EXPECT_NE(text.find("[GAPMATRIX: absent='0'  present='1'  unknown='?']\na   1\nb   0\nc   ?\n"), std::string::npos)
        << text;
}

// A long list is formatted in blocks on several threads: the lines must come out whole,
// numbered and in order, across the blocks, as one thread writes them.
TEST(DatasetBlock, LongGapListIsTheSameOnAnyThreadCount) {
    CodedRun run = runLabelledWith({"a", "Longer_name"});
    run.codeGaps = true;
    DatasetCoding coding{parseDataset(">a\nAC\n>b\nAC\n", "f"), {}, {}};
    std::string expected;
    for (std::int32_t k = 0; k < 20000; ++k) {
        const GapRecord gap{k * 7 + 1, k * 7 + 1 + k % 5, 1 + k % 2, k % 2, k % 3 == 0};
        coding.gaps.push_back(gap);
        expected += gapListLine(gap, k + 1, run.names[static_cast<std::size_t>(k % 2)]);
    }
    coding.matrix.rows = {std::string(coding.gaps.size(), PresentState), std::string(coding.gaps.size(), AbsentState)};
    StringSink single;
    writeDatasetBlock(single, run, coding, StateSymbols{}, 1);
    EXPECT_NE(single.text().find("]\n" + expected + "\n\n"), std::string::npos);
    for (const unsigned threads : {3u, 8u}) {
        StringSink several;
        writeDatasetBlock(several, run, coding, StateSymbols{}, threads);
        EXPECT_EQ(several.text(), single.text()) << threads << " threads";
    }
}

// The gap rows are translated in blocks of rows on several threads, and a row longer than
// a block piece by piece: the rows must come out whole, labelled and in order.
TEST(DatasetBlock, GapRowsAreTheSameOnAnyThreadCount) {
    struct Case {
        const char* what;
        std::int32_t taxa;
        std::size_t gaps;
    };
    const std::vector<Case> cases = {
        {"many short rows, several blocks", 5000, 700},
        {"rows longer than a block", 3, (std::size_t{3} << 19) + 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> names;
        for (std::int32_t i = 0; i < c.taxa; ++i) names.push_back(std::string(i % 13, 'x') + std::to_string(i));
        CodedRun run = runLabelledWith(names);
        run.codeGaps = true;
        std::string fasta;
        for (const std::string& name : names) fasta += ">" + name + "\nAC\n";
        DatasetCoding coding{parseDataset(fasta, "f"), std::vector<GapRecord>(c.gaps), {}};
        for (std::int32_t i = 0; i < c.taxa; ++i) {
            std::string row(c.gaps, AbsentState);
            for (std::size_t k = static_cast<std::size_t>(i) % 7; k < c.gaps; k += 7)
                row[k] = k % 2 ? PresentState : UnknownState;
            coding.matrix.rows.push_back(std::move(row));
        }
        const StateSymbols symbols{'P', 'a', '.'};
        StringSink single;
        writeDatasetBlock(single, run, coding, symbols, 1);
        const std::string last = names.back() + std::string(run.nameWidth - names.back().size() + 3, ' ');
        const std::size_t lastRow = single.text().find("\n" + last, single.text().find("[GAPMATRIX"));
        ASSERT_NE(lastRow, std::string::npos);
        // The last row begins with one mark of its own, at column (taxa - 1) % 7.
        const auto mark = static_cast<std::size_t>(c.taxa - 1) % 7;
        EXPECT_EQ(single.text().substr(lastRow + 1 + last.size(), 7),
                  std::string("aaaaaaa").replace(mark, 1, 1, mark % 2 ? 'P' : '.'));
        for (const unsigned threads : {3u, 8u}) {
            StringSink several;
            writeDatasetBlock(several, run, coding, symbols, threads);
            EXPECT_TRUE(several.text() == single.text()) << threads << " threads";
        }
    }
}

TEST(GapListLine, FieldsAreRightAlignedMinimumWidths) {
    struct Case {
        std::int64_t number;
        GapRecord gap;
        const char* name;
        const char* line;
    };
    const std::vector<Case> cases = {
        {1, {2, 5, 1, 0, false}, "Gorilla", "[    1:     3 -    6     1*  Gorilla ]\n"},
        {3, {8, 8, 2, 0, true}, "Pan", "[    3:     9 -    9     2   Pan ]\n"},
        {1000, {99998, 99999, 12345, 0, true}, "T", "[ 1000: 99999 - 100000 12345   T ]\n"},
        {12345, {123455, 1234566, 123456, 0, false}, "", "[ 12345: 123456 - 1234567 123456*   ]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(gapListLine(c.gap, c.number, c.name), c.line);
    }
}

}  // namespace
}  // namespace trevask
