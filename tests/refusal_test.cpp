// The search for two taxa with the same name, on datasets far larger than a hand-written
// file: the first pair in file order must be named, whatever the table's collisions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/refusal.h"
#include "input/dataset.h"
#include "input/format.h"
#include "platform/short_text.h"
#include "support/refusals.h"

namespace trevask {
namespace {

Dataset withNames(std::vector<std::string> names) {
    Dataset dataset;
    dataset.path = "many.fas";
    dataset.names = std::move(names);
    dataset.sequences.assign(dataset.names.size(), "ACGT");
    dataset.taxonCount = static_cast<std::int32_t>(dataset.names.size());
    dataset.length = 4;
    return dataset;
}

std::vector<std::string> distinctNames(std::size_t count) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) names.push_back("Taxon_" + std::to_string(i));
    return names;
}

std::string twinsText(std::size_t first, const std::string& firstName, std::size_t later, const std::string& laterName) {
    return "ERROR: two taxa of many.fas have the same name, which NEXUS readers refuse: taxon " +
           std::to_string(first + 1) + " (" + firstName + ") and taxon " + std::to_string(later + 1) + " (" +
           laterName + ")";
}

TEST(SameNames, ManyDistinctNamesPassEvenWhenTheyDifferOnlyInTheirLastLetters) {
    std::vector<std::string> names = distinctNames(100'000);
    for (char c = 'a'; c <= 'z'; ++c) names.push_back(std::string("Zz") + c);
    EXPECT_FALSE(sameNames(withNames(names)));
}

TEST(SameNames, TheFirstPairInFileOrderIsNamedAmongManyNames) {
    struct Twin {
        const char* what;
        std::size_t first, later;
        const char* laterName;  // the later one's spelling
    };
    const std::vector<Twin> cases{
        {"the last name repeats the first", 0, 59'999, "taxon_0"},
        {"neighbours deep in the list", 41'000, 41'001, "TAXON_41000"},
        {"far apart, the same spelling", 10, 20'000, "Taxon_10"},
    };
    for (const Twin& twin : cases) {
        SCOPED_TRACE(twin.what);
        std::vector<std::string> names = distinctNames(60'000);
        names[twin.later] = twin.laterName;
        // A pair that starts earlier but ends later: not the one named.
        names.push_back("Taxon_5");
        const auto refused = sameNames(withNames(names));
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->message, twinsText(twin.first, names[twin.first], twin.later, twin.laterName));
    }
}

}  // namespace
}  // namespace trevask

namespace trevask {
namespace {

// The file's own name leads, its folder follows on a line of its own; texts about no
// file of the run stay as they are.
TEST(FileFirstText, LeadsWithTheFilesNameAndPutsItsFolderBelow) {
    const std::string folder = "/home/me/" + std::string(150, 'l') + "/loci";
    const std::vector<std::string> paths = {folder + "/locus_1.fas", folder + "/locus_3.fas", "/out/study.nex",
                                            "/out/study.phy", "typed.fas"};
    struct Case {
        std::string message, subject, reason, expected;
    };
    const Case cases[] = {
        {TaxaVaryText, folder + "/locus_3.fas", "", "locus_3.fas: " + std::string(TaxaVaryText) + "\nFolder: " + folder},
        {FileNotFoundText, folder + "/locus_3.fas", "permission denied",
         "locus_3.fas: file not found: permission denied\nFolder: " + folder},
        {FileNotFoundText, "typed.fas", "", "typed.fas: file not found"},
        {FileNotFoundText, "/locus.fas", "", "locus.fas: file not found\nFolder: /"},
        {FileNotFoundText, "an empty path as dataset 2", "", "file not found: an empty path as dataset 2"},
        // The first path named, the longest one that starts there (study.phy, not a prefix).
        {"the file /out/study.phy holds a dataset; it is not " + folder + "/locus_1.fas", "", "",
         "the file study.phy holds a dataset; it is not " + folder + "/locus_1.fas\nFolder: /out"},
        {"ERROR: " + folder + "/locus_1.fas: line 3: the byte 0x00", "", "",
         "ERROR: locus_1.fas: line 3: the byte 0x00\nFolder: " + folder},
        {"no datasets are listed: add at least one dataset file", "", "",
         "no datasets are listed: add at least one dataset file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(fileFirstText(c.message, c.subject, c.reason, paths), c.expected);
    }
}

}  // namespace
}  // namespace trevask

namespace trevask {
namespace {

WriteProblem problem(WriteProblem::Kind kind, std::string path, bool output = false) {
    WriteProblem p{kind, std::move(path), 0, 0, 0, 0, {}};
    p.output = output;
    return p;
}

TEST(WriteRefusals, EachProblemHasItsKindAndItsText) {
    using K = WriteProblem::Kind;
    using R = Refusal::Kind;
    const AlsoWrite raxml{false, true, false, false};
    WriteProblem held = problem(K::HoldsDataset, "d/data.phy");
    held.format = InputFormat::Phylip;
    held.written = "d/data.raxml.part";
    WriteProblem heldOutput = problem(K::HoldsDataset, "d/data.nex", true);
    heldOutput.format = InputFormat::Nexus;
    WriteProblem shared = problem(K::SameFile, "d/s.mb.nex");
    shared.written = "d/s.nex";
    WriteProblem iqtree = problem(K::IqtreeName, "d/a:b");
    iqtree.byte = ':';
    struct Case {
        WriteProblem problem;
        R kind;
        std::string text;
    };
    const std::vector<Case> cases = {
        {held, R::Request,
         "the file d/data.phy holds a PHYLIP dataset and no d/data.raxml.part of an earlier run lies beside it, so it "
         "is left as it is: remove it first to replace it"},
        {heldOutput, R::Request,
         "the output file d/data.nex holds a NEXUS file not written by Trevask, so it is left as it is: remove it "
         "first to replace it"},
        {problem(K::StreamedOutput, "/dev/null", true), R::RequestOfAlso,
         "the files for other programs are named after the output file, which must be a file: /dev/null is a device "
         "or pipe"},
        {problem(K::StreamedFile, "d/s.phy"), R::Failure,
         "cannot write d/s.phy: the files for other programs must be files, not a device or pipe"},
        {shared, R::Failure,
         "the files d/s.mb.nex and d/s.nex of the run lead to one file, which cannot hold both: remove the link "
         "between them first"},
        {problem(K::IsDataset, "d/a.fas", true), R::Failure,
         "the output file is one of the listed datasets, which it would overwrite: d/a.fas"},
        {problem(K::IsDataset, "d/a.phy"), R::Failure,
         "the file d/a.phy is one of the listed datasets, which it would overwrite"},
        {problem(K::IsPartitionFile, "d/p.nex", true), R::Failure,
         "the output file is the partition file of the run, which it would overwrite: d/p.nex"},
        {iqtree, R::Failure,
         "cannot write the IQ-TREE files: their name d/a:b holds ':', which IQ-TREE's partition file cannot name; "
         "choose an output name without ':', ';' and ','"},
        {problem(K::NoCharacters, "d/e.fas"), R::Failure, "cannot write the files for RAxML-NG: d/e.fas holds no characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        expectRefusal(writeRefusal(c.problem, {}, raxml), c.kind, c.text);
    }
}

// A writer's failure is worded by the step and the file it carries, and is a failure of
// the run, never a wrong request.
TEST(WriteRefusals, AFailureIsToldByItsStepAndItsFile) {
    struct Case {
        Error error;
        std::string text;
    };
    const std::vector<Case> cases = {
        {Error{ENOSPC, Step::Write, "d/run.phy"}, "cannot write the output file d/run.phy: No space left on device"},
        {Error{ENOSPC}, "cannot write the output file d/run.nex: No space left on device"},
        {Error{EIO, Step::ReadBack, "d/run.nex"}, "cannot read back the output file d/run.nex: Input/output error"},
        {Error{EACCES, Step::WriteInTmpdir, "/scratch"},
         "cannot write a temporary file in the folder /scratch (TMPDIR) for the output file d/run.nex: Permission denied"},
        {Error{ENOSPC, Step::WriteInTmp, "/tmp"},
         "cannot write a temporary file in the folder /tmp (TMPDIR is not set) for the output file d/run.nex: No space "
         "left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        expectRefusal(writeFailure(c.error, "d/run.nex"), Refusal::Kind::Failure, c.text);
    }
    // A step once given stays: the caller that knows more placed it first.
    const Error placed = Error{EIO, Step::ReadBack, "d/a"}.at(Step::Write, "d/b");
    EXPECT_EQ(std::string(placed.step), Step::ReadBack);
    EXPECT_EQ(placed.path, "d/a");
}

TEST(ReadRefusals, APartitionFileThatCannotBeReadKeepsTheSystemsReason) {
    expectRefusal(cannotReadPartitions(ReadFailure{ReadFailure::Kind::ReadError, Error{ENOENT, Step::Read, "g.part"}}),
                  Refusal::Kind::Failure, "ERROR: cannot read the partition file g.part: No such file or directory");
    expectRefusal(cannotReadPartitions(ReadProblem{ReadProblem::Kind::PartitionNoEquals, "g.part", 2}),
                  Refusal::Kind::Failure, "ERROR: g.part: line 2: expected a line such as 'DNA, gene1 = 1-500'");
}

// The problems that no tiny file shows (NCL out of memory, a cell NCL left without a
// state, a file that changed between two reads), worded from their facts, and a word
// of the file too long to quote whole.
TEST(ReadRefusals, ProblemsThatNoSmallFileShowsAreWordedFromTheirFacts) {
    using K = ReadProblem::Kind;
    struct Case {
        ReadProblem problem;
        std::string text;
    };
    const std::string longName(130, 'n');
    const std::vector<Case> cases = {
        {{K::NclOutOfMemory, "d/a.nex"},
         "ERROR: d/a.nex: NCL ran out of memory reading it; is it an alignment in the format detected?"},
        {{K::NoValidCell, "d/a.nex", 0, {"t1"}, {7, 9}}, "ERROR: d/a.nex: taxon t1 has no valid character at column 7 of 9"},
        {{K::MatrixMismatch, "d/a.nex"}, "ERROR: d/a.nex: the matrix read does not match its block"},
        {{K::Unreadable, "d/a.phy"}, "d/a.phy: cannot be read"},
        {{K::UnseenRefusedByte, "d/a.phy"}, "ERROR: d/a.phy: holds a byte that is no text character"},
        {{K::Ncl, "d/a.nex", 4, {}, {}, "Unexpected ;\nin the FORMAT \r"},
         "ERROR: d/a.nex: line 4: Unexpected ; in the FORMAT"},
        {{K::SetStride, "d/a.nex", 0, {"c1", "1-9\\3"}, {}, {}, ReadProblem::Data::Unknown, true},
         "ERROR: the MRBAYES block of d/a.nex: the set c1 selects columns at a stride (1-9\\3, codon positions); a gap "
         "runs over neighbouring columns, so code genes, not codon positions: give each gene a set of its own columns"},
        {{K::ClustalOtherTaxon, "d/a.aln", 5, {"a", longName}},
         "ERROR: d/a.aln: line 5: expected taxon a, as in the first block, found " + shortText(longName)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        expectRefusal(cannotReadDataset(c.problem.path, 0, ReadFailure(c.problem)), Refusal::Kind::Failure, c.text);
    }
}

TEST(WriterNotes, ReadAsBefore) {
    EXPECT_EQ(noteText({WriterNote::Kind::TaxonRenamed, "O'Brien -> O_Brien"}),
              "taxon renamed in the reader-ready files: O'Brien -> O_Brien");
    EXPECT_EQ(noteText({WriterNote::Kind::GapsLeftOut, "d/run.bin.phy"}),
              "the IQ-TREE files leave out the gap characters: no taxon is coded absent for any gap, and IQ-TREE "
              "cannot analyse a partition that shows one state; d/run.bin.phy is not written");
}

}  // namespace
}  // namespace trevask

namespace trevask {
namespace {

// A file in which no taxon was found: the refusal says what the file looks like.
TEST(NoTaxa, SaysWhatTheFileLooksLike) {
    const std::string base = "ERROR: no taxa were found in f: no name starts with '>'";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {" \n\t\n", ""},
        {"\n  5 855 I\nhuman ACGT\n", "; it starts with '5 855 I', a PHYLIP header with more than the numbers"},
        {"4 12\rA ACGT\rB ACGT\r", "; its lines end in a carriage return alone (old Mac OS line ends), which joins "
                                   "them into one starting '4 12A ACGTB ACGT'"},
        {"just\twords  here\nmore\n", "; it starts with 'just words here', where a FASTA name ('>NAME'), #NEXUS"},
        {std::string("\x01\x02zz\n", 5), "; it holds binary data, not text"},
        {std::string(200, 'A') + "\n", "; it starts with '" + std::string(80, 'A') + "'"},
    };
    for (const auto& [content, tail] : cases) {
        SCOPED_TRACE(content);
        const std::string text = noTaxa(parseDataset(content, "f")).message;
        EXPECT_EQ(text.substr(0, base.size()), base);
        if (tail.empty()) {
            EXPECT_EQ(text, base);
        } else {
            EXPECT_NE(text.find(tail), std::string::npos) << text;
        }
        EXPECT_EQ(noTaxa(parseDatasetInParallel(content, "f", 3, 1)).message, text);
    }
}

}  // namespace
}  // namespace trevask

namespace trevask {
namespace {

// Each file of `cases` is refused, its refusal holding `hint` where the case says so.
void expectHint(const std::vector<std::pair<std::string, bool>>& cases, const std::string& hint) {
    for (const auto& [content, hinted] : cases) {
        SCOPED_TRACE(content);
        const auto read = parseInput(content, "p", InputFormat::Detect);
        ASSERT_FALSE(read);
        const std::string text = cannotReadDataset("p", 0, read.error()).message;
        EXPECT_EQ(text.find(hint) != std::string::npos, hinted) << text;
    }
}

// Amino acids read as DNA, in any format: the refusal says so and names the choice
// that reads them; a letter that DNA may hold is no such sign.
TEST(AminoAcidsReadAsDna, TheRefusalPointsAtTheProteinDataType) {
    const std::string hint = "the file holds amino acids, to be coded with --datatype protein";
    const std::vector<std::pair<std::string, bool>> cases = {
        {"#NEXUS\nBEGIN DATA; DIMENSIONS NTAX=2 NCHAR=6; FORMAT DATATYPE=DNA GAP=-;\nMATRIX\na MKVLEQ\nb MKV-EQ\n;\nEND;\n",
         true},
        {"2 6\na MKVLEQ\nb MKV-EQ\n", true},
        {"CLUSTAL W\n\na MKVLEQ\nb MKV-EQ\n", true},
        {"CLUSTAL W\n\na ACGT!A\nb ACGT-A\n", false},
        {"2 6\na ACGT1A\nb ACGT-A\n", false},
        // The cells NCL read from the rest of a split name: "(sapiens)"
        {"#NEXUS\nBEGIN DATA; DIMENSIONS NTAX=2 NCHAR=4; FORMAT DATATYPE=DNA;\nMATRIX\nHomo(sapiens) ACGT\nb ACGT\n;\nEND;\n",
         false},
    };
    expectHint(cases, hint);
    const auto typed = parseInput("#NEXUS\nBEGIN DATA; DIMENSIONS NTAX=2 NCHAR=2; FORMAT DATATYPE=PROTEIN;\nMATRIX\na MK\nb MV\n;\nEND;\n",
                                  "p", InputFormat::Nexus);
    ASSERT_FALSE(typed);
    EXPECT_NE(cannotReadDataset("p", 0, typed.error()).message.find("use --datatype protein"), std::string::npos);
    // Read as protein already, a letter NCL refuses there (J, O) points nowhere else.
    for (const std::string& content :
         {std::string("#NEXUS\nBEGIN DATA; DIMENSIONS NTAX=2 NCHAR=6; FORMAT DATATYPE=PROTEIN GAP=-;\nMATRIX\n"
                      "a MKJLEQ\nb MKV-EQ\n;\nEND;\n"),
          std::string("2 6\na MKOLEQ\nb MKV-EQ\n")}) {
        SCOPED_TRACE(content);
        const auto read = parseInput(content, "p", InputFormat::Detect, {}, true, DataType::Protein);
        ASSERT_FALSE(read);
        const std::string text = cannotReadDataset("p", 0, read.error()).message;
        EXPECT_NE(text.find(" state "), std::string::npos) << text;  // NCL's own words
        EXPECT_EQ(text.find("--datatype protein"), std::string::npos) << text;
    }
}

// A matrix of 0/1 states (morphology, restriction sites) in a format that declares no
// data type: the refusal says what the digits are; a digit in a name, or of a bare NEXUS
// name split at its '-', is no such sign.
TEST(DigitsReadAsDna, TheRefusalSaysTheyAreStatesOfOtherData) {
    const std::string hint = "digits are the states of morphological or restriction-site (0/1) data";
    const std::vector<std::pair<std::string, bool>> cases = {
        {"3 6\nAlpha 010011\nBeta 011011\nGamma 111?11\n", true},
        {"CLUSTAL W\n\na 0101-1\nb 0111-1\n", true},
        {"#NEXUS\nBEGIN DATA; DIMENSIONS NTAX=2 NCHAR=3; FORMAT DATATYPE=DNA;\nMATRIX\nuce-553_a ACG\nb ACG\n;\nEND;\n",
         false},
        {"2 6\na1 MKVLEQ\nb2 MKV-EQ\n", false},
        {"CLUSTAL W\n\na ACGT!A\nb ACGT-A\n", false},
    };
    expectHint(cases, hint);
}

}  // namespace
}  // namespace trevask
