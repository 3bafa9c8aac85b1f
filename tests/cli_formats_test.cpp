// trevask-cli on NEXUS, PHYLIP and Clustal files and on matrices split by charsets: each
// gives the file that its FASTA twin gives, but for the "[Datafile: ...]" lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/cli_run.h"
#include "support/files.h"

namespace trevask {
namespace {

using testing::cli;
using testing::CliResult;
using testing::readFile;
using testing::TempDir;

// Four taxa, sixteen columns: three genes of 6, 6 and 4 columns.
const std::string Twin =
    ">Homo_sapiens\nACGT--ACGT-ACC-A\n>Pan_troglodytes\nACGT--ACGT-ACC-A\n"
    ">Gorilla\nACGTAAANGT-ACCTA\n>Pongo\n?CGTAARCGT-A--TA\n";

// The twin as NEXUS: interleaved, matches, comments, a quoted name, its own gap and
// missing symbols, an ambiguity set.
const std::string Nexus =
    "#NEXUS\n[ written by hand ]\n"
    "BEGIN TAXA;\n  DIMENSIONS NTAX=4;\n  TAXLABELS Homo_sapiens 'Pan troglodytes' Gorilla Pongo;\nEND;\n"
    "BEGIN CHARACTERS;\n  DIMENSIONS NCHAR=16;\n  FORMAT DATATYPE=DNA GAP=~ MISSING=X MATCHCHAR=. INTERLEAVE;\n"
    "  MATRIX\n"
    "  Homo_sapiens      ACGT~~AC [first half]\n  'Pan troglodytes' ....~~..\n"
    "  Gorilla           ....AA.N\n  Pongo             X...AA{AG}.\n\n"
    "  Homo_sapiens      GT~ACC~A\n  'Pan troglodytes' ........\n"
    "  Gorilla           ......T.\n  Pongo             ....~~T.\n  ;\nEND;\n";

// Cuts the sixteen columns into neighbouring genes with none left over. Appended to Nexus it makes
// one file with matrix and sets. The first row, ACGT--ACGT-ACC-A, splits into ACGT--, ACGT-A and
// CC-A, and no gap runs across a boundary.
const std::string Sets = "BEGIN SETS;\n  CHARSET rbcL = 1-6;\n  CHARSET matK = 7-12;\n  CHARSET ITS = 13-16;\nEND;\n";

// The output without its "[Datafile: ...]" lines.
std::string withoutDatafileLines(std::string text) {
    // Erases from the marker through the line feed. If there is no line feed, npos + 1 wraps to 0
    // and the count becomes larger than the text, so erase takes everything to the end. Each pass
    // removes one marker, so the loop ends.
    for (std::size_t at; (at = text.find("[Datafile: ")) != std::string::npos;)
        text.erase(at, text.find('\n', at) + 1 - at);
    return text;
}

// Every test has its own folder, in which it writes its inputs and runs the program. Most compare
// two outputs after withoutDatafileLines(), since those lines name the input and differ between a
// file and its twin; tests that care about them look for them separately.
struct CliFormats : ::testing::Test {
    TempDir dir;

