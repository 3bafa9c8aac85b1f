// Partition files, the checks of a matrix's character sets and cutting them out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/nexus_sets.h"
#include "input/partitions.h"
#include "core/refusal.h"
#include "support/files.h"
#include "support/refusals.h"

namespace trevask {
namespace {

// Follows sets of columns from partition text to a cut alignment. RAxML-style lines and NEXUS
// blocks are parsed into the same list of named ranges, which count columns from 1 and include
// both ends. The parsers do not know the matrix, so a range to its end stays marked with
// MatrixEnd; checkCharsets holds the list against the real length and returns the columns left
// out, and cutCharset turns one set into a dataset of its own. Parsing, file reading, checking and
// cutting are tested apart, with tables for the refusals.
TEST(PartitionFile, ReadsNamesAndListsOfRanges) {
    const std::string text =
        "# genes of the matrix\n"
        "DNA, rbcL = 1-500\n"
        "\n"
        "GTR+G, ITS=501-600,  801-900 , 1000\r\n"
        "  matK = 601-800\n"
        "GTR{0.7,1.2,0.9,1.1,1.4,1.0}+FU{0.2,0.3,0.3,0.2}+G4, cox1 = 1001-1100\n"
        "DNA, uce-1.nexus = 1101-1200;\n"
        "DNA, uce-2.nexus = 1201-1300 ; \r\n";
    const auto sets = parsePartitions(text, "genes.txt");
    ASSERT_TRUE(sets) << problemText(sets.error());
    EXPECT_EQ(*sets, (std::vector<Charset>{{"rbcL", {{1, 500}}},
                                           {"ITS", {{501, 600}, {801, 900}, {1000, 1000}}},
                                           {"matK", {{601, 800}}},
                                           {"cox1", {{1001, 1100}}},
                                           {"uce-1.nexus", {{1101, 1200}}},
                                           {"uce-2.nexus", {{1201, 1300}}}}));
}

TEST(PartitionFile, RefusesWithTheLineAndTheReason) {
    // The messages may be fragments: the row for 0-5 gives only the end of its text. The row with
    // the name a twice needs both line numbers, the line refused and the line that defined the
    // name first.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"DNA, gene1 = 1-500\nDNA, codon1 = 1-500\\3\n",
         "genes.txt: line 2: the strided range 1-500\\3 selects codon positions; a gap runs over neighbouring "
         "columns, so code genes, not codon positions"},
        {"DNA, gene1 1-500\n", "genes.txt: line 1: expected a line such as 'DNA, gene1 = 1-500'"},
        {"DNA, = 1-500\n", "genes.txt: line 1: expected one name before '='"},
        {"DNA, two names = 1-500\n", "genes.txt: line 1: expected one name before '='"},
        {"DNA, gene1 = 1-x\n", "genes.txt: line 1: expected a column range such as 1-500 or a column such as 7, found '1-x'"},
        {"DNA, gene1 = 0-5\n", "found '0-5'"},
        {"DNA, gene1 = 9-5\n", "genes.txt: line 1: the range 9-5 ends before it starts"},
        {"DNA, gene1 = \n", "genes.txt: line 1: expected column ranges after '=' for gene1"},
        {"DNA, a = 1-5\nDNA, a = 6-9\n", "genes.txt: line 2: the partition a is already defined on line 1"},
        {"\n# nothing\n", "genes.txt: holds no partition"},
    };
    for (const auto& [text, message] : rows) {
        SCOPED_TRACE(text);
        const auto sets = parsePartitions(text, "genes.txt");
        // The list must be absent, not just empty: a text of blank lines and comments is refused
        // as well.
        ASSERT_FALSE(sets);
        const std::string error = problemText(sets.error());
        EXPECT_NE(error.find(message), std::string::npos) << error;
    }
}

// One NEXUS text with either the sets it must yield or a part of its refusal. An empty list of
// sets selects the refusal branch, so a text that should parse to no sets cannot be written as a
// row.
struct NexusSetsCase {
    const char* what;
    std::string text;
    std::vector<Charset> sets;  // empty: refused
    std::string error;          // part of the refusal
};

