// The block written for one dataset: rows, gap-state rows and the gap list.
#include <gtest/gtest.h>

#include <string>

#include "nexus/block_writer.h"
#include "support/files.h"

namespace trevask {
namespace {

std::string block(const Dataset& d, const std::vector<std::string>& names, const RunSettings& s) {
    const GapScanResult scan = scanGaps(d, names, s);
    StringSink out;
    writeDatasetBlock(out, d, names, longestNameLength(names), s, &scan);
    return out.text();
}

TEST(DatasetBlock, WorkedExampleMatchesTheGoldenFile) {
    const Dataset d = parseDataset(testing::readFile(TREVASK_TEST_DATA "/locus1.fas"), "C:\\data\\locus1.fas");
    EXPECT_EQ(block(d, d.names, RunSettings{}), testing::readFile(TREVASK_TEST_DATA "/expected/locus1_block.txt"));
}

TEST(DatasetBlock, WithoutGapCodingHoldsOnlyTheRows) {
    RunSettings s;
    s.codeGaps = false;
    const Dataset d = parseDataset(">ab\nAC-T\n>c\nA--T\n", "x y [1].fas");
    StringSink out;
    writeDatasetBlock(out, d, d.names, 2, s, nullptr);
    EXPECT_EQ(out.text(), "[Datafile: x y [1].fas]\nab   AC-T\nc    A--T\n\n\n");
}

TEST(DatasetBlock, DatasetWithoutGapsHasNameOnlyRowsAndAnEmptyList) {
    const Dataset d = parseDataset(">a\nACGT\n>bb\nACGT\n", "f");
    EXPECT_EQ(block(d, d.names, RunSettings{}),
              "[Datafile: f]\na    ACGT\nbb   ACGT\n\n\n"
              "[GAPMATRIX: absent='A'  present='C'  unknown='-']\na    \nbb   \n\n"
              "[GAPLIST: * = gap uninformative]\n[   no.    base pos.  #occ   first occurrence]\n\n\n");
}

TEST(DatasetBlock, PadsEveryNameToTheFirstDatasetsWidth) {
    // Later datasets are labelled with the first dataset's names, matched by position.
    const Dataset later = parseDataset(">x\nAA\n>y\nAA\n>z\nAA\n", "later");
    StringSink out;
    RunSettings s;
    s.codeGaps = false;
    writeDatasetBlock(out, later, {"", "Longname", "Mid"}, 8, s, nullptr);
    EXPECT_EQ(out.text(), "[Datafile: later]\n           AA\nLongname   AA\nMid        AA\n\n\n");
}

TEST(DatasetBlock, ChangedSymbolsAreNamedAbsentPresentUnknown) {
    RunSettings s;
    s.presentSymbol = '1';
    s.absentSymbol = '0';
    s.unknownSymbol = '?';
    const std::string text = block(parseDataset(">a\nA-A\n>b\nAAA\n>c\nA?A\n", "f"), {"a", "b", "c"}, s);
    EXPECT_NE(text.find("[GAPMATRIX: absent='0'  present='1'  unknown='?']\na   1\nb   0\nc   ?\n"), std::string::npos)
        << text;
}

TEST(GapListLine, FieldsAreRightAlignedMinimumWidths) {
    struct Case {
        GapRecord gap;
        const char* line;
    };
    const std::vector<Case> cases = {
        {{1, 2, 5, 1, "Gorilla", false}, "[    1:     3 -    6     1*  Gorilla ]\n"},
        {{3, 8, 8, 2, "Pan", true}, "[    3:     9 -    9     2   Pan ]\n"},
        {{1000, 99998, 99999, 12345, "T", true}, "[ 1000: 99999 - 100000 12345   T ]\n"},
        {{12345, 123455, 1234566, 123456, "", false}, "[ 12345: 123456 - 1234567 123456*   ]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(gapListLine(c.gap), c.line);
    }
}

}  // namespace
}  // namespace trevask