    // Codes `args` into `output` and returns the file; the run must end well.
    std::string code(std::vector<std::string> args, const std::string& output) {
        // The output option goes in front, so callers give just the inputs and their own options.
        args.insert(args.begin(), {"-o", output});
        const CliResult r = cli(dir, args);
        // EXPECT rather than ASSERT, since the ASSERT macros return without a value and cannot be
        // used in a function that returns a string.
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // A missing output gives an empty string, so the caller can go on. Two such strings would
        // compare equal, but the exit code has by then been checked above.
        return testing::fileExists(dir.file(output)) ? readFile(dir.file(output)) : std::string();
    }
};

TEST_F(CliFormats, EachFormatGivesTheFileOfItsFastaTwin) {
    dir.write("twin.fas", Twin);
    const std::string expected = withoutDatafileLines(code({"twin.fas"}, "twin.nex"));
    // Makes sure that the reference holds gap characters; otherwise the comparisons would say
    // nothing about how each format's gaps are read.
    ASSERT_NE(expected.find("GAPMATRIX"), std::string::npos);
    // Each row is the same matrix in another dress. In the NEXUS one, Pongo's X...AA{AG}. must
    // become ?CGTAARC: X is missing, a dot repeats the first row, and {AG} is R. The interleaved
    // PHYLIP file names its taxa in the first block alone, and the Clustal file has lines of
    // conservation marks that must not be taken for sequence.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"matrix.nex", Nexus},
        {"sequential.phy", "4 16\nHomo_sapiens ACGT--ACGT-ACC-A\nPan_troglodytes ACGT--ACGT-ACC-A\n"
                           "Gorilla ACGTAAANGT-ACCTA\nPongo ?CGTAARCGT-A--TA\n"},
        {"interleaved.phy", " 4 16\nHomo_sapiens    ACGT--AC\nPan_troglodytes ACGT--AC\nGorilla         ACGTAAAN\n"
                            "Pongo           ?CGTAARC\n\nGT-ACC-A\nGT-ACC-A\nGT-ACCTA\nGT-A--TA\n"},
        {"aligned.aln", "CLUSTAL W (1.83) multiple sequence alignment\n\n\n"
                        "Homo_sapiens    ACGT--AC\nPan_troglodytes ACGT--AC\nGorilla         ACGTAAAN\n"
                        "Pongo           ?CGTAARC\n                ****  * \n\n"
                        "Homo_sapiens    GT-ACC-A\nPan_troglodytes GT-ACC-A\nGorilla         GT-ACCTA\n"
                        "Pongo           GT-A--TA\n                ** *   *\n"},
    };
    for (const auto& [name, content] : rows) {
        SCOPED_TRACE(name);
        dir.write(name, content);
        const std::string file = code({name}, name + ".out.nex");
        EXPECT_EQ(withoutDatafileLines(file), expected);
        // These lines were stripped for the comparison, so the one naming the input is checked on
        // its own.
        EXPECT_NE(file.find("[Datafile: " + name + "]"), std::string::npos);
    }
    // Forced, a format is read whatever the content looks like.
    dir.write("forced.txt", Twin);
    EXPECT_EQ(withoutDatafileLines(code({"--input-format", "fasta", "forced.txt"}, "forced.nex")), expected);
}

// Splitting must give what coding three separate files gives, so the gene files are the columns
// 1-6, 7-12 and 13-16 of the matrix cut by hand: Pongo's row becomes ?CGTAA, RCGT-A and --TA.
TEST_F(CliFormats, SplitOfAThreeGeneNexusEqualsTheGenesAsFastaFiles) {
    dir.write("genes.nex", Nexus + Sets);
    dir.write("rbcL.fas", ">Homo_sapiens\nACGT--\n>Pan_troglodytes\nACGT--\n>Gorilla\nACGTAA\n>Pongo\n?CGTAA\n");
    dir.write("matK.fas", ">Homo_sapiens\nACGT-A\n>Pan_troglodytes\nACGT-A\n>Gorilla\nANGT-A\n>Pongo\nRCGT-A\n");
    dir.write("ITS.fas", ">Homo_sapiens\nCC-A\n>Pan_troglodytes\nCC-A\n>Gorilla\nCCTA\n>Pongo\n--TA\n");
    // The files are listed in the order of the charsets, because the order of the datasets shows
    // in the output.
    const std::string separate = code({"rbcL.fas", "matK.fas", "ITS.fas"}, "separate.nex");
    const std::string split = code({"--split", "genes.nex"}, "split.nex");
    EXPECT_EQ(withoutDatafileLines(split), withoutDatafileLines(separate));
    // A dataset cut from a larger file is named by the file and its charset, joined by a colon.
    for (const char* gene : {"rbcL", "matK", "ITS"})
        EXPECT_NE(split.find(std::string("[Datafile: genes.nex:") + gene + "]"), std::string::npos) << gene;
}

// The genes given as a partition of column lists, without a charset: in the file's SETS
// block, in its MRBAYES block, or in a NEXUS partition file.
TEST_F(CliFormats, SplitByAPartitionOfColumnsEqualsTheGenesAsFastaFiles) {
    dir.write("rbcL.fas", ">Homo_sapiens\nACGT--\n>Pan_troglodytes\nACGT--\n>Gorilla\nACGTAA\n>Pongo\n?CGTAA\n");
    dir.write("matK.fas", ">Homo_sapiens\nACGT-A\n>Pan_troglodytes\nACGT-A\n>Gorilla\nANGT-A\n>Pongo\nRCGT-A\n");
    dir.write("ITS.fas", ">Homo_sapiens\nCC-A\n>Pan_troglodytes\nCC-A\n>Gorilla\nCCTA\n>Pongo\n--TA\n");
    const std::string separate = withoutDatafileLines(code({"rbcL.fas", "matK.fas", "ITS.fas"}, "separate.nex"));
    // The same text serves twice: appended to the matrix for --split, and alone after #NEXUS as a
    // partition file for a matrix without sets.
    const std::string charpartition = "BEGIN SETS;\n  CHARPARTITION genes = rbcL: 1-6, matK: 7-12, ITS: 13-16;\nEND;\n";
    dir.write("sets.nex", Nexus + charpartition);
    // A MrBayes partition gives a count and column lists but no names for the parts, so the
    // datasets are numbered after the partition: the first is genes_1.
    dir.write("mrbayes.nex", Nexus + "BEGIN MRBAYES;\n  partition genes = 3: 1-6, 7-12, 13-16;\n  set partition = genes;\nEND;\n");
    dir.write("matrix.nex", Nexus);
    dir.write("genes.nex", "#NEXUS\n" + charpartition);
    // Each row pairs the arguments with the line expected for the first dataset. The input comes
    // last in the arguments, as the trace and the output's name below rely on.
    const std::vector<std::pair<std::vector<std::string>, std::string>> rows = {
        {{"--split", "sets.nex"}, "[Datafile: sets.nex:rbcL]"},
        {{"--split", "mrbayes.nex"}, "[Datafile: mrbayes.nex:genes_1]"},
        {{"--partitions", "genes.nex", "matrix.nex"}, "[Datafile: matrix.nex:rbcL]"},
    };
    for (const auto& [args, first] : rows) {
        SCOPED_TRACE(args.back());
        // The prefix keeps the output apart from the input it is named after, and each row gets an
        // output of its own.
        const std::string split = code(args, "split-" + args.back());
        EXPECT_EQ(withoutDatafileLines(split), separate);
        EXPECT_NE(split.find(first), std::string::npos);
    }
}

// Sets that cannot split the matrix (codon positions, a name defined twice) keep
// nobody from coding it whole, nor from splitting it by a partition file.
TEST_F(CliFormats, SetsThatCannotSplitTheMatrixAreNoHindranceWithoutTheSplit) {
    dir.write("twin.fas", Twin);
    const std::string expected = withoutDatafileLines(code({"twin.fas"}, "twin.nex"));
    // A stride of 3 takes every third column: pos12 is 1, 4, 7 and so on together with 2, 5, 8 and
    // so on, and pos3 is 3, 6, 9 up to 15. Neither is a run of neighbouring columns.
    dir.write("codons.nex", Nexus + "BEGIN ASSUMPTIONS; CHARSET pos12 = 1-16\\3 2-16\\3; CHARSET pos3 = 3-16\\3; END;\n");
    dir.write("twice.nex", Nexus + "BEGIN SETS; CHARSET a = 1-8; CHARSET a = 9-16; END;\n");
    // One part that covers all sixteen columns, so splitting by it must give the same as coding
    // the matrix whole.
    dir.write("whole.part", "DNA, whole = 1-16\n");
    for (const char* name : {"codons.nex", "twice.nex"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(withoutDatafileLines(code({name}, std::string(name) + ".out.nex")), expected);
        // The partition file takes the place of the file's own sets, so their faults must not
        // matter here either.
        EXPECT_EQ(withoutDatafileLines(code({"--partitions", "whole.part", name}, std::string(name) + ".part.nex")),
                  expected);
    }
}

TEST_F(CliFormats, PartitionFileWithAListOfRangesSplitsAnyFormat) {
    dir.write("whole.phy", "4 16\nHomo_sapiens ACGT--ACGT-ACC-A\nPan_troglodytes ACGT--ACGT-ACC-A\n"
                           "Gorilla ACGTAAANGT-ACCTA\nPongo ?CGTAARCGT-A--TA\n");
    // The first set is a list with a hole in it. Homo_sapiens gives ACGT from columns 1-4 and CC-A
    // from 13-16, so ACGTCC-A as in first.fas. Columns 5-6 are in neither set, and with them goes
    // the gap that two of the taxa have there.
    dir.write("genes.part", "DNA, first = 1-4, 13-16\nDNA, second = 7-12\n");
    dir.write("first.fas", ">Homo_sapiens\nACGTCC-A\n>Pan_troglodytes\nACGTCC-A\n>Gorilla\nACGTCCTA\n>Pongo\n?CGT--TA\n");
    dir.write("second.fas", ">Homo_sapiens\nACGT-A\n>Pan_troglodytes\nACGT-A\n>Gorilla\nANGT-A\n>Pongo\nRCGT-A\n");
    const std::string separate = code({"first.fas", "second.fas"}, "separate.nex");
    // Runs the program directly, since code() gives back the file but not the messages, and the
    // warning is wanted here.
    const CliResult r = cli(dir, {"--partitions", "genes.part", "-o", "split.nex", "whole.phy"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Columns left out are no error, but the user must be told which ones, counted in the columns
    // of the whole alignment.
    EXPECT_NE(r.err.find("trevask-cli: warning: columns 5-6 of whole.phy are in no charset and are left out\n"),
              std::string::npos)
        << r.err;
    const std::string split = readFile(dir.file("split.nex"));
    EXPECT_EQ(withoutDatafileLines(split), withoutDatafileLines(separate));
    EXPECT_NE(split.find("[Datafile: whole.phy:first]"), std::string::npos);
}

// A set written out of column order is cut in the alignment's order, by a partition
// file as by a NEXUS charset: "6-10, 1-5" is the gene of columns 1-10, whose gaps
// (4-5 in b, 8-9 in a) are the alignment's, not a gap across columns 10 and 1.
TEST_F(CliFormats, ASetWrittenOutOfColumnOrderKeepsTheAlignmentsOrder) {
    // Cut as written, a would read CC--CAAAAA and b CCCCCAAA--, with gaps at 3-4 and 9-10 in place
    // of 8-9 and 4-5. The result must equal the plain run over m.fas, where the columns keep their
    // order.
    dir.write("m.fas", ">a\nAAAAACC--C\n>b\nAAA--CCCCC\n");
    // The same two rows with the set inside the file; a NEXUS charset separates its ranges by a
    // space where the partition file has a comma.
    dir.write("m.nex", "#NEXUS\nbegin data; dimensions ntax=2 nchar=10; format datatype=dna gap=-; matrix\n"
                       "a AAAAACC--C\nb AAA--CCCCC\n;\nend;\nbegin sets; charset g = 6-10 1-5; end;\n");
    dir.write("reversed.part", "DNA, g = 6-10, 1-5\n");
    const std::string whole = withoutDatafileLines(code({"m.fas"}, "whole.nex"));
    EXPECT_EQ(withoutDatafileLines(code({"--partitions", "reversed.part", "m.fas"}, "part.nex")), whole);
    EXPECT_EQ(withoutDatafileLines(code({"--split", "m.nex"}, "split.nex")), whole);
}

// A name of megabytes in a refusal is quoted by a short prefix and its length, whoever
// made the text: the partition reader, the NEXUS sets, Clustal, NCL.
TEST_F(CliFormats, RefusalsQuoteHugeNamesShort) {
    // Two million characters, far above the limit of 400 checked below, so a message that quotes
    // the name whole cannot pass.
    const std::string huge(2'000'000, 'x');
    const std::string data = "#NEXUS\nbegin data; dimensions ntax=2 nchar=4; format datatype=dna gap=-; matrix\n";
    dir.write("m.fas", ">a\nAAAAACC--C\n>b\nAAA--CCCCC\n");
    // Each input fails for a reason that makes the message quote the long text: sets that share
    // columns 2-3, a range that goes to 300 in a matrix of ten columns, and a charset defined
    // twice.
    dir.write("overlap.part", "DNA, " + huge + " = 1-3\nDNA, g = 2-4\n");
    dir.write("past.part", "DNA, " + huge + " = 1-300\n");
    dir.write("twice.nex", data + "a AC-T\nb ACGT\n;\nend;\nbegin sets; charset " + huge + " = 1-2; charset " + huge +
                               " = 3-4; end;\n");
    // The names of the two blocks differ in their last character alone, so the reader must compare
    // them in full although the message shows only a prefix.
    dir.write("names.aln", "CLUSTAL W\n\n" + huge + " AC-T\nb ACGT\n\n" + huge + "y AC-T\nb ACGT\n");
    dir.write("short.phy", "2 4\na AC-T\na" + huge + "\n");
    dir.write("token.nex", data + "a AC-T\nb AC" + huge + "\n;\nend;\n");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--partitions", "overlap.part", "m.fas"}, {"--partitions", "past.part", "m.fas"},
             {"--split", "twice.nex"}, {"names.aln"}, {"short.phy"}, {"token.nex"}}) {
        SCOPED_TRACE(args.back());
        std::vector<std::string> all = {"-o", "out.nex"};
        all.insert(all.end(), args.begin(), args.end());
        const CliResult r = cli(dir, all);
        EXPECT_EQ(r.exitCode, 1);
        // If this fails, the test too prints no more than 400 characters, so its own log stays
        // short.
        EXPECT_LT(r.err.size(), 400u) << r.err.substr(0, 400);
        // The end of the note that gives the length, which shows that the text was shortened and
        // not just dropped.
        EXPECT_NE(r.err.find(" bytes)"), std::string::npos) << r.err.substr(0, 400);
    }
}

// The messages are part of what users rely on: each must name the file at fault and, where there
// is one, the line, column or charset.
TEST_F(CliFormats, RefusalsNameTheFileAndTheReason) {
    dir.write("twin.fas", Twin);
    dir.write("genes.nex", Nexus + Sets);
    // The sets 1-8 and 8-16 share exactly column 8, the smallest overlap there can be and the
    // column the message must name.
    dir.write("overlap.nex", Nexus + "BEGIN SETS; CHARSET a = 1-8; CHARSET b = 8-16; END;\n");
    // The second definition of a is in another block, so names have to be unique across the whole
    // file and not just within one SETS block.
    dir.write("twice.nex", Nexus + "BEGIN SETS; CHARSET a = 1-8; CHARSET b = 9-16; END;\nBEGIN ASSUMPTIONS; CHARSET a = 1-4; END;\n");
    dir.write("codons.nex", Nexus + "BEGIN SETS; CHARSET pos1 = 1-16\\3; END;\n");
    dir.write("codons.part", "DNA, gene = 1-16\nDNA, pos1 = 1-16\\3\n");
    dir.write("past.part", "DNA, gene = 1-20\n");
    struct Row {
        std::vector<std::string> args;
        int exitCode;
        std::string says;
    };
    // The last row would be refused for its codon positions as well, with exit code 1. Code 2 is
    // expected, so the two options that exclude each other must be noticed first.
    const std::vector<Row> rows = {
        {{"--partitions", "codons.part", "twin.fas"}, 1,
         "trevask-cli: ERROR: codons.part: line 2: the strided range 1-16\\3 selects codon positions; a gap runs over "
         "neighbouring columns, so code genes, not codon positions"},
        {{"--split", "codons.nex"}, 1, "trevask-cli: ERROR: the charset pos1 of codons.nex selects columns at a stride of 3 (codon positions)"},
        {{"--split", "twice.nex"}, 1, "trevask-cli: ERROR: the charset a of twice.nex is defined twice"},
        {{"--split", "overlap.nex"}, 1,
         "trevask-cli: ERROR: the charsets a and b of overlap.nex overlap at column 8; a column can belong to one "
         "dataset only"},
        {{"--split", "twin.fas"}, 1, "trevask-cli: ERROR: twin.fas defines no charsets to split by"},
        {{"--partitions", "past.part", "twin.fas"}, 1,
         "trevask-cli: ERROR: the charset gene reaches column 20, but twin.fas has 16 columns"},
        {{"--partitions", "missing.part", "twin.fas"}, 1,
         "trevask-cli: ERROR: cannot read the partition file missing.part: No such file or directory"},
        {{"--input-format", "nexus", "twin.fas"}, 1, "trevask-cli: ERROR: twin.fas holds no DATA or CHARACTERS block"},
        {{"--input-format", "genbank", "twin.fas"}, 2, "--input-format"},
        {{"--split", "--partitions", "codons.part", "genes.nex"}, 2, "excludes"},
    };
    for (const Row& row : rows) {
        std::vector<std::string> args = {"-o", "out.nex"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        // The first two arguments are the same in every row, so the trace starts at the third.
        SCOPED_TRACE(args[2] + " " + args.back());
        const CliResult r = cli(dir, args);
        EXPECT_EQ(r.exitCode, row.exitCode);
        EXPECT_NE(r.err.find(row.says), std::string::npos) << r.err;
        // No refusal may leave an output behind. As all rows share the name out.nex, a file left
        // by one would also fail the rows after it.
        EXPECT_FALSE(testing::fileExists(dir.file("out.nex")));
    }
}

}  // namespace
}  // namespace trevask
