// trevask-cli --match-names end to end: taxa matched by name give the files that the
// positional run gives on the same datasets padded by hand with '?' rows in the order of
// the union; what is refused; and the notes of a positional run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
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

// Drives the command-line tool on small alignments and checks that matching taxa by name gives the
// same files as padding the missing taxa by hand. The random and split tests pass their loci to
// expectSameAsPadded, which takes the union of the names, writes the loci as given into one folder
// and padded into another, runs the tool in both and compares what comes out. The files stay in
// those two folders, so a test can go on to read what the helper did not compare. The remaining
// tests work in a third folder, through run, and check exact messages, stored expected files and
// refusals.
struct Taxon {
    std::string name, sequence;
};
using Locus = std::vector<Taxon>;

std::string fasta(const Locus& locus) {
    std::string text;
    for (const Taxon& t : locus) text += ">" + t.name + "\n" + t.sequence + "\n";
    return text;
}

// The union's order: the first locus's taxa, then each later locus's new ones.
std::vector<std::string> unionOf(const std::vector<Locus>& loci) {
    // A linear search keeps names in the order they are first seen, which a sorted set would lose.
    // The loci {Alpha, Beta, Gamma} and {Delta, Alpha} give Alpha, Beta, Gamma, Delta. The
    // comparison is exact, so two spellings that differ in case count as two taxa here.
    std::vector<std::string> names;
    for (const Locus& locus : loci)
        for (const Taxon& t : locus)
            if (std::find(names.begin(), names.end(), t.name) == names.end()) names.push_back(t.name);
    return names;
}

// What a user does by hand: every locus holds every taxon, in the union's order, with a
// row of '?' for each taxon it lacks.
Locus padded(const Locus& locus, const std::vector<std::string>& names) {
    Locus rows;
    for (const std::string& name : names) {
        const auto found = std::find_if(locus.begin(), locus.end(), [&](const Taxon& t) { return t.name == name; });
        // The width of a '?' row comes from the locus's first sequence, so the locus must hold at
        // least one taxon and its rows must be equally long.
        rows.push_back({name, found != locus.end() ? found->sequence : std::string(locus[0].sequence.size(), '?')});
    }
    return rows;
}

// A locus of `columns` columns over a random subset of `pool`, in random order, with
// gaps, '?', 'n' and 'N' about.
Locus randomLocus(std::mt19937& random, const std::vector<std::string>& pool, std::size_t columns) {
    // The pool is copied because the shuffle reorders it and the resize shortens it; the caller
    // uses the same pool for every locus.
    std::vector<std::string> names = pool;
    std::shuffle(names.begin(), names.end(), random);
    // Keeps between one taxon and the whole pool. It can't be zero, which matters because padded
    // reads the first row of each locus.
    names.resize(1 + random() % names.size());
    std::uniform_int_distribution<int> cell(0, 99);
    Locus locus;
    for (const std::string& name : names) {
        std::string sequence;
        while (sequence.size() < columns) {
            // Of the 100 values, 0 to 11 append a run of one to four gaps, 12 to 14 pick '?', 'n'
            // or 'N' by c - 12, and 15 to 99 pick a base by c % 4. So 13 gives 'n' and 18 gives
            // 'G'.
            const int c = cell(random);
            if (c < 12) sequence.append(1 + random() % 4, '-');
            else if (c < 15) sequence += "?nN"[c - 12];
            else sequence += "ACGT"[c % 4];
        }
        // A gap run can overshoot the width by up to three cells: with 20 columns, a run of four
        // added at 19 cells makes 23. Cutting back keeps all rows of the locus equally long.
        sequence.resize(columns);
        locus.push_back({name, sequence});
    }
    return locus;
}

// The by-name and padded runs need separate folders because they use the same input and output
// names. Those names must agree, since the output quotes the input's file name in its [Datafile:
// ...] lines and the files are compared whole.
struct MatchNames : ::testing::Test {
    TempDir dir, byName, pad;
    // SOURCE_DATE_EPOCH is the usual convention for fixing the time a program records, so output
    // can be compared with stored files byte for byte. expectSameAsPadded passes the same setting
    // to both of its runs.
    CliResult run(const std::vector<std::string>& args) const { return cli(dir, args, "SOURCE_DATE_EPOCH=0"); }

