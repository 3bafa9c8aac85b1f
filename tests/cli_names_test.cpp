// trevask-cli on FASTA name lines as aligners and databases write them: descriptions,
// names of several words, the trailing-x trim and its note.
#include <gtest/gtest.h>

#include <algorithm>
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

// Feeds the tool small alignments whose taxon names are awkward and checks the names it writes,
// the warnings and notes it prints, and what it refuses. Most tests go through run, which writes
// the content to one fixed input file and codes it to one fixed output file; output then reads
// that file, and sequenceRows narrows it to the matrix. Each run reuses both files, so a test must
// take what it needs from one run before starting the next. The quoted-name test writes a NEXUS
// file of its own and calls the tool directly.
struct CliNames : ::testing::Test {
    TempDir dir;

    CliResult run(const std::string& content, std::vector<std::string> options = {}) {
        dir.write("in.fas", content);
        // The options are taken by value so that the fixed arguments can be appended after them.
        options.insert(options.end(), {"-o", "out.nex", "in.fas"});
        return cli(dir, options);
    }
    std::string output() const { return readFile(dir.file("out.nex")); }
};

// The rows of the output's matrix: the lines between MATRIX and the gap list.
std::string sequenceRows(const std::string& file) {
    // The search for GAPMATRIX starts at the first [Datafile: ...] line, so the rows of all
    // datasets are included and the header before them is not. Without such a line, substr throws
    // and the test fails.
    const std::size_t from = file.find("[Datafile: ");
    const std::size_t to = file.find("GAPMATRIX", from);
    return file.substr(from, to - from);
}

// A file with descriptions codes as the same file without them: nothing of a name
// line's description reaches the matrix.
TEST_F(CliNames, DescriptionsCodeAsTheirFileWithoutThem) {
    const std::string plain = ">uce-1732_A\nACGT--ACGT\n>uce-1732_B\nACGTAAACGT\n>uce-1732_C\nAC--AAACGT\n";
    ASSERT_EQ(run(plain).exitCode, 0);
    // Saved now because the runs below overwrite the output file.
    const std::string expected = output();
    const std::vector<std::string> described = {
        ">uce-1732_A |uce-1732\nACGT--ACGT\n>uce-1732_B |uce-1732\nACGTAAACGT\n>uce-1732_C |uce-1732\nAC--AAACGT\n",
        ">uce-1732_A Genus species voucher 12, partial cds\nACGT--ACGT\n>uce-1732_B len=10\nACGTAAACGT\n"
        ">uce-1732_C\nAC--AAACGT\n",
    };
    for (const std::string& content : described) {
        SCOPED_TRACE(content);
        const CliResult r = run(content);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(output(), expected);
        EXPECT_EQ(sequenceRows(output()).find('|'), std::string::npos);
    }
}

