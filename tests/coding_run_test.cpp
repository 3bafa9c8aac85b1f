// The coding run end to end on files: the road, its refusals and what the output holds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/coding_run.h"
#include "support/files.h"
#include "support/time.h"

namespace trevask {
namespace {

using testing::bytesReadSoFar;
using testing::readFile;
using testing::TempDir;

// Runs the coding inside the test process on real files and checks both the returned outcome and
// the bytes on disk. Most tests put datasets into a temporary folder, go through this helper and
// compare the output with a golden text, with another run's file or with what was there before.
// The replaceOnSuccess setting decides what a failure leaves: without it the output keeps the
// blocks written so far, with it the earlier file stays as it was. Tests that need a file chooser,
// a stop question or other options build the CodingRun themselves. The later ones cover size,
// thread counts and the number of bytes read.
RunOutcome runOn(const std::vector<std::string>& paths, const std::string& output, const RunSettings& s = {},
                 bool replaceOnSuccess = false, unsigned threads = 2) {
    RunOptions options;
    // The time appears in the file's header, so a fixed clock is needed wherever outputs are
    // compared byte for byte.
    options.clock = testing::goldenTime;
    options.threads = threads;
    options.replaceOnSuccess = replaceOnSuccess;
    return CodingRun(s, options).run(paths, output);
}

// Replaces each occurrence once, going on behind the inserted text, so a replacement that contains
// the searched text is not replaced again: "aa" with "a" to "ab" gives "abab". The searched text
// must not be empty, because find would then match at every position and the loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// A temporary folder holding the two datasets of the worked example.
struct WorkedExample : ::testing::Test {
    TempDir dir;
    std::string gene1 = dir.write("gene1.fas", readFile(TREVASK_TEST_DATA "/gene1.fas"));
    std::string gene2 = dir.write("gene2.fas", readFile(TREVASK_TEST_DATA "/gene2.fas"));
    std::string output = dir.file("out.nex");