    // Writes the loci as given into one folder and padded into another, under the same
    // names, runs by name in the first and by position in the second, and compares every
    // file but the table. Returns the run by name.
    CliResult expectSameAsPadded(const std::vector<Locus>& loci, const std::vector<std::string>& options,
                                 const std::string& partitions = "") const {
        // The union is taken over all loci before any is written, since even the first locus needs
        // rows for taxa that only later loci bring.
        const std::vector<std::string> names = unionOf(loci);
        std::vector<std::string> files;
        for (std::size_t k = 0; k < loci.size(); ++k) {
            files.push_back("locus" + std::to_string(k + 1) + ".fas");
            byName.write(files.back(), fasta(loci[k]));
            pad.write(files.back(), fasta(padded(loci[k], names)));
        }
        // An empty text means no partition file is written. A caller that passes one must also
        // name sets.part in its options, as this helper does not add --partitions itself.
        if (!partitions.empty()) {
            byName.write("sets.part", partitions);
            pad.write("sets.part", partitions);
        }
        std::vector<std::string> args = options;
        args.insert(args.end(), {"--also", "all", "-o", "out.nex"});
        args.insert(args.end(), files.begin(), files.end());
        // The two command lines differ in --match-names alone, so any difference in the output
        // comes from the matching.
        std::vector<std::string> matchedArgs = args;
        matchedArgs.insert(matchedArgs.begin(), "--match-names");
        const CliResult matched = cli(byName, matchedArgs, "SOURCE_DATE_EPOCH=0");
        const CliResult plain = cli(pad, args, "SOURCE_DATE_EPOCH=0");
        // EXPECT is used here because GoogleTest's ASSERT macros return without a value and so
        // can't be used in a function that returns a result.
        EXPECT_EQ(matched.exitCode, 0) << matched.err;
        EXPECT_EQ(plain.exitCode, 0) << plain.err;
        for (const std::string& suffix : std::vector<std::string>{".nex", ".mb.nex", ".phy", ".raxml.part",
                                                                  ".dna.phy", ".bin.phy", ".iqtree.nex"}) {
            SCOPED_TRACE(suffix);
            const std::string a = byName.file("out" + suffix), b = pad.file("out" + suffix);
            // Options may decide which files are written, so a file missing from both folders is
            // accepted, while one present in only one folder fails. The contents are read only
            // when both exist.
            EXPECT_EQ(testing::fileExists(a), testing::fileExists(b));
            if (testing::fileExists(a) && testing::fileExists(b)) {
                EXPECT_EQ(readFile(a), readFile(b));
            }
        }
        // The summary line is the same; the notes on the lacking taxa come before it.
        const auto summary = [](const std::string& err) { return err.substr(std::min(err.size(), err.find("trevask-cli: wrote"))); };
        // If the summary line is missing, find returns npos; taking the minimum with the size then
        // gives an empty string, where substr would otherwise throw.
        EXPECT_EQ(summary(matched.err), summary(plain.err));
        return matched;
    }
};