TEST_F(CliNames, FirstWordTwinsAreRefusedWithTheirLinesAndTheChoiceThatNamesByThem) {
    // Only the first word names a taxon by default, so both Morelia lines give the same name while
    // Python stays distinct.
    const std::string snakes = ">Morelia spilota\nACGT--AC\n>Morelia bredli\nACGTAAAC\n>Python regius\nAC--AAAC\n";
    const CliResult refused = run(snakes);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("taxon 1 (Morelia) and taxon 2 (Morelia)"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("'>Morelia spilota' and '>Morelia bredli'"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--fasta-names line"), std::string::npos) << refused.err;

    const CliResult lines = run(snakes, {"--fasta-names", "line"});
    ASSERT_EQ(lines.exitCode, 0) << lines.err;
    // With the whole line as the name, blanks become underscores. The blank at the end of each
    // searched text makes sure the name ends there.
    for (const char* name : {"Morelia_spilota ", "Morelia_bredli ", "Python_regius "})
        EXPECT_NE(sequenceRows(output()).find(name), std::string::npos) << name;

    // An unknown option value exits with 2, whereas data that can't be coded exits with 1.
    EXPECT_EQ(run(snakes, {"--fasta-names", "sentence"}).exitCode, 2);
}

TEST_F(CliNames, UnequalLengthsSayWhenNameLineWordsWereReadAsSequence) {
    // The AC after alpha joins its ACGT, giving six characters against beta's four.
    const CliResult r = run(">alpha AC\nACGT\n>beta\nACGT\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("the words after the name on the name line of taxon 1 (alpha) were read as sequence"),
              std::string::npos)
        << r.err;
    // The lengths are again six and four, but no words follow a name, so the message must not
    // blame the name line.
    const CliResult plain = run(">alpha\nACGTAC\n>beta\nACGT\n");
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_EQ(plain.err.find("name line"), std::string::npos) << plain.err;
}

// A blank after the '>' leaves the name empty; the refusal says so, and names the words
// that followed it.
TEST_F(CliNames, AnEmptyNameSaysWhetherABlankFollowedTheMark) {
    // Each text is a fragment looked for in the message. Where it ends in a line break, it also
    // shows that nothing follows on that line: a bare '>' gets no advice on where to write the
    // name.
    const struct {
        const char* content;
        const char* said;
    } cases[] = {
        {">a\nACGT\n>\nACGT\n", "taxon 2 of in.fas has an empty name (a '>' with nothing after it), which NEXUS "
                                 "readers cannot read\n"},
        {"> Homo_sapiens cytb\nACGT\n>b\nACGT\n",
         "taxon 1 of in.fas has an empty name (its name line has a blank after the '>', and 'Homo_sapiens cytb' "
         "after it), which NEXUS readers cannot read: write the name right after the '>' ('>Homo_sapiens'), or name "
         "the taxa by their whole name lines with --fasta-names line\n"},
        {">a\nACGT\n> ACGT\n", "taxon 2 of in.fas has an empty name (its name line has a blank after the '>'), "
                                "which NEXUS readers cannot read: write the name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        const CliResult r = run(c.content);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
    // Taking the whole line as the name skips the blank after the '>', so the input refused by
    // default is accepted and gives Homo_sapiens.
    const CliResult lines = run("> Homo sapiens\nACGT\n>b\nACGT\n", {"--fasta-names", "line"});
    ASSERT_EQ(lines.exitCode, 0) << lines.err;
    EXPECT_NE(sequenceRows(output()).find("Homo_sapiens "), std::string::npos);
}

// Lines that end in a CR alone run together, as every CR is dropped: the run says so.
TEST_F(CliNames, LinesThatEndInACarriageReturnAloneAreWarnedOf) {
    const std::string warning = "trevask-cli: warning: the lines of in.fas end in a carriage return alone";
    const CliResult joined = run(">Alpha\rACGT\r>Beta\rACGA\r");
    ASSERT_EQ(joined.exitCode, 0) << joined.err;
    EXPECT_NE(joined.err.find(warning), std::string::npos) << joined.err;
    // Dropping the CR of a CR LF pair still leaves the LF to end the line, so these files need no
    // warning.
    const CliResult crlf = run(">Alpha\r\nACGT\r\n>Beta\r\nACGA\r\n");
    ASSERT_EQ(crlf.exitCode, 0) << crlf.err;
    EXPECT_EQ(crlf.err.find("carriage return"), std::string::npos) << crlf.err;
}

TEST_F(CliNames, TrimmedNamesAreNotedOnceAndKeptOnRequest) {
    const std::string content = ">Duberria_lutrix\nACGT--AC\n>Felixx\nACGTAAAC\n>Rexx\nAC--AAAC\n";
    const CliResult trimmed = run(content);
    ASSERT_EQ(trimmed.exitCode, 0) << trimmed.err;
    // Only one x is taken off the end, so Felixx becomes Felix, not Feli.
    EXPECT_NE(trimmed.err.find("trevask-cli: note: the trailing 'x' was trimmed from 2 taxon names of in.fas "
                               "(--keep-names keeps the names as written): Duberria_lutrix -> Duberria_lutri, "
                               "Felixx -> Felix\n"),
              std::string::npos)
        << trimmed.err;
    // The blank after the name matters: an untrimmed Duberria_lutrix would not match this text.
    EXPECT_NE(output().find("Duberria_lutri "), std::string::npos);

    const CliResult kept = run(content, {"--keep-names"});
    ASSERT_EQ(kept.exitCode, 0) << kept.err;
    EXPECT_EQ(kept.err.find("trimmed"), std::string::npos) << kept.err;
    EXPECT_NE(output().find("Duberria_lutrix "), std::string::npos);
    EXPECT_NE(output().find("Felixx "), std::string::npos);

    // Names without a trailing x give no note.
    const CliResult none = run(">Homo\nACGT\n>Pan\nACGT\n");
    EXPECT_EQ(none.err.find("note"), std::string::npos) << none.err;
}

// Names a NEXUS file quotes come out as one token of every file: quoted in the PAUP
// file, one field of the table, and set names cannot end the comments that name them.
TEST_F(CliNames, QuotedNexusNamesStayOneTokenOfEveryFile) {
    dir.write("odd.nex",
              "#NEXUS\nBEGIN DATA;\n DIMENSIONS NTAX=4 NCHAR=10;\n FORMAT DATATYPE=DNA GAP=-;\n MATRIX\n"
              "  'uce-553_Genus'  A--GTACG-T\n  'O''Brien\tjr'    A--GTACGGT\n  'a;b(c)'  A--GTAC--T\n"
              "  plain  ACCGTACG-T\n ;\nEND;\n"
              "BEGIN SETS;\n CHARSET 'gene]1' = 1-5;\n CHARSET 'gene[2' = 6-10;\nEND;\n");
    // Calls the tool directly because run would write a FASTA input. With --split, the two
    // character sets become two datasets, which brings the set names into the [Datafile: ...]
    // lines.
    const CliResult r = cli(dir, {"--split", "--also", "table", "-o", "out.nex", "odd.nex"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string paup = output();
    // The line breaks around each row make the whole line match, with columns 1 to 5 of the
    // matrix. The tab in O'Brien's name becomes an underscore and its apostrophe stays doubled
    // inside the quotes. Square brackets in set names become round ones, because NEXUS comments
    // are delimited by square brackets.
    for (const char* row : {"\n'uce-553_Genus'   A--GT\n", "\n'O''Brien_jr'     A--GT\n", "\n'a;b(c)'          A--GT\n",
                            "\nplain             ACCGT\n", "[Datafile: odd.nex:gene)1]\n", "[Datafile: odd.nex:gene(2]\n"})
        EXPECT_NE(paup.find(row), std::string::npos) << row << "\n" << paup;
    const std::string table = readFile(dir.file("out.gaps.tsv"));
    std::size_t lines = 0;
    for (std::size_t at = 0; at < table.size(); at = table.find('\n', at) + 1, ++lines) {
        const std::string line = table.substr(at, table.find('\n', at) - at);
        // Fourteen tabs separate fifteen fields. A tab left inside a name would add another and
        // shift the columns after it.
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 14) << line;
    }
    EXPECT_GT(lines, 1u);
    // The table holds the name without NEXUS quoting, so the apostrophe is single here.
    EXPECT_NE(table.find("O'Brien_jr"), std::string::npos) << table;
}

}  // namespace
}  // namespace trevask