    // The block the run writes first for gene1, with gaps coded.
    std::string gene1Block() const {
        const std::string golden = readFile(TREVASK_TEST_DATA "/expected/two_datasets_gaps_outgroup.nex");
        // The slice starts at the first dataset's heading and so leaves out the file's head, which
        // a run that failed partway has not written into its output.
        const auto from = golden.find("[Datafile: C:\\data\\gene1.fas]");
        const auto to = golden.find("[Datafile: C:\\data\\gene2.fas]");
        // The golden text carries a fixed folder, while the run writes the paths it was given,
        // here those of the temporary folder.
        return replaceAll(golden.substr(from, to - from), "C:\\data\\", dir.path().string() + "/");
    }
};

TEST_F(WorkedExample, WritesTheGoldenFile) {
    RunSettings s;
    s.outgroupCount = 2;
    const RunOutcome outcome = runOn({gene1, gene2}, output, s);
    ASSERT_TRUE(outcome.ok()) << outcome.fullText();
    const std::string golden = readFile(TREVASK_TEST_DATA "/expected/two_datasets_gaps_outgroup.nex");
    EXPECT_EQ(readFile(output), replaceAll(golden, "C:\\data\\", dir.path().string() + "/"));
    EXPECT_EQ(outcome.outputPath, output);
    EXPECT_EQ(outcome.summary.taxonCount, 4);
    // gene1 gives 12 columns and 2 gap characters, gene2 8 columns and 2 gap characters: 14 + 10 =
    // 24.
    EXPECT_EQ(outcome.summary.charCount, 24);
    EXPECT_EQ(outcome.summary.datasetCount, 2);
    EXPECT_EQ(outcome.summary.gapCount, 4);
    EXPECT_EQ(outcome.summary.informativeCount, 2);
}

TEST_F(WorkedExample, ErrorExitsKeepTheBlocksWrittenBefore) {
    const std::string missing = dir.file("missing.fas");
    // Epsilon's sequence has 12 characters like the others in gene1, so the number of taxa is the
    // only thing wrong with this file.
    const std::string fiveTaxa = dir.write("five.fas", readFile(gene1) + ">Epsilon\nACGTAAAC--AC\n");
    struct Case {
        const char* what;
        std::vector<std::string> paths;
        std::string message, subject;
        bool firstBlockOnly;  // else the output is empty
        std::string reason = {};  // the system's, kept apart from the plain message
    };
    // The failing dataset stands first, in the middle or last, which shows that exactly the blocks
    // before it are kept. An empty path cannot be quoted, so the subject names it by its place in
    // the list, counted from one.
    const std::vector<Case> cases = {
        {"second of three missing", {gene1, missing, gene2}, "file not found", missing, true},
        {"first missing", {missing, gene1}, "file not found", missing, false},
        {"last missing", {gene1, missing}, "file not found", missing, true},
        {"an empty line in the list", {gene1, ""}, "file not found", "an empty path as dataset 2", true},
        {"a folder", {dir.path().string()}, "file not found", dir.path().string(), false, "Is a directory"},
        {"one taxon more", {gene1, fiveTaxa, gene2}, "ERROR: the number of taxa varies among datasets", fiveTaxa, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each run must first clear this text: even when the very first dataset fails, the output
        // is expected to be empty and not to hold the old contents.
        testing::writeFile(output, "old contents");
        const RunOutcome outcome = runOn(c.paths, output);
        EXPECT_EQ(outcome.status, RunOutcome::Status::Failed);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(outcome.subject, c.subject);
        // Only the folder case expects a reason; the plain message stays "file not found" there
        // too, so callers can show the two separately.
        EXPECT_EQ(outcome.reason, c.reason);
        EXPECT_EQ(readFile(output), c.firstBlockOnly ? gene1Block() : "");
    }
}

TEST_F(WorkedExample, CancelledChoiceTouchesNothing) {
    int asked = 0;
    // This form of run takes a function that supplies the output path; an empty optional means
    // that the user chose none.
    const RunOutcome outcome = CodingRun(RunSettings{}).run({gene1}, [&] {
        ++asked;
        return std::optional<std::string>();
    });
    EXPECT_EQ(outcome.status, RunOutcome::Status::Cancelled);
    EXPECT_EQ(asked, 1);
    // Only the two example datasets are in the folder, so nothing was created before the choice
    // was made.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST_F(WorkedExample, EmptyListIsRefusedBeforeTheOutputIsChosen) {
    int asked = 0;
    const RunOutcome outcome = CodingRun(RunSettings{}).run({}, [&] {
        ++asked;
        // Would give a usable path if it were called. A count of zero and a missing output
        // together show that the empty list is refused before the question.
        return std::optional<std::string>(output);
    });
    EXPECT_EQ(outcome.status, RunOutcome::Status::Failed);
    EXPECT_NE(outcome.message.find("no datasets"), std::string::npos);
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(testing::fileExists(output));
}

TEST_F(WorkedExample, OutputThatIsAListedDatasetIsRefused) {
    std::filesystem::create_symlink(gene2, dir.file("link.fas"));
    // A hard link has no target to resolve, so comparing cleaned-up paths would not find this one;
    // it takes the identity of the file itself.
    std::filesystem::create_hard_link(gene1, dir.file("hard.fas"));
    // Kept for both datasets, because the hard link leads to gene1 and the other spellings to
    // gene2.
    const std::string before1 = readFile(gene1), before2 = readFile(gene2);
    for (const std::string& spelling :
         {gene2, dir.path().string() + "/./gene2.fas", dir.path().string() + "//gene2.fas", dir.file("link.fas"),
          dir.file("hard.fas")}) {
        SCOPED_TRACE(spelling);
        const RunOutcome outcome = runOn({gene1, gene2}, spelling);
        EXPECT_EQ(outcome.status, RunOutcome::Status::Failed);
        EXPECT_NE(outcome.message.find("one of the listed datasets"), std::string::npos);
        // The message quotes the path as the caller spelled it, not the dataset it turned out to
        // be.
        EXPECT_NE(outcome.message.find(spelling), std::string::npos);
        EXPECT_EQ(readFile(gene1), before1);
        EXPECT_EQ(readFile(gene2), before2);
    }
}

TEST_F(WorkedExample, UnwritableOutputNamesThePathAndTheReason) {
    struct Case {
        const char* what;
        std::string path, reason;
    };
    // The first two cannot be opened for writing as files. /dev/full opens normally and fails only
    // when data is written, so it checks that late write errors are reported as well.
    const std::vector<Case> cases = {
        {"missing folder", dir.file("no/such/folder/out.nex"), "No such file or directory"},
        {"a folder", dir.path().string(), "Is a directory"},
        {"full disk", "/dev/full", "No space left on device"},
    };
    // Both ways of writing must name the path the caller gave, also when a temporary file is used
    // on the way.
    for (bool replace : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (replace ? " via a temporary file" : ""));
            if (replace && c.path == "/dev/full") continue;  // renaming over a device is not the point
            const RunOutcome outcome = runOn({gene1, gene2}, c.path, RunSettings{}, replace);
            EXPECT_EQ(outcome.status, RunOutcome::Status::Failed);
            EXPECT_NE(outcome.message.find("cannot write the output file " + c.path), std::string::npos)
                << outcome.message;
            EXPECT_NE(outcome.message.find(c.reason), std::string::npos) << outcome.message;
        }
    }
}

TEST_F(WorkedExample, UnequalSequenceLengthsAreRefused) {
    // Two taxa differ from the first one's 4 characters, the third with 5 and the fourth with 2;
    // the message names the first that differs.
    const std::string ragged = dir.write("ragged.fas", ">a\nACGT\n>b\nACGT\n>long\nACGTA\n>d\nAC\n");
    testing::writeFile(output, "");
    const RunOutcome outcome = runOn({gene1, dir.write("ok.fas", ">a\nAC\n>b\nAC\n>c\nAC\n>d\nAC\n"), ragged}, output);
    EXPECT_EQ(outcome.status, RunOutcome::Status::Failed);
    EXPECT_EQ(outcome.message, "ERROR: the sequences of " + ragged +
                                   " are not all of the same length: taxon 3 (long) has 5 characters, the first taxon 4");
    // The output starts with a dataset heading rather than "#NEXUS", since the blocks of the two
    // good datasets stay and the head was never put before them.
    EXPECT_EQ(readFile(output).rfind("[Datafile: ", 0), 0u);
    // Not even the heading of the uneven dataset may be there, so its lengths have to be checked
    // before its block is begun.
    EXPECT_EQ(readFile(output).find(ragged), std::string::npos);
}

TEST_F(WorkedExample, OutgroupLargerThanTheTaxaIsRefused) {
    RunSettings s;
    s.outgroupCount = 5;
    const RunOutcome outcome = runOn({gene1, gene2}, output, s);
    EXPECT_EQ(outcome.status, RunOutcome::Status::Failed);
    // The error names the first dataset, and the empty output below shows that the check comes
    // before any block is written.
    EXPECT_EQ(outcome.message, "ERROR: the outgroup of 5 taxa is larger than the number of taxa (4) in " + gene1);
    EXPECT_EQ(readFile(output), "");
    // The limit itself is allowed: an outgroup of 4 may take in all 4 taxa.
    s.outgroupCount = 4;
    EXPECT_TRUE(runOn({gene1, gene2}, output, s).ok());
}

// A stop asked for at any of the run's questions ends it as cancelled, with the files of
// an earlier run (the output and those for other programs) as they were and nothing new
// left; a run whose every answer is no writes its files.
TEST_F(WorkedExample, AStopAtAnyPointKeepsTheEarlierFilesAndLeavesNothingNew) {
    // Each file has 6 columns in two charsets of 3, so splitting makes two datasets of each file
    // and four in the whole run.
    const std::string nexus = "#NEXUS\nBEGIN DATA; DIMENSIONS NTAX=4 NCHAR=6; FORMAT DATATYPE=DNA GAP=-;\n"
                              "MATRIX a AC--GT b ACTTGT c A---GT d ACTTG-;\nEND;\n"
                              "BEGIN SETS; CHARSET one = 1-3; CHARSET two = 4-6; END;\n";
    const std::string split1 = dir.write("split1.nex", nexus), split2 = dir.write("split2.nex", nexus);
    // The files for other programs take their names from the output: out.nex leads to out.mb.nex
    // and out.gaps.tsv. All three exist beforehand, so the number of entries must not change when
    // a run is stopped.
    const std::vector<std::string> files = {output, dir.file("out.mb.nex"), dir.file("out.gaps.tsv")};
    for (const std::string& file : files) testing::writeFile(file, "earlier " + file);
    const auto entries = [&] { return std::distance(std::filesystem::directory_iterator(dir.path()), {}); };
    const auto before = entries();
    RunOptions options;
    options.clock = testing::goldenTime;
    options.threads = 2;
    options.replaceOnSuccess = true;
    options.also.mrbayes = options.also.table = true;
    options.splitByCharsets = true;
    int asked = 0, stopAt = 1;
    // Answers yes from question number stopAt onwards, not just once. The counters are captured by
    // reference, so the resets in the loop also reach the copy of this function that a run holds.
    options.stopRequested = [&] { return ++asked >= stopAt; };
    // Stops one question later each time round. The loop has no bound of its own: it ends when a
    // run asks fewer than stopAt questions and therefore finishes.
    for (;; ++stopAt) {
        SCOPED_TRACE(stopAt);
        asked = 0;
        const RunOutcome outcome = CodingRun(RunSettings{}, options).run({split1, split2}, output);
        if (outcome.ok()) break;
        ASSERT_EQ(outcome.status, RunOutcome::Status::Cancelled) << outcome.fullText();
        // A larger count would mean that the run went on to another question after it had been
        // told to stop.
        EXPECT_EQ(asked, stopAt) << "the run asked again after its stop";
        for (const std::string& file : files) EXPECT_EQ(readFile(file), "earlier " + file);
        EXPECT_EQ(entries(), before) << "a temporary file was left";
    }
    // Before each file and each of its two datasets, before each dataset's writing, before
    // the finish and the commit.
    EXPECT_GE(stopAt, 10);
    // The last run of the loop was not stopped, so now the earlier contents must have given way to
    // real files.
    EXPECT_EQ(readFile(output).rfind("#NEXUS\n", 0), 0u);
    EXPECT_EQ(readFile(files[1]).rfind("#NEXUS\n", 0), 0u);
}

// The window of the desktop shows a text whole; the command line's texts keep long names short.
TEST_F(WorkedExample, WholeTextsQuoteLongPathsWhole) {
    // The long part is a folder that does not exist, so opening the dataset fails and the message
    // has to quote the path.
    const std::string missing = dir.file(std::string(150, 'd') + "/locus_3.fas");
    const std::string longOutput = dir.file(std::string(150, 'o') + ".nex");
    struct Case {
        std::vector<std::string> paths;
        std::string output;
        std::string whole;  // must be in the text when quoted whole
    };
    // The second case lists its own output as a dataset and must fail as well, with that path in
    // its text.
    const Case cases[] = {{{gene1, missing}, output, missing}, {{gene1, longOutput}, longOutput, longOutput}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.whole);
        RunOptions options;
        options.wholeTexts = true;
        const RunOutcome whole = CodingRun(RunSettings{}, options).run(c.paths, c.output);
        ASSERT_FALSE(whole.ok());
        EXPECT_NE(whole.fullText().find(c.whole), std::string::npos) << whole.fullText();
        // The same run with default options: the full path must be gone, and a note ending in
        // "bytes)" must show that the text was shortened.
        const RunOutcome shortened = CodingRun(RunSettings{}, RunOptions{}).run(c.paths, c.output);
        EXPECT_EQ(shortened.fullText().find(c.whole), std::string::npos) << shortened.fullText();
        EXPECT_NE(shortened.fullText().find("bytes)"), std::string::npos) << shortened.fullText();
    }
}