// Each row of the table: its dataset's lacking taxa are left out of the counts, which
// otherwise are those of the padded run's table.
TEST_F(MatchNames, RandomStudiesGiveThePaddedRunsFiles) {
    const std::vector<std::string> pool = {"Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta", "Eta", "Theta",
                                           "Iota", "Kappa", "Lambda", "Mu", "Nu", "Xi", "Omicron", "Pi", "Rho",
                                           "Sigma", "Tau", "Upsilon"};
    // The fixed seed repeats the same studies with a given standard library. Another library may
    // shuffle or draw differently, which does no harm because both runs of a study are made from
    // the same loci.
    std::mt19937 random(2027);
    for (int study = 0; study < 12; ++study) {
        SCOPED_TRACE("study " + std::to_string(study));
        std::vector<Locus> loci;
        // The number of loci cycles through 1 to 4. With a single locus, as in studies 0, 4 and 8,
        // the union is that locus's own taxa and nothing is padded.
        const int count = 1 + study % 4;
        for (int k = 0; k < count; ++k) loci.push_back(randomLocus(random, pool, 20 + random() % 60));
        std::vector<std::string> options;
        if (study % 3 == 1) options = {"--present", "1", "--absent", "0", "--unknown", "?"};
        if (study % 3 == 2) options = {"--outgroup", "1", "--threads", "3"};
        // Study 11 also satisfies study % 3 == 2, so this must come after that test: it replaces
        // the outgroup and thread options instead of adding to them.
        if (study == 11) options = {"--no-gaps"};
        expectSameAsPadded(loci, options);

        // The table counts the states of the taxa that have the dataset.
        const std::string table = readFile(byName.file("out.gaps.tsv")), plain = readFile(pad.file("out.gaps.tsv"));
        std::istringstream matchedLines(table), plainLines(plain);
        const std::vector<std::string> names = unionOf(loci);
        for (std::string a, b; std::getline(matchedLines, a) && std::getline(plainLines, b);) {
            std::vector<std::string> x, y;
            std::istringstream fa(a), fb(b);
            for (std::string f; std::getline(fa, f, '\t');) x.push_back(f);
            for (std::string f; std::getline(fb, f, '\t');) y.push_back(f);
            // Stops the test if the field counts differ, since the loops below index both rows
            // with the same numbers.
            ASSERT_EQ(x.size(), y.size());
            if (x[0] == "region") {
                EXPECT_EQ(a, b);
                continue;
            }
            // The first field counts regions from 1 in the order of the input files. Each file is
            // one dataset here, so region 3 is loci[2].
            const Locus& locus = loci[std::stoul(x[0]) - 1];
            const auto lacking = static_cast<long>(names.size() - locus.size());
            for (std::size_t f = 0; f < x.size(); ++f) {
                // Field 11, counted from zero, is the only one that padding changes: each added
                // '?' row raises it by one. With a union of 18 taxa and a locus of 15, a padded
                // count of 5 must be 2 in the by-name table.
                if (f == 11) {
                    EXPECT_EQ(std::stol(x[f]), std::stol(y[f]) - lacking) << a;
                } else {
                    EXPECT_EQ(x[f], y[f]);
                }
            }
            // Fields 9, 10 and 11 together must account for each taxon that has the locus exactly
            // once, and for none of the lacking ones.
            EXPECT_EQ(std::stol(x[9]) + std::stol(x[10]) + std::stol(x[11]), static_cast<long>(locus.size()));
        }
    }
}

// A split matrix: its datasets share the file's taxa, and each is padded alike.
TEST_F(MatchNames, SplitDatasetsShareTheirFilesTaxa) {
    // The sequences are 19 columns wide, matching the partitions 1-9 and 10-19. The union is
    // Alpha, Beta, Gamma, Delta, so the second locus lacks Beta and Gamma and its Alpha row has to
    // move ahead of Delta.
    const Locus a = {{"Alpha", "ACGT--ACGTAC-GTAACG"}, {"Beta", "ACGTAAACG-ACAGTAACG"}, {"Gamma", "ACG--AACGTACAG-AACG"}};
    const Locus b = {{"Delta", "ACGTAAACGTAC--TAACG"}, {"Alpha", "AC-TAAACGTACAGTA-CG"}};
    const CliResult r = expectSameAsPadded({a, b}, {"--partitions", "sets.part"}, "DNA, one = 1-9\nDNA, two = 10-19\n");
    EXPECT_NE(r.err.find("note: locus2.fas:one lacks 2 of the 4 taxa, coded as unknown ('?') for it: Beta, Gamma\n"),
              std::string::npos)
        << r.err;

    const auto nexus = [](const std::string& rows, int taxa) {
        return "#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=" + std::to_string(taxa) +
               " NCHAR=12;\nFORMAT DATATYPE=DNA GAP=- MISSING=?;\nMATRIX\n" + rows +
               ";\nEND;\nBEGIN SETS;\ncharset first = 1-6;\ncharset second = 7-12;\nEND;\n";
    };
    dir.write("m.nex", nexus("Gamma ACG--AC-GTAC\nEta ACGTAACG--AC\n", 2));
    dir.write("n.nex", nexus("Theta ACGTAACG--AC\nEta AC--AACG--AC\nGamma ACGTAAC-GTAC\n", 3));
    const CliResult split = run({"--match-names", "--split", "-o", "out.nex", "m.nex", "n.nex"});
    ASSERT_EQ(split.exitCode, 0) << split.err;
    // Comparing everything up to the taxon count also proves that n.nex, which has all three taxa,
    // gets no note. The lacking taxon is reported once for each character set of m.nex.
    EXPECT_EQ(split.err.substr(0, split.err.find(": 3 taxa")),
              "trevask-cli: note: m.nex:first lacks 1 of the 3 taxa, coded as unknown ('?') for it: Theta\n"
              "trevask-cli: note: m.nex:second lacks 1 of the 3 taxa, coded as unknown ('?') for it: Theta\n"
              "trevask-cli: wrote out.nex");
    // Columns 7 to 12 of m.nex, with Theta added as six unknowns. The order Gamma, Eta, Theta
    // comes from m.nex, although n.nex lists its taxa the other way round.
    EXPECT_NE(readFile(dir.file("out.nex")).find("[Datafile: m.nex:second]\nGamma   C-GTAC\nEta     CG--AC\nTheta   ??????\n"),
              std::string::npos);
}

