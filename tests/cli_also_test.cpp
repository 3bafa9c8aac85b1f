// trevask-cli --also end to end: the files for MrBayes, RAxML-NG, IQ-TREE and the gap
// table, against the worked example's expected files, and what is refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_digest.h"
#include "platform/file_io.h"
#include "support/cli_run.h"
#include "support/files.h"

namespace trevask {
namespace {

using testing::cli;
using testing::CliResult;
using testing::fileExists;
using testing::readFile;
using testing::TempDir;

// Holds each suffix that --also can add to the stem, and so neither the output STEM.nex nor the
// list STEM.files. Tests that go over "every file" go over this list, so a new side file must be
// added here to be compared at all. present() also reports in this order.
const std::vector<std::string> AllSuffixes = {".mb.nex",  ".phy",     ".raxml.part", ".dna.phy",
                                              ".bin.phy", ".iqtree.nex", ".gaps.tsv", ".map.svg"};

// Reads from the test data of the source tree, not from the test's own folder, so a comparison
// with it shows whether a run has changed its input.
std::string worked(const std::string& name) { return readFile(TREVASK_TEST_DATA "/worked/" + name); }

// GoogleTest builds a new fixture for each test, so every test starts with its own folder holding
// just the four locus files. Files left by one test can neither satisfy nor disturb another, and
// tests may count on exact entry counts.
struct CliAlso : ::testing::Test {
    TempDir dir;
    CliAlso() {
        // The inputs are copied under bare names, so the arguments and the expected messages can
        // use short relative names instead of a folder that differs from run to run.
        for (const char* name : {"ex_locus_1.fas", "ex_locus_2.fas", "ex_locus_3.fas", "ex_locus_1b.fas"})
            dir.write(name, worked(name));
    }
    // Runs with the header time of the worked example (the epoch).
    CliResult run(std::vector<std::string> args) const { return cli(dir, args, "SOURCE_DATE_EPOCH=0"); }
    // The result follows the order of AllSuffixes, not that of writing or of the alphabet; an
    // expected list must be given in the same order. The output itself and STEM.files are not
    // looked for.
    std::vector<std::string> present(const std::string& stem) const {
        std::vector<std::string> found;
        for (const std::string& suffix : AllSuffixes)
            if (fileExists(dir.file(stem + suffix))) found.push_back(stem + suffix);
        return found;
    }
    // Counts what lies directly in the folder, including links, pipes and subfolders. Temporary
    // files have names a test cannot know, so an unchanged count is how a leftover is noticed. A
    // file replaced under its old name does not change the count; tests that care about that
    // compare the content as well.
    std::size_t entries() const {
        // The empty braces make a default directory_iterator, which is the end of the iteration.
        // The distance is signed, hence the cast.
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir.path()), {}));
    }
};