TEST_F(WorkedExample, ReplaceOnSuccessLeavesAnExistingOutputUntouchedOnFailure) {
    testing::writeFile(output, "precious");
    // The first dataset is good, so work has been done by the time the second one fails; none of
    // it may reach the existing output.
    EXPECT_FALSE(runOn({gene1, dir.file("missing.fas")}, output, RunSettings{}, true).ok());
    EXPECT_EQ(readFile(output), "precious");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3) << "a temporary file was left";

    ASSERT_TRUE(runOn({gene1, gene2}, output, RunSettings{}, true).ok());
    EXPECT_EQ(readFile(output).rfind("#NEXUS\n", 0), 0u);
    // Still gene1, gene2 and the output: on success the temporary file has become the output and
    // does not remain beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);
}

// The desktop program assembles in the output file itself; the CLI assembles beside it,
// patching the head into room kept for it, or copying when the room was guessed wrong.
TEST_F(WorkedExample, BothAssembliesWriteTheSameFile) {
    // Four rows of 122 characters, the first with a single gap at its second position. All the
    // datasets here have four taxa, because runs with differing numbers are refused.
    const std::string longer = dir.write("longer.fas", ">a\nA-" + std::string(120, 'C') + "\n>b\n" +
                                                           std::string(122, 'G') + "\n>c\n" + std::string(122, 'T') +
                                                           "\n>d\n" + std::string(122, 'A') + "\n");
    // Little data behind a long title: the room for the head is guessed too small.
    const std::string titled = dir.write("titled.fas", std::string(3000, 't') + "\n>a\nAC\n>b\nAC\n>c\nAC\n>d\nA-\n");
    struct Case {
        const char* what;
        std::vector<std::string> paths;
        bool codeGaps;
    };
    // The order matters too: the third case gives a shorter file than the second, so an output
    // written in place without being emptied first would keep a tail of the old text and differ.
    const std::vector<Case> cases = {
        {"one dataset", {gene1}, true},
        {"two datasets", {gene1, gene2}, true},
        {"without gaps", {gene1, gene2}, false},
        {"a short first dataset before a long one", {titled, longer}, true},
        {"the same without gaps", {titled, longer, titled}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunSettings s;
        s.codeGaps = c.codeGaps;
        s.outgroupCount = 1;
        ASSERT_TRUE(runOn(c.paths, dir.file("in-place.nex"), s, false).ok());
        ASSERT_TRUE(runOn(c.paths, dir.file("beside.nex"), s, true).ok());
        EXPECT_EQ(readFile(dir.file("beside.nex")), readFile(dir.file("in-place.nex")));
    }
    // The six are gene1, gene2, longer, titled and the two outputs, which every case writes again.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 6) << "a temporary file was left";
}

TEST_F(WorkedExample, ReplacingAnOutputThroughALinkKeepsTheLink) {
    const std::string link = dir.file("link.nex"), target = dir.file("results/final.nex");
    std::filesystem::create_directory(dir.file("results"));
    // The target is relative, so it counts from the folder that holds the link and not from the
    // one the tests run in.
    std::filesystem::create_symlink("results/final.nex", link);  // dangling until the first run
    // The first run has to create the file the link points to, the second has to replace it once
    // it exists.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(runOn({gene1}, link, RunSettings{}, true).ok());
        // Renaming a finished file onto the link's own path would turn the link into a plain file
        // and leave the target untouched.
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(readFile(target).rfind("#NEXUS\n", 0), 0u);
    }
}