TEST_F(MatchNames, AThreeLocusStudyGivesTheExpectedFiles) {
    std::vector<std::string> files;
    for (const char* name : {"rbcL.fas", "matK.fas", "ITS.fas"}) {
        // The inputs are copied into the test's folder so that messages and [Datafile: ...] lines
        // carry bare file names, not the path of the test data.
        dir.write(name, readFile(std::string(TREVASK_TEST_DATA "/study/") + name));
        files.push_back(name);
    }
    std::vector<std::string> args = {"--match-names", "--also", "all", "-o", "study.nex"};
    args.insert(args.end(), files.begin(), files.end());
    const CliResult r = run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err,
              "trevask-cli: note: rbcL.fas lacks 2 of the 7 taxa, coded as unknown ('?') for it: Torandi_loqui, "
              "Emblora_viridis\n"
              "trevask-cli: note: matK.fas lacks 3 of the 7 taxa, coded as unknown ('?') for it: Quiloto_ul, "
              "Ratus_phalo, Emblora_viridis\n"
              "trevask-cli: note: ITS.fas lacks 2 of the 7 taxa, coded as unknown ('?') for it: Nuve_masilytus, "
              "Corzoen_thesi\n"
              "trevask-cli: wrote study.nex: 7 taxa, 79 characters, 3 datasets, 9 gaps, 5 informative\n");
    for (const std::string& suffix : std::vector<std::string>{".nex", ".mb.nex", ".phy", ".raxml.part", ".dna.phy",
                                                              ".bin.phy", ".iqtree.nex", ".gaps.tsv"}) {
        SCOPED_TRACE(suffix);
        EXPECT_EQ(readFile(dir.file("study" + suffix)), readFile(TREVASK_TEST_DATA "/expected/study" + suffix));
    }
}

