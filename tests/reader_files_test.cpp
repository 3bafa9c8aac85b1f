// The pieces of the files for MrBayes, RAxML-NG and IQ-TREE, against the cases the
// formats were measured on. The whole files are checked by the golden-file tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "writers/reader_checks.h"
#include "writers/reader_layout.h"
#include "writers/iqtree_files.h"
#include "writers/mrbayes_file.h"
#include "writers/raxml_files.h"

namespace trevask {
namespace {

// Compares the text written for the three programs with expected strings and tries the checks that
// refuse names, bases or file names. A Shape gives each dataset's length and number of gap
// characters at the same index, and layoutOf turns it into a ReaderLayout. The writers take their
// ranges from that layout, so the expected ones can be worked out from those numbers. The checks
// give back nothing when they accept the input and a message to search when they refuse it.
struct Shape {
    std::vector<std::int64_t> lengths;
    std::vector<std::int64_t> gaps;
};

// The loop runs over lengths and indexes gaps with the same k, so gaps needs at least as many
// entries.
ReaderLayout layoutOf(const Shape& shape) {
    ReaderLayout layout;
    for (std::size_t k = 0; k < shape.lengths.size(); ++k)
        layout.addDataset("d" + std::to_string(k + 1) + ".fas", shape.lengths[k], shape.gaps[k]);
    return layout;
}

// The MRBAYES block's commands between its BEGIN and END lines.
std::string mrbayesCommands(const Shape& shape) {
    const std::string tail = mrbayesTail(layoutOf(shape));
    // 15 is the length of "BEGIN MRBAYES;\n", so the cut starts just after that line.
    const auto begin = tail.find("BEGIN MRBAYES;\n") + 15;
    return tail.substr(begin, tail.rfind("END;\n") - begin);
}

TEST(ReaderText, MrBayesBlockFollowsTheGapsOfEachDataset) {
    // Expected wherever a partition is set; one locus without gaps is a single region, so its row
    // has no partition and none of these lines.
    const std::string linked = "\tprset applyto=(all) ratepr=variable;\n\tunlink statefreq=(all) revmat=(all) shape=(all);\n";
    struct Row {
        const char* name;
        Shape shape;
        std::string commands;
    };
    // In the last row the lengths 24, 22 and 14 end at 24, 46 and 60, and the gap characters 0, 3
    // and 1 follow as 61-63 and 64-64. Three DNA regions and one shared gaps region make a
    // partition of 4.
    const std::vector<Row> rows = {
        {"one locus with gaps", {{300}, {5}},
         "\tcharset region1_nuc = 1-300;\n\tcharset region1_gaps = 301-305;\n\tcharset gaps = 301-305;\n"
         "\tpartition trevask = 2: region1_nuc, gaps;\n\tset partition = trevask;\n"
         "\tlset applyto=(1) nst=6 rates=gamma;\n\tlset applyto=(2) rates=gamma coding=noabsencesites;\n" + linked},
        {"no gap at all, two loci", {{30, 24}, {0, 0}},
         "\tcharset region1_nuc = 1-30;\n\tcharset region2_nuc = 31-54;\n"
         "\tpartition trevask = 2: region1_nuc, region2_nuc;\n\tset partition = trevask;\n"
         "\tlset applyto=(1,2) nst=6 rates=gamma;\n" + linked},
        {"one locus, no gap", {{24}, {0}}, "\tcharset region1_nuc = 1-24;\n\tlset nst=6 rates=gamma;\n"},
        {"first locus without gaps", {{24, 22, 14}, {0, 3, 1}},
         "\tcharset region1_nuc = 1-24;\n\tcharset region2_nuc = 25-46;\n\tcharset region3_nuc = 47-60;\n"
         "\tcharset region2_gaps = 61-63;\n\tcharset region3_gaps = 64-64;\n\tcharset gaps = 61-64;\n"
         "\tpartition trevask = 4: region1_nuc, region2_nuc, region3_nuc, gaps;\n\tset partition = trevask;\n"
         "\tlset applyto=(1,2,3) nst=6 rates=gamma;\n\tlset applyto=(4) rates=gamma coding=noabsencesites;\n" +
             linked},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(mrbayesCommands(row.shape), row.commands);
    }
}

TEST(ReaderText, MrBayesHeadStatesTheDataTypesAndTheRegions) {
    ReaderLayout layout;
    layout.addDataset("loc [1].fas", 22, 3);
    layout.addDataset("b.fas", 14, 0);
    // There are 22 + 14 DNA and 3 + 0 gap characters, so NCHAR is 39 and the gaps start at 37. The
    // square brackets in the dataset name come out round, because a ] would close the NEXUS
    // comment around it.
    const std::string head = mrbayesHead(layout, 6, "[header]");
    EXPECT_EQ(head,
              "#NEXUS\n[header]\n[Reader-ready file for MrBayes 3.2: DNA characters 1-36, gap characters 37-39 "
              "(1 present, 0 absent, ? unknown)]\n\n[region1: loc (1).fas; DNA 1-22, gap characters 37-39]\n"
              "[region2: b.fas; DNA 23-36, no gap characters]\n\nBEGIN DATA;\n\tDIMENSIONS NTAX=6 NCHAR=39;\n"
              "\tFORMAT DATATYPE=MIXED(DNA:1-36,RESTRICTION:37-39) MISSING=? GAP=- INTERLEAVE;\nMATRIX\n");
    const std::string dnaOnly = mrbayesHead(layoutOf({{24}, {0}}), 6, "[h]");
    EXPECT_NE(dnaOnly.find("DNA characters 1-24, no gap characters]\n"), std::string::npos);
    EXPECT_NE(dnaOnly.find("\tFORMAT DATATYPE=DNA MISSING=? GAP=- INTERLEAVE;\n"), std::string::npos);
    EXPECT_EQ(mrbayesDnaTitle(layout, 0), "[region1 DNA 1-22]\n");
    EXPECT_EQ(mrbayesDnaTitle(layout, 1), "\n[region2 DNA 23-36]\n");
    EXPECT_EQ(mrbayesGapTitle(layout, 0), "\n[region1 gaps 37-39]\n");
}

TEST(ReaderText, PartitionFilesLeaveOutDatasetsWithoutGaps) {
    // DNA takes 22 + 14 + 24 = 60 characters and the gaps 3 + 1 + 0 = 4. RAxML-NG's ranges run on
    // through one matrix, giving 61-64, while the IQ-TREE sets point to a separate .bin.phy file
    // and count from 1 again.
    const ReaderLayout worked = layoutOf({{22, 14, 24}, {3, 1, 0}});
    EXPECT_EQ(raxmlPartition(worked),
              "GTR+G, region1_nuc = 1-22\nGTR+G, region2_nuc = 23-36\nGTR+G, region3_nuc = 37-60\n"
              "BIN+G, gaps = 61-64\n");
    EXPECT_EQ(raxmlPartition(layoutOf({{24}, {0}})), "GTR+G, region1_nuc = 1-24\n");
    EXPECT_EQ(iqtreeSets(worked, "worked", true),
              "#nexus\nbegin sets;\n\tcharset region1_nuc = worked.dna.phy: DNA, 1-22;\n"
              "\tcharset region2_nuc = worked.dna.phy: DNA, 23-36;\n\tcharset region3_nuc = worked.dna.phy: DNA, 37-60;\n"
              "\tcharset gaps = worked.bin.phy: BIN, 1-4;\n\tcharpartition trevask = GTR+G: region1_nuc, GTR+G: "
              "region2_nuc, GTR+G: region3_nuc, GTR2+FO+G: gaps;\nend;\n");
    // The dataset has a gap character, but false as the last argument leaves the gaps charset and
    // its model out.
    EXPECT_EQ(iqtreeSets(layoutOf({{14}, {1}}), "one", false),
              "#nexus\nbegin sets;\n\tcharset region1_nuc = one.dna.phy: DNA, 1-14;\n"
              "\tcharpartition trevask = GTR+G: region1_nuc;\nend;\n");
}

TEST(ReaderText, LayoutPutsAllDnaBeforeAllGaps) {
    const ReaderLayout layout = layoutOf({{24, 22, 14}, {0, 3, 1}});
    EXPECT_EQ(layout.dnaCount(), 60);
    EXPECT_EQ(layout.gapCharCount(), 4);
    EXPECT_EQ(rangeText(layout.dna(2)), "47-60");
    // gapChars counts from the first gap character, gapColumns from the first column of the
    // matrix: the third dataset's gap character is 4 in the one and 60 + 4 = 64 in the other.
    EXPECT_EQ(rangeText(layout.gapChars(2)), "4-4");
    EXPECT_EQ(rangeText(layout.gapColumns(1)), "61-63");
    EXPECT_EQ(rangeText(layout.allGapColumns()), "61-64");
}

TEST(ReaderChecks, NamesBecomeWhatEveryProgramReads) {
    ReaderNames written;
    const std::vector<std::string> names = {"O'Brien_1", "sp.(aff)_2", "Ratus:phalo", "plain_4", "Corzoen+thesi",
                                            "Torandi-loqui_11", "\xc3\xa9mile"};
    ASSERT_FALSE(makeReaderNames(names, "a.fas", true, written));
    // Replacement works on bytes, so the two UTF-8 bytes of the accented letter become two
    // underscores.
    EXPECT_EQ(written.names, (std::vector<std::string>{"O_Brien_1", "sp._aff__2", "Ratus_phalo", "plain_4",
                                                        "Corzoen_thesi", "Torandi_loqui_11", "__mile"}));
    // The longest written name has 16 characters and the label is three wider; plain_4, with 7, is
    // padded by 12 blanks.
    EXPECT_EQ(written.labelWidth, 19u);
    ASSERT_EQ(written.renames.size(), 6u);
    EXPECT_EQ(written.renames[0], "O'Brien_1 -> O_Brien_1");
    EXPECT_EQ(rowLabel(written, 3), "plain_4" + std::string(12, ' '));
}

TEST(ReaderChecks, NamesThatCannotBeWrittenAreRefused) {
    struct Row {
        std::vector<std::string> names;
        bool forMrBayes;
        std::vector<std::string> said;  // pieces of the refusal
    };
    // Messages count taxa from 1. In the second row the names differ as given, but - and + both
    // become _, so two taxa would end up as a_b.
    const std::vector<Row> rows = {
        {{"a", "", "c"}, false, {"taxon 2 of x.fas", "empty name"}},
        {{"a-b", "c", "a+b"}, false, {"taxa 1 (a-b) and 3 (a+b) of x.fas", "written as a_b"}},
        {{"a", std::string(100, 'n')}, true, {"MrBayes", "taxon 2 of x.fas", "100 characters", "at most 99"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.names[1]);
        ReaderNames written;
        const auto refusal = makeReaderNames(row.names, "x.fas", row.forMrBayes, written);
        ASSERT_TRUE(refusal);
        for (const std::string& piece : row.said) EXPECT_NE(refusal->find(piece), std::string::npos) << *refusal;
    }
    ReaderNames written;
    // The limit belongs to MrBayes: 99 characters pass with the flag set, and 100 pass without it.
    EXPECT_FALSE(makeReaderNames({"a", std::string(99, 'n')}, "x.fas", true, written));
    EXPECT_FALSE(makeReaderNames({"a", std::string(100, 'n')}, "x.fas", false, written));
}

TEST(ReaderChecks, DnaOutsideWhatAllProgramsReadIsNamedWithItsPlace) {
    const std::vector<std::string> names = {"t1", "t2"};
    EXPECT_FALSE(dnaProblem("a.fas", {"ACGTURYKMSWBDHVN?-", "acgturykmswbdhvn"}, names, 1));
    // Looping over a std::string instead of the bare literal keeps the closing NUL from being
    // tried as one more character.
    for (const char bad : std::string(".XxOo*0~ \x01")) {
        SCOPED_TRACE(std::string(1, bad));
        std::string second(600, 'A');
        // Index 517 counts from 0 and the message counts columns from 1, hence 518.
        second[517] = bad;
        const auto refusal = dnaProblem("a.fas", {std::string(600, 'C'), second}, names, 4);
        ASSERT_TRUE(refusal);
        EXPECT_NE(refusal->find("a.fas, taxon 2 (t2), column 518 holds "), std::string::npos) << *refusal;
    }
    EXPECT_NE(dnaProblem("a.fas", {"AC", "A\x01"}, names, 1)->find("byte 0x01"), std::string::npos);
}

TEST(ReaderChecks, IqtreeFileNamesMustNotHoldItsSeparators) {
    // In a line such as "charset gaps = worked.bin.phy: BIN, 1-4;" the colon, comma and semicolon
    // separate the parts, so a file name holding one would be cut short. Blanks, brackets and
    // quotes are accepted.
    EXPECT_FALSE(iqtreeBaseProblem("my run [2] 'x'"));
    for (const char* base : {"a:b", "a;b", "a,b"}) {
        SCOPED_TRACE(base);
        const auto refusal = iqtreeBaseProblem(base);
        ASSERT_TRUE(refusal);
        EXPECT_NE(refusal->find(base), std::string::npos);
    }
}

}  // namespace
}  // namespace trevask