TEST_F(WorkedExample, LaterDatasetsAreLabelledWithTheFirstDatasetsNames) {
    // Four taxa like gene1 but no name in common, so the rows can only be matched by their place
    // in the file.
    const std::string renamed = dir.write("renamed.fas", ">Zeta\nAC-T\n>Eta\nACGT\n>Theta\nACGT\n>Iota\nACGT\n");
    ASSERT_TRUE(runOn({gene1, renamed, gene1}, output).ok());
    const std::string text = readFile(output);
    EXPECT_EQ(text.find("Zeta"), std::string::npos);
    // The row AC-T was Zeta's and now stands under Alpha, the first name of the first dataset.
    EXPECT_NE(text.find("[Datafile: " + renamed + "]\nAlpha   AC-T\nBeta    ACGT\n"), std::string::npos);
    // gene1 takes 12 columns and 2 gap characters, the renamed file 4 and 1, together 19; the
    // third region therefore starts at 20 and its 12 columns end at 31.
    EXPECT_NE(text.find("\tcharset region3_nuc = 20-31;"), std::string::npos);  // the same file read twice
}

TEST_F(WorkedExample, WithoutGapCodingNoMatrixIsWritten) {
    RunSettings s;
    s.codeGaps = false;
    const RunOutcome outcome = runOn({gene1, gene2}, output, s);
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(outcome.summary.gapCount, 0);
    const std::string text = readFile(output);
    EXPECT_EQ(text.find("GAPMATRIX"), std::string::npos);
    // Only the sequence columns are left: 24 characters less the 4 for gaps.
    EXPECT_NE(text.find("NCHAR=20;"), std::string::npos);
}