// NEXUS partition files as IQ-TREE's examples, pipelines and MrBayes blocks write them.
TEST(NexusSets, ReadsCharsetsPartitionsAndTheChosenOne) {
    // Blanks around a hyphen do not split a range, so 101 - 384 400 gives 101-384 and the single
    // column 400. A stride of 1 selects each column and reads as a plain range, while a stride of
    // 3 is refused. A charset made of others is flattened: ab takes 1-3 and 5 from a, then 7-9
    // from b. Of the two MrBayes partitions only genes is set, so none yields nothing; the second
    // part of genes joins g2 and g3 and becomes genes_2, with the ranges 6-10 and 11-12.
    const std::vector<NexusSetsCase> cases = {
        {"charsets and a charpartition of models",
         "#nexus\nbegin sets;\n  charset part1 = 1-100;\n  charset 'part-2' = 101 - 384 400;\n"
         "  charpartition mine = HKY+G:part1, GTR+I+G:'part-2';\nend;\n",
         {{"part1", {{1, 100}}}, {"part-2", {{101, 384}, {400, 400}}}}, ""},
        {"a charpartition alone, bare names with '-'", "[by a pipeline]\n#NEXUS\nbegin sets;\n"
         "charpartition combined = uce-1: 1-5, uce-2: 6-10\\1;\nend;\n",
         {{"uce-1", {{1, 5}}}, {"uce-2", {{6, 10}}}}, ""},
        {"comments, a star and a charset of charsets",
         "#NEXUS\nBEGIN SETS; [ genes ]\n CHARSET * a [x;y] = 1-3 5;\n CHARSET b (CHARACTERS = dna) = 7-9;\n"
         " CHARSET ab = a, b;\nEND;\n",
         {{"a", {{1, 3}, {5, 5}}}, {"b", {{7, 9}}}, {"ab", {{1, 3}, {5, 5}, {7, 9}}}}, ""},
        {"the MrBayes partition that is set",
         "#NEXUS\nbegin mrbayes;\n charset g1 = 1-5;\n charset g2 = 6-10;\n charset g3 = 11-12;\n"
         " partition genes = 2: g1, g2 g3;\n partition none = 1: 1-12;\n set autoclose=yes partition = genes;\n"
         " lset nst=6;\nend;\n",
         {{"g1", {{1, 5}}}, {"genes_2", {{6, 10}, {11, 12}}}}, ""},
        {"ranges to the last column ('.')",
         "#NEXUS\nbegin sets;\n  charset a = 1-20;\n  charset b = 21-.;\n  charset c = 21 - . ;\nend;\n",
         {{"a", {{1, 20}}}, {"b", {{21, MatrixEnd}}}, {"c", {{21, MatrixEnd}}}}, ""},
        {"a '.' that starts a range", "#NEXUS\nbegin sets;\ncharset a = .-5;\nend;\n", {}, "found '.-5'"},
        {"a stride", "#NEXUS\nbegin sets;\ncharset a = 1-500\\3;\nend;\n", {}, "at a stride (1-500\\3"},
        {"a name defined twice", "#NEXUS\nbegin sets;\ncharset a = 1-5;\ncharset A = 6-7;\nend;\n", {},
         "the charset A is defined twice"},
        {"a word that is no column", "#NEXUS\nbegin sets;\ncharset a = 1-5 gene9;\nend;\n", {}, "found 'gene9'"},
    };
    for (const NexusSetsCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Holds for the refused texts too, and for those that write #nexus in lower case or put a
        // comment before it.
        EXPECT_TRUE(startsAsNexus(c.text));
        const auto sets = parseNexusSets(c.text, "p.nex");
        if (c.sets.empty()) {
            ASSERT_FALSE(sets);
            const std::string error = problemText(sets.error());
            // The file name is checked apart from the reason, so the rows need not repeat it.
            EXPECT_NE(error.find("p.nex: "), std::string::npos) << error;
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        } else {
            ASSERT_TRUE(sets) << problemText(sets.error());
            // Compares order, names and ranges, and an open end must still be MatrixEnd here,
            // since no matrix length is known yet.
            EXPECT_EQ(*sets, c.sets);
        }
    }
    // The counterpart: a RAxML-style line must not be taken for NEXUS.
    EXPECT_FALSE(startsAsNexus("DNA, gene1 = 1-500\n"));
}