// Two runs over the same datasets, one without --also: the PAUP file must come out byte for byte
// the same, so asking for side files does not alter it.
TEST_F(CliAlso, WorkedExampleGivesTheExpectedFileForEachProgram) {
    const CliResult plain = run({"-o", "plain.nex", "ex_locus_1.fas", "ex_locus_2.fas", "ex_locus_3.fas"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const CliResult r = run({"--also", "all", "-o", "worked.nex", "ex_locus_1.fas", "ex_locus_2.fas", "ex_locus_3.fas"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The whole of the error output is compared, so an extra line, such as a renamed taxon or gap
    // characters left out for IQ-TREE, would fail here.
    EXPECT_EQ(r.err, "trevask-cli: wrote worked.nex: 6 taxa, 64 characters, 3 datasets, 4 gaps, 2 informative\n");
    EXPECT_EQ(readFile(dir.file("worked.nex")), readFile(dir.file("plain.nex")));
    for (const std::string& suffix : AllSuffixes) {
        SCOPED_TRACE(suffix);
        EXPECT_EQ(readFile(dir.file("worked" + suffix)), readFile(TREVASK_TEST_DATA "/expected/worked" + suffix));
    }
}

// The run's list (STEM.files) names every other file of the run, the output last, with
// its hash and size, and is put in place after them: a file that differs from its line
// is of another run. The same run writes the same list.
TEST_F(CliAlso, TheRunsListNamesEveryFileWithItsHashAndSize) {
    // Two of the possible names are asked for: raxml-ng brings the .phy and .raxml.part files and
    // table the .gaps.tsv file, which with the output makes four files to list.
    const std::vector<std::string> args = {"--also", "raxml-ng,table", "-o", "s.nex", "ex_locus_1.fas", "ex_locus_2.fas"};
    ASSERT_EQ(run(args).exitCode, 0);
    const std::string list = readFile(dir.file("s.files"));
    std::vector<std::string> lines;
    // Each piece ends at a line feed, so text after the last one would not be counted as a line.
    for (std::size_t at = 0, end; (end = list.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(list.substr(at, end - at));
    // Three heading lines and four file lines. The entries for the files therefore begin at
    // lines[3], and s.nex, the fourth name, is lines[6].
    ASSERT_EQ(lines.size(), 7u) << list;
    EXPECT_TRUE(lines[2].starts_with("run ")) << lines[2];
    const std::vector<std::string> names = {"s.phy", "s.raxml.part", "s.gaps.tsv", "s.nex"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        Result<FileDescriptor> file = openForReading(dir.file(names[i]));
        ASSERT_TRUE(file.ok());
        const Result<FileDigest> digest = digestOf(file->get(), 1);
        ASSERT_TRUE(digest.ok());
        // Sixteen hexadecimal digits and the closing null. The format pads with zeros, so a small
        // hash still fills the full width.
        char hash[17];
        std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(digest->hash));
        // The digest is computed anew from the file on disk, so the line is checked against what
        // was really put in place. The fields are hash, size and name, with two spaces between
        // them.
        EXPECT_EQ(lines[3 + i], std::string(hash) + "  " + std::to_string(digest->size) + "  " + names[i]);
    }
    ASSERT_EQ(run(args).exitCode, 0);
    EXPECT_EQ(readFile(dir.file("s.files")), list) << "a run again gives the same list";
    // Same output name and options, one dataset fewer. Comparing the first 200 characters asks for
    // a difference near the top of the list, not merely in the line of some later file.
    ASSERT_EQ(run({"--also", "raxml-ng,table", "-o", "s.nex", "ex_locus_1.fas"}).exitCode, 0);
    EXPECT_NE(readFile(dir.file("s.files")).substr(0, 200), list.substr(0, 200)) << "another run, another stamp";
    ASSERT_EQ(run({"-o", "plain.nex", "ex_locus_1.fas"}).exitCode, 0);
    EXPECT_FALSE(fileExists(dir.file("plain.files"))) << "a run of one file has nothing to list";
}

// The side files have symbols of their own: two runs over the same data, one with other PAUP
// symbols and an outgroup, must agree in all of them.
TEST_F(CliAlso, StateSymbolsAndOutgroupChangeOnlyThePaupFile) {
    ASSERT_EQ(run({"--also", "all", "-o", "a.nex", "ex_locus_1.fas", "ex_locus_2.fas"}).exitCode, 0);
    // The five names spelled out stand for the same files as "all" in the first run, so every
    // suffix can be compared below.
    const CliResult r = run({"--also", "mrbayes,raxml-ng,iqtree,table,map", "--present", "1", "--absent", "1",
                             "--unknown", "?", "--outgroup", "2", "-o", "b.nex", "ex_locus_1.fas", "ex_locus_2.fas"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const std::string& suffix : AllSuffixes) {
        SCOPED_TRACE(suffix);
        std::string b = readFile(dir.file("b" + suffix));
        // The stem is part of the content where one file names another, so " b." is turned into "
        // a." before comparing. Each replacement removes one match, which ends the loop.
        for (std::size_t at; (at = b.find(" b.")) != std::string::npos;) b[at + 1] = 'a';  // the IQ-TREE file names
        EXPECT_EQ(b, readFile(dir.file("a" + suffix)));
    }
    // Without this difference the equalities above would also hold if the options were simply
    // ignored.
    EXPECT_NE(readFile(dir.file("a.nex")), readFile(dir.file("b.nex")));
}

// Gap characters can be missing for two reasons: --no-gaps turns them off, or the datasets contain
// none to code. Both must give the same kind of files, with no empty gap partition in them.
TEST_F(CliAlso, WithoutGapCharactersEveryFileHoldsDnaOnly) {
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{"--no-gaps", "ex_locus_1.fas", "ex_locus_2.fas"},
          std::vector<std::string>{"ex_locus_1b.fas", "ex_locus_3.fas"}}) {
        SCOPED_TRACE(extra[0]);
        std::vector<std::string> args = {"--also", "all", "-o", "dna.nex"};
        args.insert(args.end(), extra.begin(), extra.end());
        const CliResult r = run(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string mb = readFile(dir.file("dna.mb.nex"));
        // The full line is expected, so the data type is plain DNA and no mixed type with a
        // restriction part.
        EXPECT_NE(mb.find("\tFORMAT DATATYPE=DNA MISSING=? GAP=- INTERLEAVE;\n"), std::string::npos);
        EXPECT_EQ(mb.find("gaps"), std::string::npos);
        EXPECT_EQ(mb.find("restriction"), std::string::npos);
        EXPECT_EQ(readFile(dir.file("dna.raxml.part")).find("BIN"), std::string::npos);
        EXPECT_EQ(readFile(dir.file("dna.iqtree.nex")).find("gaps"), std::string::npos);
        EXPECT_FALSE(fileExists(dir.file("dna.bin.phy")));
        // The first line feed is also the last character, so the table consists of one line and
        // has no rows below it.
        EXPECT_EQ(readFile(dir.file("dna.gaps.tsv")).find('\n'), readFile(dir.file("dna.gaps.tsv")).size() - 1);
        // A PHYLIP file opens with its taxon and column counts. The file for RAxML-NG would have
        // more columns than the DNA file if gap characters had been appended.
        EXPECT_EQ(readFile(dir.file("dna.phy")).substr(0, 5), readFile(dir.file("dna.dna.phy")).substr(0, 5));
        EXPECT_EQ(r.err.find("IQ-TREE"), std::string::npos) << "no gap partition is left out when there is none";
        // Only the output is taken away between the two cases; the other files stay in the folder
        // for the second run to replace.
        std::filesystem::remove(dir.file("dna.nex"));
    }
}

// The one gap of this locus is character 15, straight after 14 columns of DNA. MrBayes and
// RAxML-NG still get it as 15-15, while for IQ-TREE nothing is left to put in a binary file, so
// that file and its partition are both absent.
TEST_F(CliAlso, AGapPresentInEveryTaxonIsLeftOutOfTheIqtreeFilesOnly) {
    const CliResult r = run({"--also", "all", "-o", "one.nex", "ex_locus_2.fas"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Leaving data out must be said, even though the run succeeds.
    EXPECT_NE(r.err.find("trevask-cli: the IQ-TREE files leave out the gap characters"), std::string::npos) << r.err;
    EXPECT_FALSE(fileExists(dir.file("one.bin.phy")));
    EXPECT_EQ(readFile(dir.file("one.iqtree.nex")).find("gaps"), std::string::npos);
    EXPECT_NE(readFile(dir.file("one.mb.nex")).find("RESTRICTION:15-15"), std::string::npos);
    EXPECT_NE(readFile(dir.file("one.raxml.part")).find("BIN+G, gaps = 15-15\n"), std::string::npos);
}

// A run that no longer writes STEM.bin.phy takes away the one of an earlier run, which
// its IQ-TREE partition file no longer names.
TEST_F(CliAlso, AnEarlierRunsBinaryFileGoesWhenTheRunWritesNone) {
    ASSERT_EQ(run({"--also", "iqtree", "-o", "one.nex", "ex_locus_1.fas"}).exitCode, 0);
    // The file has to exist first, or its absence after the second run would prove nothing.
    ASSERT_TRUE(fileExists(dir.file("one.bin.phy")));
    const CliResult r = run({"--also", "iqtree", "-o", "one.nex", "ex_locus_2.fas"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(fileExists(dir.file("one.bin.phy")));
    // The two files that the second run does write are still there, so the clean-up took the stale
    // file and no more.
    EXPECT_EQ(present("one"), (std::vector<std::string>{"one.dna.phy", "one.iqtree.nex"}));
}

// Two names of one run that lead to one file would leave it holding whichever was put
// in place last: refused before anything is written, whichever way the link points.
TEST_F(CliAlso, TwoNamesOfTheRunThatLeadToOneFileAreRefused) {
    dir.write("kept.nex", "#NEXUS\n[File written by program Trevask v1.2 -- Time: x]\n");
    // A null "said" marks a link that is allowed, so the run must succeed; otherwise it is a piece
    // of the refusal. The message does not follow the link's direction: s.phy pointing to
    // s.dna.phy is reported as s.dna.phy and s.phy.
    const struct {
        const char* link;
        const char* to;
        const char* said;
    } cases[] = {
        {"s.mb.nex", "s.nex", "the files s.mb.nex and s.nex of the run"},
        {"s.phy", "s.dna.phy", "the files s.dna.phy and s.phy of the run"},
        {"s.gaps.tsv", "kept.nex", nullptr},  // a link to a file outside the run is followed, as for OUTPUT
        {"s.iqtree.nex", "missing.nex", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        // The target is relative to the link's own folder and need not exist yet. In the first
        // case s.nex is still to be written, so the clash has to be found from where the names
        // lead, not from existing files.
        std::filesystem::create_symlink(c.to, dir.file(c.link));
        // Counted after the link is made, so the link is included: in the first case four loci,
        // kept.nex and the link make six entries, and six must remain.
        const std::size_t count = entries();
        const CliResult r = run({"--also", "all", "-o", "s.nex", "ex_locus_1.fas"});
        if (c.said != nullptr) {
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
            EXPECT_EQ(entries(), count) << "nothing was written";
        } else {
            EXPECT_EQ(r.exitCode, 0) << r.err;
        }
        // Every case uses the stem s, so its files and link must go before the next. Removing a
        // link leaves its target alone, which is why missing.nex, written through one, is named
        // separately.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            if (entry.path().filename().string().starts_with("s.") || entry.path().filename() == "missing.nex")
                std::filesystem::remove(entry.path());
        // The third case writes its table through the link into kept.nex, so the content is put
        // back.
        dir.write("kept.nex", "#NEXUS\n[File written by program Trevask v1.2 -- Time: x]\n");
    }
}

// Names are rewritten character by character: the apostrophe and both parentheses become
// underscores while the full stop stays, so sp.(aff)_2 gives sp._aff__2.
TEST_F(CliAlso, RenamedTaxaAreReportedOneLineEachAndTheTableKeepsTheirNames) {
    dir.write("odd.fas", ">O'Brien_1\nAC--GT\n>sp.(aff)_2\nACG-GT\n>plain_3\nACGTGT\n");
    const CliResult r = run({"--also", "raxml-ng,table", "-o", "odd.nex", "odd.fas"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err,
              "trevask-cli: taxon renamed in the reader-ready files: O'Brien_1 -> O_Brien_1\n"
              "trevask-cli: taxon renamed in the reader-ready files: sp.(aff)_2 -> sp._aff__2\n"
              "trevask-cli: wrote odd.nex: 3 taxa, 8 characters, 1 datasets, 2 gaps, 0 informative\n");
    // Six columns and two gap characters make eight. The first gap is columns 3-4, the second
    // column 4 alone. O'Brien_1 has the longer one and so scores 1 for it and ? for the shorter
    // one inside it; sp.(aff)_2 scores 0 and 1, plain_3 0 and 0. Each gap occurs in one taxon,
    // hence 0 informative. Names are padded to the longest, ten characters, plus three spaces.
    EXPECT_EQ(readFile(dir.file("odd.phy")),
              "3 8\nO_Brien_1    AC--GT1?\nsp._aff__2   ACG-GT01\nplain_3      ACGTGT00\n");
    EXPECT_NE(readFile(dir.file("odd.gaps.tsv")).find("\tO'Brien_1\tO'Brien_1\n"), std::string::npos);
    const CliResult table = run({"--also", "table", "-o", "t.nex", "odd.fas"});
    EXPECT_EQ(table.err.find("renamed"), std::string::npos) << "the table alone renames nothing";
}

// Exit code 2 is for a wrong command line, as against 1 for input that is refused. The first three
// cases are names --also does not know, including one wrong name in a list and one in the wrong
// case; the others are outputs that are not regular files and so give no stem to name files from.
TEST_F(CliAlso, UsageErrorsWriteNothing) {
    const std::vector<std::vector<std::string>> cases = {
        {"--also", "paup", "-o", "u.nex", "ex_locus_1.fas"},
        {"--also", "mrbayes,tables", "-o", "u.nex", "ex_locus_1.fas"},
        {"--also", "MrBayes", "-o", "u.nex", "ex_locus_1.fas"},
        {"--also", "all", "-o", "/dev/stdout", "ex_locus_1.fas"},
        {"--also", "table", "-o", "/dev/null", "ex_locus_1.fas"},
        {"--also", "iqtree", "-o", "pipe", "ex_locus_1.fas"},
        {"--also", "table", "-o", "-", "ex_locus_1.fas"},
    };
    // The pipe must exist before the runs, since "pipe" would otherwise be an ordinary output
    // name. It is made before the count and is therefore part of it.
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    const std::size_t before = entries();
    for (const auto& args : cases) {
        SCOPED_TRACE(args[1] + " " + args[3]);
        const CliResult r = run(args);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_EQ(r.out, "");
        // Searching backwards from position 0 can match only at the start, so the message must
        // begin with this text.
        EXPECT_EQ(r.err.rfind("trevask-cli: --also", 0), 0u) << r.err;
    }
    EXPECT_NE(run(cases[0]).err.find("mrbayes, raxml-ng, iqtree, table, map, all"), std::string::npos);
    EXPECT_EQ(entries(), before);
}

TEST_F(CliAlso, WhatTheProgramsCannotReadIsRefusedAndNothingChanges) {
    // Each input breaks one rule. In star.fas it is the third column of the second taxon; a-b and
    // a+b both turn into a_b; Ab-c and aB+c turn into names that differ in case alone. ab.fas is
    // sound, so that its refusal rests on the colon in the output's name.
    dir.write("star.fas", ">a\nAC-GT\n>b\nAC*GT\n");
    dir.write("empty_name.fas", ">a\nACGT\n>\nACGT\n");
    dir.write("alike.fas", ">a-b\nACGT\n>a+b\nACGT\n");
    dir.write("case.fas", ">x\nACGT\n>Ab-c\nACGT\n>aB+c\nACGT\n");
    dir.write("long.fas", ">a\nACGT\n>" + std::string(100, 'n') + "\nACGT\n");
    dir.write("ab.fas", ">a\nACGT\n>b\nACGT\n");
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> said;  // pieces of the message
    };
    const std::vector<Case> cases = {
        {{"--also", "raxml-ng", "-o", "r.nex", "ab.fas", "star.fas"}, {"star.fas, taxon 2 (b), column 3 holds '*'"}},
        {{"--also", "iqtree", "-o", "r.nex", "empty_name.fas"}, {"taxon 2 of empty_name.fas has an empty name"}},
        {{"--also", "mrbayes", "-o", "r.nex", "alike.fas"},
         {"cannot write the files for MrBayes: taxon 1 (a-b) and taxon 2 (a+b) of alike.fas would both be written as a_b"}},
        {{"--also", "raxml-ng,iqtree", "-o", "r.nex", "case.fas"},
         {"cannot write the files for RAxML-NG and IQ-TREE: taxon 2 (Ab-c) and taxon 3 (aB+c) of case.fas would be "
          "written as Ab_c and aB_c, which MrBayes and NEXUS readers take for one name"}},
        {{"--also", "all", "-o", "r.nex", "long.fas"}, {"MrBayes", "100 characters"}},
        {{"--also", "iqtree", "-o", "r:2.nex", "ab.fas"}, {"r:2", "':'"}},
        {{"--also", "all", "-o", "r.nex", "ab.fas", "missing.fas"}, {"file not found: missing.fas"}},
    };
    // The side files exist beforehand with known content, so both replacing and deleting one would
    // show. r.nex is not made and must still be absent after each refusal.
    for (const std::string& suffix : AllSuffixes) testing::writeFile(dir.file("r" + suffix), "before");
    const std::size_t before = entries();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said[0]);
        const CliResult r = run(c.args);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        for (const std::string& piece : c.said) EXPECT_NE(r.err.find(piece), std::string::npos) << r.err;
        EXPECT_FALSE(fileExists(dir.file("r.nex")));
        EXPECT_TRUE(present("r:2").empty());
        for (const std::string& suffix : AllSuffixes) EXPECT_EQ(readFile(dir.file("r" + suffix)), "before");
        EXPECT_EQ(entries(), before) << "a temporary file was left";
    }
    // What only one program refuses does not stop the others.
    EXPECT_EQ(run({"--also", "raxml-ng,iqtree,table", "-o", "fine.nex", "long.fas"}).exitCode, 0);
    EXPECT_EQ(run({"--also", "mrbayes", "-o", "fine:2.nex", "ab.fas"}).exitCode, 0);
    // An empty name stops every run, since NEXUS readers cannot read the PAUP file either.
    const CliResult nameless = run({"--also", "table", "-o", "fine2.nex", "empty_name.fas", "star.fas"});
    EXPECT_EQ(nameless.exitCode, 1);
    EXPECT_NE(nameless.err.find("taxon 2 of empty_name.fas has an empty name"), std::string::npos) << nameless.err;
}

TEST_F(CliAlso, AFileThatCannotBeWrittenFailsTheRunAndLeavesNothing) {
    // A folder in the place of one side file makes that file impossible to write. The count then
    // shows that neither the output nor the other side files were kept.
    std::filesystem::create_directory(dir.file("d.phy"));
    const std::size_t before = entries();
    const CliResult r = run({"--also", "all", "-o", "d.nex", "ex_locus_1.fas"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "trevask-cli: cannot write the output file d.phy: Is a directory\n");
    EXPECT_EQ(entries(), before);
    // OUTPUT's name fits the folder, STEM.mb.nex's does not: refused before anything is written.
    const std::string stem(249, 's');
    const CliResult tooLong = run({"--also", "all", "-o", stem + ".nex", "ex_locus_1.fas"});
    EXPECT_EQ(tooLong.exitCode, 1);
    EXPECT_NE(tooLong.err.find("File name too long"), std::string::npos) << tooLong.err;
    EXPECT_EQ(entries(), before);
    // A dataset may have any name, here the very one the table of stem x would get. It is refused,
    // and the dataset must keep its content.
    dir.write("x.gaps.tsv", worked("ex_locus_1.fas"));
    const CliResult dataset = run({"--also", "table", "-o", "x.nex", "x.gaps.tsv"});
    EXPECT_EQ(dataset.exitCode, 1);
    EXPECT_EQ(dataset.err, "trevask-cli: the file x.gaps.tsv is one of the listed datasets, which it would overwrite\n");
    EXPECT_EQ(readFile(dir.file("x.gaps.tsv")), worked("ex_locus_1.fas"));
}

// The partition file is read before the run and would be replaced at its end.
TEST_F(CliAlso, ThePartitionFileIsNeverAnOutput) {
    const std::string parts = "DNA, a = 1-10\nDNA, b = 11-22\n";
    dir.write("p.raxml.part", parts);
    const std::size_t before = entries();
    // Three ways to hit the partition file: as a side file of p.nex, as the output itself, and as
    // a side file of an output without .nex. The last is also spelled with "./", so comparing the
    // names as text would not find it.
    const std::vector<std::vector<std::string>> cases = {
        {"--partitions", "p.raxml.part", "--also", "raxml-ng", "-o", "p.nex", "ex_locus_1.fas"},
        {"--partitions", "p.raxml.part", "-o", "p.raxml.part", "ex_locus_1.fas"},
        {"--partitions", "./p.raxml.part", "--also", "all", "-o", "p", "ex_locus_1.fas"},
    };
    for (const auto& args : cases) {
        std::string line;
        for (const std::string& arg : args) line += arg + " ";
        SCOPED_TRACE(line);
        const CliResult r = run(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("is the partition file of the run, which it would overwrite"), std::string::npos) << r.err;
        EXPECT_EQ(readFile(dir.file("p.raxml.part")), parts);
        EXPECT_EQ(entries(), before);
    }
}

TEST_F(CliAlso, FilesAreNamedFromTheOutputWithoutItsNex) {
    std::filesystem::create_directory(dir.file("out"));
    // Only a final .nex is taken off, so run.v2 is the stem as it stands and .v2 is not treated as
    // an ending.
    ASSERT_EQ(run({"--also", "table,iqtree", "-o", "out/run.v2", "ex_locus_1.fas"}).exitCode, 0);
    EXPECT_TRUE(fileExists(dir.file("out/run.v2.gaps.tsv")));
    // The alignment is named without the folder out/, because both files lie in the same place and
    // can be moved together.
    EXPECT_NE(readFile(dir.file("out/run.v2.iqtree.nex")).find(" = run.v2.dna.phy: DNA, 1-22;"), std::string::npos);
    // One .nex goes and no more: x.nex.nex has the stem x.nex.
    ASSERT_EQ(run({"--also", "raxml-ng", "-o", "out/x.nex.nex", "ex_locus_1.fas"}).exitCode, 0);
    EXPECT_TRUE(fileExists(dir.file("out/x.nex.phy")));
}

}  // namespace
}  // namespace trevask