// No table has a fixed size: 16 datasets of 2,001 taxa, each taxon with a gap of its own.
TEST(CodingRunCapacity, LargerRunsSimplyWork) {
    TempDir dir;
    std::string wide;  // 2001 taxa; taxon i has its own gap at column 2i + 1
    // The highest gap position, counted from zero, is 4001 and the last column is 4004. No gap
    // touches either end of the sequences, and no two taxa share one.
    std::string body(4005, 'A');
    for (int i = 0; i < 2001; ++i) {
        std::string row = body;
        row[static_cast<std::size_t>(2 * i + 1)] = '-';
        wide += ">taxon" + std::to_string(i) + "\n" + row + "\n";
    }
    // The same file is listed 16 times; each listing counts as a dataset of its own.
    std::vector<std::string> paths(16, dir.write("wide.fas", wide));
    const RunOutcome outcome = runOn(paths, dir.file("out.nex"));
    ASSERT_TRUE(outcome.ok()) << outcome.fullText();
    EXPECT_EQ(outcome.summary.taxonCount, 2001);
    EXPECT_EQ(outcome.summary.datasetCount, 16);
    // Equal gaps in different datasets are not merged, so the total is 16 times 2,001, or 32,016.
    EXPECT_EQ(outcome.summary.gapCount, 16 * 2001);
    const std::string text = readFile(dir.file("out.nex"));
    // Columns are counted from one in the output: the last taxon's gap is at position 4001 counted
    // from zero and is printed as 4002.
    EXPECT_NE(text.find("[ 2001:  4002 - 4002     1*  taxon2000 ]\n"), std::string::npos);
    // A dataset fills 4,005 columns and 2,001 gap characters, 6,006 in all. The last one's gaps
    // start after 15 full datasets and 4,005 columns, at 94,096, and end at 96,096.
    EXPECT_NE(text.find("\tcharset region16_gaps = " + std::to_string(15 * 6006 + 4006) + "-" +
                        std::to_string(16 * 6006) + ";"),
              std::string::npos);
}