// A NEXUS partition file serves --partitions as a RAxML-style one does.
TEST(NexusSets, PartitionFilesInEitherForm) {
    testing::TempDir dir;
    // Asks for the error only when the read failed, so the assertion below can print both results
    // whichever of them is missing.
    const auto textOf = [](const auto& read) { return read ? std::string() : testing::failureText(read.error()); };
    const auto raxml = readPartitionFile(dir.write("p.txt", "DNA, g1 = 1-5\nDNA, g2 = 6-10\n"));
    // The three bytes in front are the UTF-8 byte order mark, which must not hide the #NEXUS
    // behind it.
    const auto nexus =
        readPartitionFile(dir.write("p.nex", "\xEF\xBB\xBF#NEXUS\nbegin sets;\ncharset g1 = 1-5;\ncharset g2 = 6-10;\nend;\n"));
    ASSERT_TRUE(raxml && nexus) << textOf(raxml) << textOf(nexus);
    EXPECT_EQ(*raxml, *nexus);
    // Here the sets come from a charpartition alone and a comment stands before #NEXUS, yet the
    // list must equal that of the RAxML-style file.
    const auto commented = readPartitionFile(
        dir.write("c.nex", "[written by a pipeline]\n#NEXUS\nbegin sets;\ncharpartition all = g1: 1-5, g2: 6-10;\nend;\n"));
    ASSERT_TRUE(commented) << textOf(commented);
    EXPECT_EQ(*commented, *raxml);
    const auto trees = readPartitionFile(dir.write("t.nex", "#NEXUS\nbegin trees;\nend;\n"));
    ASSERT_FALSE(trees);
    // Well-formed NEXUS without charsets counts as malformed content for a partition file, not as
    // a file that could not be read.
    EXPECT_EQ(trees.error().kind, ReadFailure::Kind::Malformed);
    EXPECT_NE(testing::failureText(trees.error()).find("defines no charsets"), std::string::npos) << testing::failureText(trees.error());
}

// Each refusal of a partition file as the run shows it, whole: the problems carry every
// word the texts name.
TEST(PartitionFile, EachRefusalReadsWhole) {
    testing::TempDir dir;
    const std::string sets = "#NEXUS\nbegin sets;\n";
    // The first row is a RAxML-style line in a file named p.nex and is refused in that form's
    // words, so the text decides the form, not the file's extension. NEXUS refusals here name the
    // set or partition instead of a line.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"DNA, two names = 1-500\n", "p.nex: line 1: expected one name before '=', found 'two names'"},
        {"#NEXUS\nbegin trees;\nend;\n",
         "the partition file p.nex defines no charsets: expected CHARSET NAME = 1-500; lines in a SETS block, or "
         "RAxML-style lines such as 'DNA, gene1 = 1-500'"},
        {sets + "charset a 1-5;\nend;\n", "p.nex: expected '=' in the charset a 1-5"},
        {sets + "charset = 1-5;\nend;\n", "p.nex: expected a name before '=' in a charset"},
        {sets + "charset a = ;\nend;\n", "p.nex: the set a holds no column"},
        {sets + "charset a = 9-5;\nend;\n", "p.nex: the range 9-5 of the set a ends before it starts"},
        {sets + "charset a = 1-5 gene9;\nend;\n",
         "p.nex: expected a column range such as 1-500 or the name of a charset in the set a, found 'gene9'"},
        {sets + "charpartition all = 1-5, g2: 6-10;\nend;\n",
         "p.nex: expected 'NAME: columns' in the charpartition all"},
        {"#NEXUS\nbegin mrbayes;\npartition genes = g1, g2;\nend;\n", "p.nex: expected 'N:' in the partition genes"},
    };
    for (const auto& [text, message] : rows) {
        SCOPED_TRACE(text);
        // Each row writes to the same name, so the path in the refusal is the same throughout.
        const std::string path = dir.write("p.nex", text);
        const auto read = readPartitionFile(path);
        ASSERT_FALSE(read);
        std::string expected = "ERROR: " + message;
        // The refusal shows the full path of the file, so the first p.nex, five characters long,
        // gives way to it. Each message in the table must contain that name: without it, find
        // returns npos and replace throws.
        expected.replace(expected.find("p.nex"), 5, path);
        // Compares the full text and the kind, unlike the substring checks of the parser tests.
        expectRefusal(cannotReadPartitions(read.error()), Refusal::Kind::Failure, expected);
    }
}

