// trevask-cli --datatype: protein alignments coded into every file, and DNA datasets
// that hold letters no DNA has, refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/cli_run.h"
#include "support/files.h"

namespace trevask {
namespace {

using testing::cli;
using testing::CliResult;
using testing::fileExists;
using testing::readFile;
using testing::TempDir;

struct Protein : ::testing::Test {
    TempDir dir;
    Protein() {
        for (const char* name : {"cytb.faa", "nd5.faa"})
            dir.write(name, readFile(std::string(TREVASK_TEST_DATA "/protein/") + name));
    }
    CliResult run(const std::vector<std::string>& args) const { return cli(dir, args, "SOURCE_DATE_EPOCH=0"); }
};

TEST_F(Protein, ASmallAlignmentGivesTheExpectedFileForEachProgram) {
    const CliResult r = run({"--datatype", "protein", "--also", "all", "-o", "protein.nex", "cytb.faa", "nd5.faa"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "trevask-cli: wrote protein.nex: 5 taxa, 35 characters, 2 datasets, 8 gaps, 2 informative\n");
    for (const std::string suffix :
         {".nex", ".mb.nex", ".phy", ".raxml.part", ".aa.phy", ".bin.phy", ".iqtree.nex", ".gaps.tsv"}) {
        SCOPED_TRACE(suffix);
        EXPECT_EQ(readFile(dir.file("protein" + suffix)), readFile(TREVASK_TEST_DATA "/expected/protein" + suffix));
    }
    EXPECT_FALSE(fileExists(dir.file("protein.dna.phy")));
    // The PAUP file alone is the same file.
    ASSERT_EQ(run({"--datatype", "protein", "-o", "alone.nex", "cytb.faa", "nd5.faa"}).exitCode, 0);
    EXPECT_EQ(readFile(dir.file("alone.nex")), readFile(dir.file("protein.nex")));
}

// Read as DNA, a protein alignment is refused at its first letter that no DNA holds,
// before anything is written; X stays DNA.
TEST_F(Protein, LettersThatNoDnaHoldsAreRefusedInDna) {
    struct Case {
        std::string sequence;
        std::string letter;
        int column;
    };
    const std::vector<Case> cases = {
        {"ACGTE", "E", 5}, {"ACFGT", "F", 3}, {"IACGT", "I", 1}, {"ACJGT", "J", 3}, {"ACGLT", "L", 4},
        {"AOCGT", "O", 2}, {"ACGTP", "P", 5}, {"QACGT", "Q", 1}, {"ACZGT", "Z", 3}, {"ACGTl", "l", 5},
        {"AC-qT", "q", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sequence);
        dir.write("d.fas", ">a\nACGTA\n>b\n" + c.sequence + "\n");
        testing::writeFile(dir.file("out.nex"), "precious");
        const CliResult r = run({"-o", "out.nex", "d.fas"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "trevask-cli: ERROR: taxon 2 (b) of d.fas holds '" + c.letter + "' at column " +
                             std::to_string(c.column) +
                             ", a letter that no DNA holds (E F I J L O P Q Z): if this is a protein alignment, code "
                             "it with --datatype protein\n");
        EXPECT_EQ(readFile(dir.file("out.nex")), "precious");
        EXPECT_EQ(run({"--datatype", "protein", "-o", "out.nex", "d.fas"}).exitCode, 0);
    }
    dir.write("x.fas", ">a\nACGTA\n>b\nAXxNn\n");
    EXPECT_EQ(run({"-o", "x.nex", "x.fas"}).exitCode, 0);
}

// The programs read the twenty residues and X: other letters (B, Z, J, U, O, which
// MrBayes refuses) keep their files from being written, but not the PAUP file.
TEST_F(Protein, ResiduesThatSomeProgramRefusesStopTheirFiles) {
    dir.write("b.faa", ">a\nMKV-L\n>b\nMKBAL\n");
    const CliResult r = run({"--datatype", "protein", "--also", "mrbayes", "-o", "b.nex", "b.faa"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              "trevask-cli: cannot write the files for MrBayes: b.faa, taxon 2 (b), column 3 holds 'B', which not all "
              "of MrBayes, RAxML-NG and IQ-TREE read as an amino acid (all three read the twenty residues A C D E F G "
              "H I K L M N P Q R S T V W Y, X, ? and -)\n");
    EXPECT_FALSE(fileExists(dir.file("b.mb.nex")));
    EXPECT_EQ(run({"--datatype", "protein", "-o", "b.nex", "b.faa"}).exitCode, 0);
    EXPECT_EQ(run({"--datatype", "rna", "-o", "b.nex", "b.faa"}).exitCode, 2);
}

}  // namespace
}  // namespace trevask

namespace trevask {
namespace {

// NEXUS, PHYLIP and Clustal protein files give the FASTA file's coding, but for the
// [Datafile: ...] line: their gap and missing symbols become '-' and '?', residues
// upper case, and a set of residues X.
TEST_F(Protein, NexusPhylipAndClustalProteinFilesAreReadAlike) {
    const std::string nexus =
        "#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=5 NCHAR=15;\nFORMAT DATATYPE=PROTEIN GAP=. MISSING=?;\nMATRIX\n"
        "Homo_sapiens      MKV.LLAGNXQWRDE\nPan_troglodytes   MKVALL..N{ST}QWR..\nGorilla_gorilla   MK..LLAGN?QWRDE\n"
        "Pongo_abelii      mkvall..nxqwrde\nMacaca_mulatta    MKVALLAGNWQ.RDE\n;\nEND;\n";
    const std::string phylip =
        "5 15\nHomo_sapiens MKV-LLAGNXQWRDE\nPan_troglodytes MKVALL--NXQWR--\nGorilla_gorilla MK--LLAGN?QWRDE\n"
        "Pongo_abelii MKVALL--NxQWRDE\nMacaca_mulatta MKVALLAGNWQ-RDE\n";
    const std::string clustal =
        "CLUSTAL W (1.83) multiple sequence alignment\n\n"
        "Homo_sapiens      MKV-LLAGNX\nPan_troglodytes   MKVALL--NX\nGorilla_gorilla   MK--LLAGN?\n"
        "Pongo_abelii      MKVALL--NX\nMacaca_mulatta    MKVALLAGNW\n                  ** *..   \n\n"
        "Homo_sapiens      QWRDE\nPan_troglodytes   QWR--\nGorilla_gorilla   QWRDE\nPongo_abelii      qwrde\n"
        "Macaca_mulatta    Q-RDE\n";
    const auto coded = [&](const std::string& file) {
        const CliResult r = run({"--datatype", "protein", "-o", "out.nex", file});
        EXPECT_EQ(r.exitCode, 0) << file << ": " << r.err;
        std::string text = readFile(dir.file("out.nex"));
        text.erase(text.find("[Datafile: "), text.find('\n', text.find("[Datafile: ")) - text.find("[Datafile: "));
        return text;
    };
    dir.write("p.nex", nexus);
    dir.write("p.phy", phylip);
    dir.write("p.aln", clustal);
    // The FASTA-like reader keeps the case of every cell; the others write residues upper case.
    std::string upper = readFile(dir.file("cytb.faa"));
    upper.replace(upper.find("NxQ"), 3, "NXQ");
    dir.write("upper.faa", upper);
    const std::string fasta = coded("upper.faa");
    EXPECT_NE(fasta.find("DATATYPE=PROTEIN"), std::string::npos);
    EXPECT_EQ(coded("p.nex"), fasta);
    EXPECT_EQ(coded("p.phy"), fasta);
    EXPECT_EQ(coded("p.aln"), fasta);

    // A nucleotide NEXUS file is no protein alignment.
    dir.write("dna.nex", "#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=2 NCHAR=4;\nFORMAT DATATYPE=DNA GAP=-;\nMATRIX\na ACGT\nb AC-T\n;\nEND;\n");
    const CliResult dna = run({"--datatype", "protein", "-o", "out.nex", "dna.nex"});
    EXPECT_EQ(dna.exitCode, 1);
    EXPECT_EQ(dna.err, "trevask-cli: ERROR: dna.nex holds nucleotide data; with --datatype protein only protein data "
                       "can be coded\n");
}

}  // namespace
}  // namespace trevask

namespace trevask {
namespace {

// A second run replaces the files of the first, STEM.aa.phy among them: the partition
// file beside it tells that an earlier run wrote it.
TEST_F(Protein, ASecondRunReplacesTheFirstRunsFiles) {
    const std::vector<std::string> args = {"--datatype", "protein", "--also", "iqtree", "-o", "p.nex", "cytb.faa"};
    ASSERT_EQ(run(args).exitCode, 0);
    const CliResult again = run(args);
    EXPECT_EQ(again.exitCode, 0) << again.err;
}

}  // namespace
}  // namespace trevask
