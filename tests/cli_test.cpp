// trevask-cli end to end: arguments, exit codes, messages and the output file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/cli_run.h"
#include "support/files.h"

namespace trevask {
namespace {

using testing::cli;
using testing::CliResult;
using testing::quoted;
using testing::readFile;
using testing::TempDir;

// Starts the command-line program as a child process for each check and judges it by its exit
// code, its two output streams and the files it leaves. Every test gets a temporary folder of its
// own with fresh copies of the two example datasets; dir is declared first because the copies are
// written into it. The arguments name files without a folder, and the results are then looked up
// in that folder. The tests hold the program to three exit codes: 0 for a written file, 1 for a
// run that failed and 2 for a usage error.
struct Cli : ::testing::Test {
    TempDir dir;
    std::string gene1 = dir.write("gene1.fas", readFile(TREVASK_TEST_DATA "/gene1.fas"));
    std::string gene2 = dir.write("gene2.fas", readFile(TREVASK_TEST_DATA "/gene2.fas"));
};

TEST_F(Cli, CodesTheWorkedExampleWithSourceDateEpochInUtc) {
    const CliResult r = cli(dir, {"--outgroup", "2", "-o", "out.nex", "gene1.fas", "gene2.fas"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string golden = readFile(TREVASK_TEST_DATA "/expected/two_datasets_gaps_outgroup.nex");
    // The golden file names its datasets with an 8-character folder prefix, while this run is
    // given bare file names, so the prefix is cut wherever it occurs before comparing.
    for (std::size_t at; (at = golden.find("C:\\data\\")) != std::string::npos;) golden.erase(at, 8);
    EXPECT_EQ(readFile(dir.file("out.nex")), golden);  // 1267434307 is Mon Mar 01 09:05:07 2010 UTC
    // The 24 characters are 20 sequence columns plus one character for each of the 4 gaps. The
    // summary goes to standard error, so standard output stays empty for a run that writes to a
    // file.
    EXPECT_EQ(r.err, "trevask-cli: wrote out.nex: 4 taxa, 24 characters, 2 datasets, 4 gaps, 2 informative\n");
    EXPECT_EQ(r.out, "");
}

// Far more threads than cores (2^29 once divided by zero in the scan, beyond the type
// once read as 0) are as many as the run takes: the same file as on one thread.
TEST_F(Cli, AnyThreadCountGivesTheSameFile) {
    ASSERT_EQ(cli(dir, {"--threads", "1", "-o", "one.nex", "gene1.fas", "gene2.fas"}).exitCode, 0);
    // These are 2^29, the largest 32-bit unsigned value, and a number too large even for 64 bits.
    for (const char* threads : {"536870912", "4294967295", "99999999999999999999"}) {
        SCOPED_TRACE(threads);
        const CliResult r = cli(dir, {"--threads", threads, "-o", "many.nex", "gene1.fas", "gene2.fas"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(readFile(dir.file("many.nex")), readFile(dir.file("one.nex")));
    }
}

TEST_F(Cli, OptionsReachTheSettings) {
    // The "--" ends the options, so what follows can only be dataset names.
    const CliResult r = cli(dir, {"--no-gaps", "--threads", "1", "-o", "plain.nex", "--", "gene1.fas", "gene2.fas"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readFile(dir.file("plain.nex")).find("GAPMATRIX"), std::string::npos);

    const CliResult s = cli(dir, {"--present", "1", "--absent", "0", "--unknown", "?", "-o", "sym.nex", "gene1.fas"});
    ASSERT_EQ(s.exitCode, 0) << s.err;
    const std::string text = readFile(dir.file("sym.nex"));
    EXPECT_NE(text.find("SYMBOLS=\"0 1\";"), std::string::npos);
    // A row of the gap matrix holds one character per gap: gene1 has two, of which Alpha has the
    // first and lacks the second, hence "10" with the symbols chosen here.
    EXPECT_NE(text.find("[GAPMATRIX: absent='0'  present='1'  unknown='?']\nAlpha   10\n"), std::string::npos);
}

TEST_F(Cli, UsageErrorsExitTwoAndWriteNothing) {
    // Required parts left out come first, then empty, overlong or blank values, then values that
    // are no valid number, and an unknown option.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"gene1.fas"},
        {"-o", "out.nex"},
        {"-o"},
        {"-o", "", "gene1.fas"},
        {"--present", "", "-o", "out.nex", "gene1.fas"},
        {"--present", "CT", "-o", "out.nex", "gene1.fas"},
        {"--absent", " ", "-o", "out.nex", "gene1.fas"},
        {"--unknown", "\t", "-o", "out.nex", "gene1.fas"},
        {"--outgroup", "two", "-o", "out.nex", "gene1.fas"},
        {"--threads", "0", "-o", "out.nex", "gene1.fas"},
        {"--bogus", "-o", "out.nex", "gene1.fas"},
    };
    for (const auto& args : cases) {
        std::string shown;
        // The brackets make empty arguments visible in a failure: the fifth case shows as
        // [-o][][gene1.fas].
        for (const auto& a : args) shown += "[" + a + "]";
        SCOPED_TRACE(shown);
        const CliResult r = cli(dir, args);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find("trevask-cli: "), std::string::npos);
        // The cases share one folder, and since none of them may succeed the file must be absent
        // after each.
        EXPECT_FALSE(testing::fileExists(dir.file("out.nex")));
    }
    // The arguments are right here; a time that is no number counts as a usage error all the same.
    const CliResult bad = cli(dir, {"-o", "out.nex", "gene1.fas"}, "SOURCE_DATE_EPOCH=yesterday");
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("SOURCE_DATE_EPOCH"), std::string::npos);
}

// The header's year has four digits: the last second of 9999 is the latest time it shows
// (one second more is a usage error).
TEST_F(Cli, SourceDateEpochUpToTheEndOfTheYear9999) {
    const CliResult r = cli(dir, {"-o", "out.nex", "gene1.fas"}, "SOURCE_DATE_EPOCH=253402300799");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(readFile(dir.file("out.nex")).find("-- Time: Fri Dec 31 23:59:59 9999]\n"), std::string::npos);
}

TEST_F(Cli, HelpAndVersion) {
    const CliResult help = cli(dir, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // Every option that is not required names its default: "C=C" or "(default: ...)".
    std::vector<std::string> entries;  // an option's lines, up to the next option
    // Without an "Options:" heading, find gives npos and substr throws, so the test fails rather
    // than checking an empty list.
    std::istringstream lines(help.out.substr(help.out.find("Options:")));
    for (std::string line; std::getline(lines, line);) {
        // Two blanks and a dash open a new entry. Other lines continue the entry before them, so a
        // default named on a wrapped line still counts; lines ahead of the first option are
        // dropped.
        if (line.rfind("  -", 0) == 0) entries.push_back(line);
        else if (!entries.empty()) entries.back() += line;
    }
    // Keeps the loop below from passing merely because few or no entries were recognised.
    EXPECT_GE(entries.size(), 10u);
    for (const std::string& entry : entries) {
        SCOPED_TRACE(entry);
        if (entry.find("--help") != std::string::npos || entry.find("--version") != std::string::npos ||
            entry.find("REQUIRED") != std::string::npos)
            continue;
        // The option's own column ends at the first double blank after its indent, so the search
        // starts at 2. An equals sign in the description therefore does not pass for a default.
        const std::string option = entry.substr(0, entry.find("  ", 2));
        EXPECT_TRUE(option.find('=') != std::string::npos || entry.find("default: ") != std::string::npos);
    }
    // Each value is named by its kind: N a number, C a character, FILE, LIST.
    EXPECT_NE(help.out.find("--present C=C "), std::string::npos);
    EXPECT_NE(help.out.find("--outgroup N=0 "), std::string::npos);
    EXPECT_NE(help.out.find("-o,--output FILE REQUIRED"), std::string::npos);
    EXPECT_NE(help.out.find("--also LIST "), std::string::npos);
    EXPECT_EQ(help.out.find("TEXT"), std::string::npos) << help.out;
    const CliResult version = cli(dir, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "trevask-cli v1.2\n");
}

TEST_F(Cli, FailedRunsExitOneAndLeaveTheOutputUntouched) {
    // Epsilon is a fifth taxon and also shorter than gene1's 12 columns; the expected message is
    // the one about the number of taxa.
    dir.write("five.fas", readFile(gene1) + ">Epsilon\nACGT\n");
    struct Case {
        std::vector<std::string> datasets;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"gene1.fas", "missing.fas"}, "trevask-cli: file not found: missing.fas\n"},
        {{"gene1.fas", "five.fas"},
         "trevask-cli: ERROR: the number of taxa varies among datasets: five.fas\ntrevask-cli: to match the taxa of "
         "the datasets by name, coding those that a dataset lacks as unknown, use --match-names\n"},
        {{"gene1.fas", "out.nex"}, "trevask-cli: the output file is one of the listed datasets, which it would overwrite: out.nex\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Written anew for each case, so that every failing run meets an earlier result it could
        // damage. In the last case this same file is also listed as a dataset.
        testing::writeFile(dir.file("out.nex"), "precious");
        std::vector<std::string> args = {"-o", "out.nex"};
        args.insert(args.end(), c.datasets.begin(), c.datasets.end());
        const CliResult r = cli(dir, args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(readFile(dir.file("out.nex")), "precious");
    }
    // The four entries are gene1.fas, gene2.fas, five.fas and out.nex.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 4) << "a temporary file was left";
}

TEST_F(Cli, WritesToStandardOutputThroughDevStdout) {
    const CliResult r = cli(dir, {"-o", "/dev/stdout", "gene1.fas"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // rfind with position 0 matches only at the very start, so nothing may come before the header
    // on standard output.
    EXPECT_EQ(r.out.rfind("#NEXUS\n[File written by program Trevask v1.2 -- Time: Mon Mar 01 09:05:07 2010]\n", 0), 0u);
    EXPECT_NE(r.out.find("\tcharset gaps = region1_gaps ;\nEND;"), std::string::npos);
    // Putting a finished file in place of the path, instead of writing through it, would destroy
    // the system's link.
    EXPECT_TRUE(std::filesystem::is_symlink("/dev/stdout"));
}

TEST_F(Cli, UnwritableOutputIsReported) {
    const CliResult r = cli(dir, {"-o", "no/such/dir/out.nex", "gene1.fas"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "trevask-cli: cannot write the output file no/such/dir/out.nex: No such file or directory\n");
}

TEST_F(Cli, ProgressOnlyOnATerminal) {
    // Here standard error is captured rather than shown on a terminal, so neither the carriage
    // return nor the progress text may appear.
    const CliResult r = cli(dir, {"-o", "out.nex", "gene1.fas"});
    EXPECT_EQ(r.err.find('\r'), std::string::npos);
    EXPECT_EQ(r.err.find("dataset 1 of"), std::string::npos);

    // script(1) gives the program a terminal and copies what it shows to our stdout.
    const std::string command = "cd " + quoted(dir.path().string()) + " && script -qec " +
                                quoted(quoted(TREVASK_CLI) + " -o tty.nex gene1.fas gene2.fas") + " /dev/null";
    // The command is quoted twice because two shells read it: the one popen starts and the one
    // script starts for its -c argument.
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string shown;
    char chunk[4096];
    // Reads to the end before pclose, so the child cannot be stuck on a full pipe while we wait
    // for it.
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) shown.append(chunk, n);
    // The -e option makes script return the program's own exit code, so 0 here means that the run
    // succeeded too.
    EXPECT_EQ(::pclose(pipe), 0) << shown;
    EXPECT_NE(shown.find("\rtrevask-cli: dataset 1 of 2"), std::string::npos) << shown;
    EXPECT_NE(shown.find("trevask-cli: wrote tty.nex"), std::string::npos) << shown;
}

}  // namespace
}  // namespace trevask