TEST(CharsetCheck, WarnsAboutLeftOutColumnsAndRefusesOverlapsAndOverruns) {
    // Sets a and b cover 1-3, 6-7 and 9 of 10 columns, which leaves 4-5, 8 and 10. Single columns
    // come back as ranges that start and end on the same number.
    const auto left = checkCharsets({{"a", {{1, 3}}}, {"b", {{6, 7}, {9, 9}}}}, 10, "m.nex");
    ASSERT_TRUE(left) << problemText(left.error());
    EXPECT_EQ(*left, (std::vector<ColumnSpan>{{4, 5}, {8, 8}, {10, 10}}));
    EXPECT_EQ(columnsLeftOut("m.nex", *left), "warning: columns 4-5, 8, 10 of m.nex are in no charset and are left out");
    // Full cover gives an empty list, not a refusal.
    EXPECT_EQ(checkCharsets({{"a", {{1, 10}}}}, 10, "m.nex")->size(), 0U);
    // One column left out takes the singular wording.
    EXPECT_EQ(columnsLeftOut("m.nex", *checkCharsets({{"a", {{1, 4}, {6, 10}}}}, 10, "m.nex")),
              "warning: column 5 of m.nex is in no charset and is left out");

    // Returns a fixed word when the sets pass, so a refusal that fails to come shows up as a
    // readable mismatch instead of a read of a missing error.
    const auto refusal = [](const std::vector<Charset>& sets) {
        const auto checked = checkCharsets(sets, 10, "m.nex");
        return checked ? std::string("accepted") : problemText(checked.error());
    };
    // Both b, 6-7, and c, 7-10, hold column 7; the message names these two and leaves out a.
    EXPECT_EQ(refusal({{"a", {{1, 5}}}, {"b", {{6, 7}}}, {"c", {{7, 10}}}}),
              "ERROR: the charsets b and c of m.nex overlap at column 7; a column can belong to one dataset only");
    // The ranges 1-5 and 5-6 share column 5 within one set, which has its own message because no
    // second charset is involved.
    EXPECT_EQ(refusal({{"a", {{1, 5}, {5, 6}}}}), "ERROR: the charset a of m.nex holds column 5 twice");
    EXPECT_EQ(refusal({{"a", {{1, 11}}}}), "ERROR: the charset a reaches column 11, but m.nex has 10 columns");
    EXPECT_EQ(refusal({{"a", {}}}), "ERROR: the charset a of m.nex holds no column");

    // A range to the matrix's end ("6-.") ends at its last column, and one that starts past it is refused.
    EXPECT_EQ(checkCharsets({{"a", {{1, 5}}}, {"b", {{6, MatrixEnd}}}}, 10, "m.nex")->size(), 0U);
    // The open range of b must count as 6-10 before the comparison, or its clash with c at column
    // 10 would be missed.
    EXPECT_EQ(refusal({{"a", {{1, 5}}}, {"b", {{6, MatrixEnd}}}, {"c", {{10, 10}}}}),
              "ERROR: the charsets b and c of m.nex overlap at column 10; a column can belong to one dataset only");
    // With an open end there is no written last column to report, so the message gives the start,
    // 12.
    EXPECT_EQ(refusal({{"a", {{12, MatrixEnd}}}}), "ERROR: the charset a reaches column 12, but m.nex has 10 columns");
}

// A set written out of column order ("8-9, 2-3") keeps the alignment's order: written
// order would make columns 9 and 2 neighbours and code a gap the alignment lacks.
TEST(CharsetCut, TakesTheColumnsInTheAlignmentsOrderAndNamesThePart) {
    Dataset whole;
    whole.path = "m.nex";
    whole.names = {"a", "b"};
    // Each cell tells its column: the digit is the column number less one, so column 8 holds 7 in
    // the first row and h in the second.
    whole.sequences = {"0123456789", "abcdefghij"};
    whole.taxonCount = 2;
    whole.length = 10;
    // Columns 2, 3, 8 and 9 must come out in that order, which gives 1278; the written order would
    // give 7812.
    const Dataset part = cutCharset(whole, {"ITS", {{8, 9}, {2, 3}}});
    // The charset's name joins the path after a colon, so parts cut from one matrix can be told
    // apart.
    EXPECT_EQ(part.path, "m.nex:ITS");
    EXPECT_EQ(part.names, whole.names);
    EXPECT_EQ(part.sequences, (std::vector<std::string>{"1278", "bchi"}));
    EXPECT_EQ(part.taxonCount, 2);
    // The length is that of the part, two ranges of two columns, not the 10 of the whole.
    EXPECT_EQ(part.length, 4);
    // The cut resolves an open end itself: from column 8 of 10 it takes three columns, with no
    // check run first.
    EXPECT_EQ(cutCharset(whole, {"end", {{8, MatrixEnd}}}).sequences, (std::vector<std::string>{"789", "hij"}));
}

}  // namespace
}  // namespace trevask
