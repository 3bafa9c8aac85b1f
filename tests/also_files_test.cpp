// The pieces of the files for MrBayes, RAxML-NG and IQ-TREE, against the cases the
// formats were measured on. The whole files are checked by the golden-file tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "writers/program_checks.h"
#include "writers/column_layout.h"
#include "platform/text_sink.h"
#include "writers/gap_table.h"
#include "writers/iqtree_files.h"
#include "writers/mrbayes_file.h"
#include "writers/raxml_files.h"

namespace trevask {
namespace {

// The datasets of a test layout in file order. The two lists run in parallel: entry k of each
// belongs to dataset k, so `gaps` needs an entry, even if 0, for every length.
struct Shape {
    std::vector<std::int64_t> lengths;
    std::vector<std::int64_t> gaps;
};

ColumnLayout layoutOf(const Shape& shape) {
    ColumnLayout layout;
    // Datasets are added in order because each one's columns start where the one before it ended;
    // the paths come out as d1.fas, d2.fas and so on.
    for (std::size_t k = 0; k < shape.lengths.size(); ++k)
        layout.addDataset("d" + std::to_string(k + 1) + ".fas", shape.lengths[k], shape.gaps[k]);
    return layout;
}

// The MRBAYES block's commands between its BEGIN and END lines.
std::string mrbayesCommands(const Shape& shape) {
    const std::string tail = mrbayesTail(layoutOf(shape));
    // 15 is the length of the searched line with its line end, so the commands start right after
    // it.
    const auto begin = tail.find("BEGIN MRBAYES;\n") + 15;
    // The search runs from the back, so the cut is made at the last END line of the tail.
    return tail.substr(begin, tail.rfind("END;\n") - begin);
}

TEST(AlsoText, MrBayesBlockFollowsTheGapsOfEachDataset) {
    // These two commands are expected only where a partition is set, so the row with one locus and
    // no gap goes without them.
    const std::string linked = "\tprset applyto=(all) ratepr=variable;\n\tunlink statefreq=(all) revmat=(all) shape=(all);\n";
    struct Row {
        const char* name;
        Shape shape;
        std::string commands;
    };
    // Gap characters are numbered after the DNA of all loci. In the last row the DNA takes 24 + 22
    // + 14 = 60 columns, so the 3 and 1 gaps become 61-63 and 64-64. Region 1 gets no gaps
    // charset, and the partition counts 4 parts: three loci and one for all gaps together.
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

TEST(AlsoText, MrBayesHeadStatesTheDataTypesAndTheRegions) {
    ColumnLayout layout;
    // The square brackets must come out round in the head, since there the path stands inside a
    // NEXUS comment, which a square bracket would open or close.
    layout.addDataset("loc [1].fas", 22, 3);
    layout.addDataset("b.fas", 14, 0);
    // 22 + 14 nucleotides give DNA 1-36 and the 3 gaps 37-39, hence NCHAR=39. The 6 is passed
    // straight to NTAX, as the layout knows only columns.
    const std::string head = mrbayesHead(layout, 6, "[header]");
    EXPECT_EQ(head,
              "#NEXUS\n[header]\n[Reader-ready file for MrBayes 3.2: DNA characters 1-36, gap characters 37-39 "
              "(1 present, 0 absent, ? unknown)]\n\n[region1: loc (1).fas; DNA 1-22, gap characters 37-39]\n"
              "[region2: b.fas; DNA 23-36, no gap characters]\n\nBEGIN DATA;\n\tDIMENSIONS NTAX=6 NCHAR=39;\n"
              "\tFORMAT DATATYPE=MIXED(DNA:1-36,RESTRICTION:37-39) MISSING=? GAP=- INTERLEAVE;\nMATRIX\n");
    // With no gap character there is no second range to declare, so the data type must be plain
    // DNA and not MIXED.
    const std::string dnaOnly = mrbayesHead(layoutOf({{24}, {0}}), 6, "[h]");
    EXPECT_NE(dnaOnly.find("DNA characters 1-24, no gap characters]\n"), std::string::npos);
    EXPECT_NE(dnaOnly.find("\tFORMAT DATATYPE=DNA MISSING=? GAP=- INTERLEAVE;\n"), std::string::npos);
    // Only the very first title goes without a leading line end; the later ones start with an
    // empty line that sets their block apart from the rows above.
    EXPECT_EQ(mrbayesDnaTitle(layout, 0), "[region1 DNA 1-22]\n");
    EXPECT_EQ(mrbayesDnaTitle(layout, 1), "\n[region2 DNA 23-36]\n");
    EXPECT_EQ(mrbayesGapTitle(layout, 0), "\n[region1 gaps 37-39]\n");
}

TEST(AlsoText, PartitionFilesLeaveOutDatasetsWithoutGaps) {
    // The same 4 gap characters are numbered in two ways below: 61-64 in the RAxML-NG partition,
    // where they follow the 60 DNA columns, and 1-4 in the IQ-TREE sets, where they are in a file
    // of their own.
    const ColumnLayout worked = layoutOf({{22, 14, 24}, {3, 1, 0}});
    EXPECT_EQ(raxmlPartition(worked),
              "GTR+G, region1_nuc = 1-22\nGTR+G, region2_nuc = 23-36\nGTR+G, region3_nuc = 37-60\n"
              "BIN+G, gaps = 61-64\n");
    EXPECT_EQ(raxmlPartition(layoutOf({{24}, {0}})), "GTR+G, region1_nuc = 1-24\n");
    EXPECT_EQ(iqtreeSets(worked, "worked", true),
              "#nexus\nbegin sets;\n\tcharset region1_nuc = worked.dna.phy: DNA, 1-22;\n"
              "\tcharset region2_nuc = worked.dna.phy: DNA, 23-36;\n\tcharset region3_nuc = worked.dna.phy: DNA, 37-60;\n"
              "\tcharset gaps = worked.bin.phy: BIN, 1-4;\n\tcharpartition trevask = GTR+G: region1_nuc, GTR+G: "
              "region2_nuc, GTR+G: region3_nuc, GTR2+FO+G: gaps;\nend;\n");
    // The dataset has a gap, but the last argument is false, so neither the gaps charset nor its
    // model may appear.
    EXPECT_EQ(iqtreeSets(layoutOf({{14}, {1}}), "one", false),
              "#nexus\nbegin sets;\n\tcharset region1_nuc = one.dna.phy: DNA, 1-14;\n"
              "\tcharpartition trevask = GTR+G: region1_nuc;\nend;\n");
}

TEST(AlsoText, LayoutPutsAllDnaBeforeAllGaps) {
    // Dataset 2 starts after 24 + 22 = 46 nucleotides, hence 47-60. Its one gap is the 4th gap
    // character, counted among gaps only by gapChars(), while gapColumns() adds the 60 DNA columns
    // before it.
    const ColumnLayout layout = layoutOf({{24, 22, 14}, {0, 3, 1}});
    EXPECT_EQ(layout.dnaCount(), 60);
    EXPECT_EQ(layout.gapCharCount(), 4);
    EXPECT_EQ(rangeText(layout.dna(2)), "47-60");
    EXPECT_EQ(rangeText(layout.gapChars(2)), "4-4");
    EXPECT_EQ(rangeText(layout.gapColumns(1)), "61-63");
    EXPECT_EQ(rangeText(layout.allGapColumns()), "61-64");
}

// Past the block of gaps gathered at a time, each line still reads its own gap's states.
TEST(GapTable, EachLineCountsItsOwnGapsStates) {
    const std::size_t gaps = 70;
    // One row for each taxon and one character for each gap. The edits below give gap 66 the state
    // 1 in all three rows and gap 3 in none, so a line that read a neighbour's states would show
    // other counts.
    GapMatrix matrix{{std::string(gaps, '1'), std::string(gaps, '0'), std::string(gaps, '?')}};
    matrix.rows[1][66] = '1';
    matrix.rows[2][66] = '1';
    matrix.rows[0][3] = '0';
    std::vector<GapRecord> records(gaps);
    // Start and end are counted from 0 here and from 1 in the table: gap 66 has 67 and 68, and its
    // line says 68 and 69.
    for (std::size_t g = 0; g < gaps; ++g) records[g] = GapRecord{static_cast<std::int32_t>(g) + 1, static_cast<std::int32_t>(g) + 2, 1, 0, false};
    records[66].firstTaxon = 1;
    ColumnLayout layout;
    layout.addDataset("a.fas", 10, 0);
    // The tab in the path must become a blank in the table, or it would split the line into one
    // field too many.
    layout.addDataset("tab\there.fas", 100, static_cast<std::int64_t>(gaps));
    StringSink out;
    writeGapTableLines(out, layout, 1, 123, records, matrix, {"A", "B", "C"});
    std::vector<std::string> lines;
    for (std::size_t from = 0, at; (at = out.text().find('\n', from)) != std::string::npos; from = at + 1)
        lines.push_back(out.text().substr(from, at - from));
    ASSERT_EQ(lines.size(), gaps);
    // Column 177 is the 10 + 100 nucleotides plus gap 67, and 189 is the passed 123 plus the 66
    // gaps before. The counts 3, 0, 0 come from the matrix, not from the record, whose count is 1;
    // the first taxon B does come from the record.
    EXPECT_EQ(lines[66], "2\ttab here.fas\t67\t67\t177\t189\t68\t69\t2\t3\t0\t0\tno\tB\tA B C");
    // No taxon has state 1 here, so the list of taxa at the end is empty, but its tab is still
    // written.
    EXPECT_EQ(lines[3], "2\ttab here.fas\t4\t4\t114\t126\t5\t6\t2\t0\t2\t1\tno\tA\t");
    EXPECT_EQ(lines[69].substr(lines[69].size() - 12), "1\t1\t1\tno\tA\tA");
}

TEST(ProgramChecks, NamesBecomeWhatEveryProgramReads) {
    PortableNames written;
    // Refused characters are replaced byte by byte, so the two-byte letter of the last name gives
    // two underscores. The dot in the second name stays.
    const std::vector<std::string> names = {"O'Brien_1", "sp.(aff)_2", "Ratus:phalo", "plain_4", "Corzoen+thesi",
                                            "Torandi-loqui_11", "\xc3\xa9mile"};
    ASSERT_FALSE(makePortableNames(names, "a.fas", true, written));
    EXPECT_EQ(written.names, (std::vector<std::string>{"O_Brien_1", "sp._aff__2", "Ratus_phalo", "plain_4",
                                                        "Corzoen_thesi", "Torandi_loqui_11", "__mile"}));
    // The longest name has 16 bytes and 3 blanks follow it. The 7 bytes of plain_4 are therefore
    // padded with 12.
    EXPECT_EQ(written.labelWidth, 19u);
    // Of the seven names only plain_4 is unchanged, and it is not listed.
    ASSERT_EQ(written.renames.size(), 6u);
    EXPECT_EQ(written.renames[0], "O'Brien_1 -> O_Brien_1");
    EXPECT_EQ(rowLabel(written, 3), "plain_4" + std::string(12, ' '));
}

TEST(ProgramChecks, NamesThatCannotBeWrittenAreRefused) {
    using Kind = WriteProblem::Kind;
    struct Row {
        std::vector<std::string> names;
        bool forMrBayes;
        Kind kind;
        std::size_t taxon, other;
        std::string written;
    };
    // Names are compared as they would be written and without regard to case: Ab-c and aB(c become
    // Ab_c and aB_c, which clash. `taxon` is the later name of the pair, `other` the earlier, and
    // `written` the later one's new spelling.
    const std::vector<Row> rows = {
        {{"a", "", "c"}, false, Kind::EmptyName, 1, 0, ""},
        {{"a-b", "c", "a+b"}, false, Kind::NamesAlike, 2, 0, "a_b"},
        {{"x", "Ab-c", "aB(c"}, false, Kind::NamesAlike, 2, 1, "aB_c"},  // MrBayes, NCL and DendroPy refused these
        {{"a", std::string(100, 'n')}, true, Kind::NameTooLong, 1, 0, std::string(100, 'n')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.names[1]);
        PortableNames written;
        const auto problem = makePortableNames(row.names, "x.fas", row.forMrBayes, written);
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->kind, row.kind);
        EXPECT_EQ(problem->path, "x.fas");
        EXPECT_EQ(problem->taxon, row.taxon);
        EXPECT_EQ(problem->other, row.other);
        EXPECT_EQ(problem->written, row.written);
    }
    PortableNames written;
    // Both sides of the length limit: 99 bytes pass for MrBayes, and 100 pass when the file is not
    // meant for it.
    EXPECT_FALSE(makePortableNames({"a", std::string(99, 'n')}, "x.fas", true, written));
    EXPECT_FALSE(makePortableNames({"a", std::string(100, 'n')}, "x.fas", false, written));
}

TEST(ProgramChecks, DnaOutsideWhatAllProgramsReadIsFoundWhereItIs) {
    EXPECT_FALSE(dnaProblem("a.fas", {"ACGTURYKMSWBDHVN?-", "acgturykmswbdhvn"}, 1));
    for (const char bad : std::string(".XxOo*0~ \x01")) {
        SCOPED_TRACE(std::string(1, bad));
        std::string second(600, 'A');
        second[517] = bad;
        // Two more bad bytes are laid as decoys: one further on in the same sequence, and one in
        // column 0 of the next. Taxon 1, column 517 must still be reported, so the order is by
        // taxon first and then by column.
        second[590] = '*';
        const auto problem = dnaProblem("a.fas", {std::string(600, 'C'), second, "*"}, 4);
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->kind, WriteProblem::Kind::RefusedDna);
        EXPECT_EQ(problem->taxon, 1u);
        EXPECT_EQ(problem->column, 517u);
        EXPECT_EQ(problem->byte, bad);
    }
}

TEST(ProgramChecks, IqtreeFileNamesMustNotHoldItsSeparators) {
    // Blanks, brackets and quotes are accepted. The three characters refused below are those that
    // end the file name, the data type and the command in a charset line such as `one.dna.phy:
    // DNA, 1-14;`.
    EXPECT_FALSE(iqtreeBaseProblem("my run [2] 'x'"));
    for (const char* base : {"a:b", "a;b", "a,b"}) {
        SCOPED_TRACE(base);
        const auto problem = iqtreeBaseProblem(base);
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->byte, base[1]);
    }
}

}  // namespace
}  // namespace trevask