// Many lacking taxa: the note names the first five.
TEST_F(MatchNames, TheNoteNamesTheFirstFiveLackingTaxa) {
    // b.fas lacks exactly five of the seven taxa, the most the note spells out, so no "..."
    // follows.
    dir.write("a.fas", ">t1\nAC-GT\n>t2\nACGGT\n>t3\nACGGT\n>t4\nACGGT\n>t5\nACGGT\n>t6\nACGGT\n>t7\nACGGT\n");
    dir.write("b.fas", ">t7\nAC-GT\n>t2\nACGGT\n");
    const CliResult r = run({"--match-names", "-o", "out.nex", "a.fas", "b.fas"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.substr(0, r.err.find("trevask-cli: wrote")),
              "trevask-cli: note: b.fas lacks 5 of the 7 taxa, coded as unknown ('?') for it: t1, t3, t4, t5, t6\n");
    dir.write("c.fas", ">x\nAC-GT\n");
    // With b.fas first, the union runs t7, t2, t1, t3, t4, t5, t6, x. c.fas lacks the first seven:
    // five are named in that order, and "..." stands for t5 and t6.
    const CliResult more = run({"--match-names", "-o", "out.nex", "b.fas", "a.fas", "c.fas"});
    ASSERT_EQ(more.exitCode, 0) << more.err;
    EXPECT_NE(more.err.find("note: c.fas lacks 7 of the 8 taxa, coded as unknown ('?') for it: t7, t2, t1, t3, t4, ...\n"),
              std::string::npos)
        << more.err;
}

TEST_F(MatchNames, NamesThatCannotBeMatchedAreRefusedBeforeAnythingIsWritten) {
    dir.write("a.fas", ">Homo\nAC-GT\n>Pan\nACGGT\n");
    struct Case {
        std::string second;
        std::string message;
    };
    const std::vector<Case> cases = {
        {">Pan\nAC-GT\n>homo\nACGGT\n",
         "ERROR: taxon 2 (homo) of b.fas and the taxon Homo of an earlier dataset differ in letter case only, which "
         "NEXUS readers take for one name: give them one spelling, or two names"},
        {">Gorilla\nAC-GT\n>Gorilla\nACGGT\n",
         "ERROR: two taxa of b.fas have the same name, which NEXUS readers refuse: taxon 1 (Gorilla) and taxon 2 "
         "(Gorilla)"},
        {">Pan\nAC-GT\n>\nACGGT\n",
         "ERROR: taxon 2 of b.fas has an empty name (a '>' with nothing after it), which NEXUS readers cannot read"},
        {"no name here\n",
         "ERROR: no taxa were found in b.fas: no name starts with '>'; it starts with 'no name here', where a FASTA name "
         "('>NAME'), #NEXUS, a PHYLIP header (the numbers of taxa and characters) or a Clustal title (CLUSTAL ...) was "
         "expected"},
        {"/dev/null",
         "ERROR: /dev/null is a pipe or a device, which gives its data once; taxa matched by name read every dataset "
         "twice (first for its taxa): save it to a file first"},
        {">Pan\nAC-GT\n>Gorilla\nACG\n",
         "ERROR: the sequences of b.fas are not all of the same length: taxon 2 (Gorilla) has 3 characters, the first "
         "taxon 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        // A second entry that starts with '/' is a path given to the tool as it is; any other is
        // the content to write to b.fas.
        const bool device = c.second.front() == '/';
        if (!device) dir.write("b.fas", c.second);
        // Existing content is put back for each case, so the check below shows that the refusal
        // came before the output file was touched.
        testing::writeFile(dir.file("out.nex"), "precious");
        const CliResult r =
            run({"--match-names", "--also", "table", "-o", "out.nex", "a.fas", device ? c.second : "b.fas"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "trevask-cli: " + c.message + "\n");
        EXPECT_EQ(readFile(dir.file("out.nex")), "precious");
        EXPECT_FALSE(testing::fileExists(dir.file("out.gaps.tsv")));
    }
}

// Without --match-names the rows stay matched by position, as always; a dataset that
// names its taxa otherwise is pointed out, and a taxon count that differs is refused.
TEST_F(MatchNames, PositionalRunsPointAtNamesThatDiffer) {
    dir.write("a.fas", ">Homo\nAC-GT\n>Pan\nACGGT\n>Gorilla\nACGGT\n");
    dir.write("same.fas", ">Homo\nA-CGT\n>Pan\nACGGT\n>Gorilla\nACGGT\n");
    dir.write("swapped.fas", ">Homo\nA-CGT\n>Gorilla\nACGGT\n>Pan\nACGGT\n");
    dir.write("fewer.fas", ">Homo\nA-CGT\n>Pan\nACGGT\n");
    const CliResult same = run({"-o", "same.nex", "a.fas", "same.fas"});
    ASSERT_EQ(same.exitCode, 0) << same.err;
    EXPECT_EQ(same.err.find("warning"), std::string::npos) << same.err;

    const CliResult swapped = run({"-o", "swapped.nex", "a.fas", "swapped.fas"});
    ASSERT_EQ(swapped.exitCode, 0) << swapped.err;
    // Taxon 3 differs as well, Pan against Gorilla, but only the first difference is reported.
    EXPECT_EQ(swapped.err.substr(0, swapped.err.find("trevask-cli: wrote")),
              "trevask-cli: warning: taxon 2 of swapped.fas is Gorilla, but Pan in the first dataset; taxa are "
              "matched by position, so its rows are labelled Pan (--match-names matches taxa by name)\n");
    EXPECT_NE(readFile(dir.file("swapped.nex")).find("[Datafile: swapped.fas]\nHomo      A-CGT\nPan       ACGGT\n"),
              std::string::npos);

    const CliResult fewer = run({"-o", "fewer.nex", "a.fas", "fewer.fas"});
    EXPECT_EQ(fewer.exitCode, 1);
    EXPECT_EQ(fewer.err,
              "trevask-cli: ERROR: the number of taxa varies among datasets: fewer.fas\n"
              "trevask-cli: to match the taxa of the datasets by name, coding those that a dataset lacks as unknown, "
              "use --match-names\n");
    // The same two files pass once taxa are matched by name, which confirms the advice given with
    // the refusal above.
    const CliResult matched = run({"--match-names", "-o", "fewer.nex", "a.fas", "fewer.fas"});
    EXPECT_EQ(matched.exitCode, 0) << matched.err;
}

}  // namespace
}  // namespace trevask