// A large dataset's rows are written while its gaps are scanned: the file is the same as
// when one thread does one after the other, also when the gaps carry NCHAR to one more
// digit than its columns have (the head's room is guessed from the columns).
TEST(CodingRunCapacity, RowsWrittenDuringTheScanMakeTheSameFile) {
    TempDir dir;
    const auto dataset = [](int columns) {
        std::string text;  // 1000 taxa; taxon i has a gap of its own, inside the ends
        for (int i = 0; i < 1000; ++i) {
            std::string row(static_cast<std::size_t>(columns), "ACGT"[i % 4]);
            // Positions run from 2 to columns - 3, so columns must be greater than 4. With 9,990
            // columns or more, the 1000 taxa get positions 2 to 1001, all different.
            row[static_cast<std::size_t>(2 + i % (columns - 4))] = '-';
            text += ">taxon" + std::to_string(i) + "\n" + row + "\n";
        }
        return text;
    };
    // 9,990 columns have four digits, and the 1,000 gap characters carry the total to 10,990 with
    // five. The other file goes from 12,000 to 13,000 and keeps its number of digits.
    const std::string carried = dir.write("carried.fas", dataset(9'990));  // NCHAR 10990
    const std::string plain = dir.write("plain.fas", dataset(12'000));
    const std::vector<std::vector<std::string>> runs = {{carried}, {plain}, {plain, carried}};
    for (const auto& paths : runs) {
        SCOPED_TRACE(paths.size());
        RunSettings s;
        // One thread gives the reference that the runs with four threads are held against.
        ASSERT_TRUE(runOn(paths, dir.file("one.nex"), s, true, 1).ok());
        const std::string expected = readFile(dir.file("one.nex"));
        // Makes sure that the reference really lists the thousandth gap, so the comparison is not
        // between two files that both lack gaps.
        EXPECT_NE(expected.find("\n[ 1000:"), std::string::npos);
        for (const bool replace : {true, false}) {
            SCOPED_TRACE(replace ? "beside" : "in place");
            // Without this, the file of the run before could stand in for one that was not
            // written.
            std::filesystem::remove(dir.file("all.nex"));
            ASSERT_TRUE(runOn(paths, dir.file("all.nex"), s, replace, 4).ok());
            // Compared inside EXPECT_TRUE because these files run to some ten million characters,
            // which EXPECT_EQ would try to print on a mismatch.
            EXPECT_TRUE(readFile(dir.file("all.nex")) == expected);
        }
    }
}

// A run reads each dataset once, and its bytes at most 1.1 times, in every kind of run,
// split by the file's charsets or by a partition file; with taxa matched by name, whose
// names are all gathered before the first is coded, twice (for its names, then to code
// it: the run holds one file at a time) and no more.
TEST(CodingRunReads, EachDatasetIsReadOnceOrWithNamesMatchedTwice) {
    constexpr std::size_t Taxa = 24, Columns = 20'000, Loci = 3;
    // Builds the text of dataset k in the format asked for, with the same cells in each format.
    // When taxa are lacking, those with t % 3 == k are left out: 16 of the 24 remain in each
    // dataset, and every taxon is still found in two of the three.
    const auto locus = [&](const std::string& format, std::size_t k, bool lacking) {
        std::string rows, fasta;
        std::size_t taxa = 0;
        for (std::size_t t = 0; t < Taxa; ++t) {
            if (lacking && t % Loci == k) continue;  // each locus lacks a third of the taxa
            std::string cells(Columns, 'A');
            // Multiples of 5 drop out of the remainder, so the letter depends on the taxon, the
            // dataset and the group of 7 columns. Taxon 0 of dataset 2 gets G in columns 0 to 6, T
            // in 7 to 13 and a gap in 14 to 20, and then starts over.
            for (std::size_t c = 0; c < Columns; ++c) cells[c] = "ACGT-"[(c * 5 + t * 3 + k + (c / 7) % 3) % 5];
            rows += "t" + std::to_string(t) + " " + cells + "\n";
            fasta += ">t" + std::to_string(t) + "\n" + cells + "\n";
            // Counts the rows really written, because the PHYLIP and NEXUS headers must state 16
            // and not 24 when taxa are lacking.
            ++taxa;
        }
        const std::string columns = std::to_string(Columns);
        if (format == "FASTA") return fasta;
        if (format == "PHYLIP") return std::to_string(taxa) + " " + columns + "\n" + rows;
        return "#NEXUS\nbegin data; dimensions ntax=" + std::to_string(taxa) + " nchar=" + columns +
               "; format datatype=dna gap=-;\nmatrix\n" + rows + ";\nend;\nbegin sets; charset one = 1-9000; "
               "charset two = 9001-" + columns + "; end;\n";
    };
    // Only the NEXUS text carries charsets, so the split kinds belong to it; FASTA and PHYLIP get
    // the same division from a partition file.
    const struct {
        const char* format;
        const char* kind;
    } rows[] = {
        {"FASTA", "plain"},    {"FASTA", "match names"},    {"FASTA", "partitions"},
        {"NEXUS", "plain"},    {"NEXUS", "match names"},    {"NEXUS", "split"},    {"NEXUS", "match names split"},
        {"PHYLIP", "plain"},   {"PHYLIP", "match names"},   {"PHYLIP", "partitions"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.format) + " " + row.kind);
        TempDir dir;
        const std::string kind = row.kind;
        std::vector<std::string> paths;
        std::uint64_t input = 0;
        for (std::size_t k = 0; k < Loci; ++k) {
            // Taxa may be lacking only where names are matched, since other runs refuse datasets
            // with differing numbers of taxa.
            const std::string bytes = locus(row.format, k, kind.starts_with("match names"));
            paths.push_back(dir.write("locus" + std::to_string(k), bytes));
            input += bytes.size();
        }
        RunOptions options;
        options.clock = testing::goldenTime;
        options.threads = 2;
        options.replaceOnSuccess = true;  // as the command line writes: never read back
        // The kind is read from both ends of its name, so "match names split" turns on both
        // settings.
        options.matchNames = kind.starts_with("match names");
        options.splitByCharsets = kind.ends_with("split");
        if (kind == "partitions") {
            const std::string partitions = "DNA, one = 1-9000\nDNA, two = 9001-20000\n";
            options.partitionFile = dir.write("genes.txt", partitions);
            // The partition file is read as well, so its bytes belong to the input that the limit
            // is worked out from.
            input += partitions.size();
        }
        // The counter keeps running from one row of the table to the next, so only the difference
        // across the run tells what this run read.
        const std::uint64_t before = bytesReadSoFar();
        const RunOutcome outcome = CodingRun(RunSettings{}, options).run(paths, dir.file("out.nex"));
        const std::uint64_t read = bytesReadSoFar() - before;
        ASSERT_TRUE(outcome.ok()) << outcome.fullText();
        // The total is 24 even when each dataset holds only 16 taxa, because matching by name
        // joins them into one list.
        EXPECT_EQ(outcome.summary.taxonCount, static_cast<std::int64_t>(Taxa));
        const double readings = options.matchNames ? 2.0 : 1.0;
        // The datasets are of nearly equal size, so reading a single one once too often adds about
        // a third of the input: 1.33 against a limit of 1.1, or 2.33 against 2.2 with names
        // matched. The fixed 4096 bytes per dataset are small beside that.
        EXPECT_LE(static_cast<double>(read), readings * 1.1 * static_cast<double>(input) + 4096.0 * Loci)
            << read << " bytes read of " << input;
    }
}

}  // namespace
}  // namespace trevask
