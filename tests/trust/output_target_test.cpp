// Outputs that are not plain files in a writable folder, and refusals of the
// command line before any run.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/coding_run.h"
#include "support/files.h"
#include "trust/trust_support.h"

namespace trevask::testing {
namespace {

namespace fs = std::filesystem;

const std::string Gene1 = ">Alpha\nACGT--ACGTAC\n>Beta\nACGT--ACGTAC\n>Gamma\nACGTAAAC--AC\n>Delta\nACGTAAAC--AC\n";

bool isCharacterDevice(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

// An output that exists and is not a regular file (a device, a pipe) is written in
// place at the end, never replaced by a renamed temporary file: renaming over it would
// turn the system's /dev/full (or the /dev/stdout link) into a regular file when run by
// root. The test uses its own copy of the /dev/full device so that it never touches
// the real one.
TEST(SpecialOutput, ADeviceAsOutputGetsTheDevicesErrorAndStaysADevice) {
    TempDir dir;
    const std::string full = dir.file("full");
    if (::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        GTEST_SKIP() << "cannot make a copy of the /dev/full device here: " << std::strerror(errno);
    const std::string dataset = dir.write("gene1.fas", Gene1);
    const std::string expected = "cannot write the output file " + full + ": No space left on device";
    {
        SCOPED_TRACE("trevask-cli");
        const ProcessResult result = runProgram(TREVASK_CLI, {"-o", full, dataset});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.standardError, "trevask-cli: " + expected + "\n");
        EXPECT_TRUE(isCharacterDevice(full));
    }
    {
        SCOPED_TRACE("CodingRun replacing on success");
        if (!isCharacterDevice(full)) ::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7));
        RunOptions options;
        options.replaceOnSuccess = true;
        const RunOutcome outcome = CodingRun(RunSettings{}, options).run({dataset}, full);
        EXPECT_FALSE(outcome.ok());
        EXPECT_EQ(outcome.fullText(), expected);
        EXPECT_TRUE(isCharacterDevice(full));
    }
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 2u) << "a temporary file was left beside the output";
}

// The real /dev/full, by a user who cannot create files in /dev: should the program ever
// rename over its output again, nothing is lost. (Root gets the copy above instead.)
TEST(SpecialOutput, TheRealFullDiskAsAnUnprivilegedUser) {
    const std::optional<uid_t> user = userStoppedByPermissions();
    if (!user) GTEST_SKIP() << "no user whom write permissions stop";
    TempDir dir;
    fs::permissions(dir.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    const std::string dataset = dir.write("gene1.fas", Gene1);
    const ProcessResult result = runProgram(TREVASK_CLI, {"-o", "/dev/full", dataset}, user);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardError, "trevask-cli: cannot write the output file /dev/full: No space left on device\n");
    EXPECT_TRUE(isCharacterDevice("/dev/full"));
}

// An output that is a symbolic link: the file it names gets the NEXUS text and the
// link stays, whether that file exists yet or not.
TEST(SpecialOutput, ALinkAsOutputWritesTheFileItNames) {
    for (const bool targetExists : {true, false}) {
        SCOPED_TRACE(targetExists ? "the linked file exists" : "the link dangles");
        TempDir dir;
        const std::string dataset = dir.write("gene1.fas", Gene1);
        const std::string target = dir.file("real.nex");
        if (targetExists) writeFile(target, "#NEXUS\n[earlier]\n");
        fs::create_symlink("real.nex", dir.file("link.nex"));
        const ProcessResult result = runProgram(TREVASK_CLI, {"-o", dir.file("link.nex"), dataset});
        EXPECT_EQ(result.exitCode, 0) << result.standardError;
        EXPECT_TRUE(fs::is_symlink(dir.file("link.nex")));
        ASSERT_TRUE(fileExists(target));
        EXPECT_EQ(nexusCounts(readFile(target)).characters, 14);
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++entries;
        EXPECT_EQ(entries, 3u) << "a temporary file was left beside the output";
    }
}

// A named pipe as output, as in "-o /dev/stdout | next-step": the whole file comes
// through the pipe and the pipe stays a pipe.
TEST(SpecialOutput, APipeAsOutputCarriesTheWholeFile) {
    TempDir dir;
    const std::string dataset = dir.write("gene1.fas", Gene1);
    const std::string pipe = dir.file("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] {
        const int fd = ::open(pipe.c_str(), O_RDONLY);
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
    });
    const ProcessResult result = runProgram(TREVASK_CLI, {"-o", pipe, dataset});
    // Should the program never have opened the pipe, the reader is still waiting for a writer.
    const int unblock = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    if (unblock >= 0) ::close(unblock);
    reader.join();
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(nexusCounts(received).characters, 14);
    EXPECT_TRUE(received.ends_with("END;\n\n\n"));
    struct stat info {};
    ASSERT_EQ(::lstat(pipe.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// A dataset read from a pipe, as with "trevask-cli -o out.nex <(zcat gene.fas.gz)".
TEST(SpecialInput, APipeAsDatasetIsReadToItsEnd) {
    TempDir dir;
    const std::string pipe = dir.file("pipe.fas");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::thread writer([&] {
        const int fd = ::open(pipe.c_str(), O_WRONLY);
        for (int i = 0; i < 800 && fd >= 0; ++i) {  // more than one pipe buffer, in many writes
            const std::string record = ">t" + std::to_string(i) + "\nACGT--ACGTAC\n";
            if (::write(fd, record.data(), record.size()) < 0) break;
        }
        ::close(fd);
    });
    const ProcessResult result = runProgram(TREVASK_CLI, {"-o", dir.file("out.nex"), pipe});
    const int unblock = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);  // should the program not have opened it
    if (unblock >= 0) ::close(unblock);
    writer.join();
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    const NexusCounts counts = nexusCounts(readFile(dir.file("out.nex")));
    EXPECT_EQ(counts.taxa, 800);
    EXPECT_EQ(counts.characters, 13);
}

// A device or a pipe may give bytes without end. What no dataset starts with ends the
// reading at once; data that can only be FASTA-like are read as they come, never held
// whole. Under an address-space limit, so that a stream held whole fails the test
// instead of filling the machine's memory.
TEST(SpecialInput, AStreamIsReadWithinABound) {
    if (::access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "prlimit is not installed";
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#endif
    TempDir dir;
    const std::string out = dir.write("out.nex", "#NEXUS\n[earlier]\n");
    const std::string cli = "/usr/bin/prlimit --as=400000000 " + std::string(TREVASK_CLI) + " -o " + out;
    const struct {
        const char* name;
        std::string command;  // its standard output is the dataset
        int exitCode;
        std::string said;
    } cases[] = {
        {"/dev/zero", "", 1, "ERROR: /dev/zero holds a NUL byte (byte 1), which no text dataset read from a device or pipe holds"},
        {"a NUL after a first line", "printf '2 4\\na AC\\0T\\n'", 1, "holds a NUL byte (byte 9)"},
        {"no line end, no name", "head -c 300000000 /dev/zero | tr '\\0' y", 1,
         "ERROR: /dev/stdin: the first line runs past 1 MiB with no line end and no taxon name ('>'): no dataset starts so"},
        {"one line of 2 x 100 MB taxa", "(printf '>a '; head -c 100000000 /dev/zero | tr '\\0' A; printf ' >b '; "
                                        "head -c 100000000 /dev/zero | tr '\\0' C)",
         0, "2 taxa, 100000000 characters"},
        {"a long title line before the names", "(head -c 900000 /dev/zero | tr '\\0' t; printf '\\n>a\\nAC-T\\n')", 0,
         "1 taxa, 5 characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string run = c.command.empty() ? cli + " /dev/zero" : c.command + " | " + cli + " /dev/stdin";
        const ProcessResult result = runProgram("/bin/sh", {"-c", run});
        EXPECT_EQ(result.exitCode, c.exitCode) << result.standardError;
        EXPECT_NE(result.standardError.find(c.said), std::string::npos) << result.standardError;
        if (c.exitCode != 0) {
            EXPECT_EQ(readFile(out), "#NEXUS\n[earlier]\n");
        }
    }
}

// The in-place way (the desktop program's) creates the output before it reads the
// datasets, so an output path that is also a listed dataset not there yet would be read
// back as that dataset: an empty file the user never had. Such a path is refused like
// an existing dataset, before anything is created, on both ways.
TEST(OutputInPlace, AMissingDatasetThatIsAlsoTheOutputIsRefused) {
    for (const bool replace : {false, true}) {
        for (const bool alone : {true, false}) {
            SCOPED_TRACE(std::string(alone ? "the only dataset" : "after another dataset") +
                         (replace ? ", replacing on success" : ", in place"));
            TempDir dir;
            const std::string path = dir.file("new.fas");
            std::vector<std::string> datasets{dir.path().string() + "/./new.fas"};
            if (!alone) datasets.insert(datasets.begin(), dir.write("gene1.fas", Gene1));
            RunOptions options;
            options.replaceOnSuccess = replace;
            const RunOutcome outcome = CodingRun(RunSettings{}, options).run(datasets, path);
            EXPECT_FALSE(outcome.ok());
            EXPECT_EQ(outcome.fullText(), "the output file is one of the listed datasets, which it would overwrite: " + path);
            EXPECT_FALSE(fileExists(path));
        }
    }
}

// The CLI replaces an existing output by renaming a new file over it; the new file takes
// the old one's mode, so an output the user made private (0600) stays private.
TEST(SpecialOutput, AnExistingOutputKeepsItsPermissions) {
    TempDir dir;
    const std::string dataset = dir.write("gene1.fas", Gene1);
    const std::string output = dir.write("out.nex", "#NEXUS\n[earlier, private]\n");
    ASSERT_EQ(::chmod(output.c_str(), 0600), 0);
    const ProcessResult result = runProgram(TREVASK_CLI, {"-o", output, dataset});
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    struct stat info {};
    ASSERT_EQ(::stat(output.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// The head is written last, into room kept ahead of the first pass and sized from a
// guess; when the guess was wrong, the first pass moves within its own file rather than
// into a second copy. Either way the file is the one the in-place way writes.
TEST(SpecialOutput, AWrongGuessOfTheHeadLengthGivesTheSameFile) {
    const auto dataset = [](int nameLength, int columns) {
        std::string text;
        for (const char* taxon : {"a", "b", "c", "d"}) {
            std::string sequence(static_cast<std::size_t>(columns), 'A');
            sequence.replace(2, 2, taxon[0] < 'c' ? "--" : "AC");
            text += ">" + std::string(taxon) + std::string(static_cast<std::size_t>(nameLength), 'n') + "\n" + sequence + "\n";
        }
        return text;
    };
    struct Case {
        const char* what;
        std::string first, second;
    };
    const std::vector<Case> cases = {
        {"guessed too short: long names, few columns first", dataset(1000, 10), dataset(0, 5000)},
        {"guessed too long: many bytes before the first name", dataset(0, 10),
         "title " + std::string(200'000, 't') + "\n" + dataset(0, 10)},
        {"guessed right", dataset(0, 10), dataset(0, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::vector<std::string> datasets{dir.write("first.fas", c.first), dir.write("second.fas", c.second)};
        RunOptions options;
        options.clock = [] { return std::tm{}; };
        ASSERT_TRUE(CodingRun(RunSettings{}, options).run(datasets, dir.file("in_place.nex")).ok());
        options.replaceOnSuccess = true;
        ASSERT_TRUE(CodingRun(RunSettings{}, options).run(datasets, dir.file("replaced.nex")).ok());
        EXPECT_EQ(readFile(dir.file("replaced.nex")), readFile(dir.file("in_place.nex")));
    }
}

// An existing output that holds a dataset is most likely a dataset's name that took the
// place of an output left empty ("-o$OUT a.fas b.fas"): it is refused, untouched, with
// what it holds. Files that hold no dataset, among them an earlier output of the
// program, are replaced.
TEST(SpecialOutput, AnExistingOutputThatHoldsADatasetIsRefused) {
    struct Case {
        const char* what;
        std::string content;
        const char* held;  // what the message says the file holds; nullptr: it is replaced
    };
    const std::vector<Case> cases = {
        {"FASTA", Gene1, "a FASTA dataset"},
        {"FASTA after a byte-order mark and blank lines", "\xEF\xBB\xBF\n\n" + Gene1, "a FASTA dataset"},
        {"PHYLIP", "4 12\nAlpha ACGT--ACGTAC\n", "a PHYLIP dataset"},
        {"Clustal", "CLUSTAL W (1.83) multiple sequence alignment\n\nAlpha ACGT\n", "a Clustal dataset"},
        {"a NEXUS matrix", "#NEXUS\nBEGIN DATA;\n\tDIMENSIONS NTAX=1 NCHAR=4;\n\tMatrix\nAlpha ACGT\n;\nEND;\n",
         "a NEXUS file not written by Trevask"},
        // What the readers read as a dataset is one, wherever its data start.
        {"FASTA after a PHYLIP-like title", "4 12\n" + Gene1, "a FASTA dataset"},
        {"FASTA after a note", "; my notes\n" + Gene1, "a FASTA dataset"},
        {"FASTA after a Clustal title", "CLUSTAL W\n" + Gene1, "a FASTA dataset"},
        {"a NEXUS matrix after a long comment",
         "#NEXUS\n[" + std::string(70'000, 'c') + "]\nBEGIN DATA;\n\tDIMENSIONS NTAX=1 NCHAR=4;\n\tMATRIX\nAlpha ACGT\n;\nEND;\n",
         "a NEXUS file not written by Trevask"},
        {"NEXUS trees", "#NEXUS\nBEGIN TREES;\n\tTREE t = (a,b);\nEND;\n", "a NEXUS file not written by Trevask"},
        {"an earlier output", "#NEXUS\n[File written by program Trevask v1.2 -- Time: Mon Mar 01 09:05:07 2010]\n"
                              "\nBEGIN DATA;\nMATRIX\n;\nEND;\n", nullptr},
        {"an earlier IQ-TREE partition file", "#nexus\nbegin sets;\n\tcharset region1_nuc = a.dna.phy: DNA, 1-4;\n"
                                              "\tcharpartition trevask = GTR+G: region1_nuc;\nend;\n", nullptr},
        {"NEXUS without a block", "#NEXUS\n[begin data; a comment only]\n", nullptr},
        {"notes with a '>' inside", "results: a > b\n", nullptr},
        {"a table", "taxon\tgaps\nAlpha\t2\n", nullptr},
        {"an empty file", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string dataset = dir.write("gene1.fas", Gene1);
        const std::string output = dir.write("out.nex", c.content);
        const ProcessResult result = runProgram(TREVASK_CLI, {"-o", output, dataset});
        EXPECT_EQ(result.exitCode, c.held ? 2 : 0) << result.standardError;
        EXPECT_EQ(readFile(output) == c.content, c.held != nullptr);
        if (c.held) {
            EXPECT_EQ(result.standardError, "trevask-cli: the output file " + output + " holds " + c.held +
                                                ", so it is left as it is: remove it first to replace it\n");
        }
    }
}

// The files for other programs are named after the output, so that one of them may be a
// dataset of the user's (data.phy beside data.fas, written over by -o data.nex --also
// raxml-ng): such a file is refused, and nothing is written. A PHYLIP file of an earlier
// run is told by the file that run wrote beside it (PHYLIP holds no mark of its writer).
TEST(SpecialOutput, AFileForOtherProgramsThatHoldsADatasetIsRefused) {
    struct Case {
        const char* what;
        const char* also;
        std::vector<std::pair<std::string, std::string>> files;  // name and content, beside data.fas
        std::string message;  // empty: the run replaces them
    };
    const std::string phylip = "4 12\nAlpha ACGT--ACGTAC\n";
    const std::vector<Case> cases = {
        {"a PHYLIP dataset", "raxml-ng", {{"data.phy", phylip}},
         "the file DIR/data.phy holds a PHYLIP dataset and no DIR/data.raxml.part of an earlier run lies beside it"},
        {"a PHYLIP dataset for IQ-TREE", "iqtree", {{"data.dna.phy", phylip}},
         "the file DIR/data.dna.phy holds a PHYLIP dataset and no DIR/data.iqtree.nex of an earlier run lies beside it"},
        {"a FASTA dataset", "mrbayes", {{"data.mb.nex", Gene1}}, "the file DIR/data.mb.nex holds a FASTA dataset"},
        {"an earlier run's PHYLIP file", "raxml-ng", {{"data.phy", phylip}, {"data.raxml.part", "DNA, a = 1-12\n"}}, ""},
        {"a FASTA dataset after a title line", "mrbayes", {{"data.mb.nex", "4 12\n" + Gene1}},
         "the file DIR/data.mb.nex holds a FASTA dataset"},
        {"a NEXUS tree file", "iqtree", {{"data.iqtree.nex", "#NEXUS\nBEGIN TREES;\n\tTREE t = (a,b);\nEND;\n"}},
         "the file DIR/data.iqtree.nex holds a NEXUS file not written by Trevask"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string dataset = dir.write("data.fas", Gene1);
        for (const auto& [name, content] : c.files) dir.write(name, content);
        const FolderSnapshot before = snapshotFolder(dir.path().string());
        const ProcessResult result = runProgram(TREVASK_CLI, {"--also", c.also, "-o", dir.file("data.nex"), dataset});
        if (c.message.empty()) {
            EXPECT_EQ(result.exitCode, 0) << result.standardError;
            EXPECT_NE(readFile(dir.file(c.files.front().first)), c.files.front().second);
            continue;
        }
        std::string message = c.message;
        for (std::size_t at; (at = message.find("DIR")) != std::string::npos;) message.replace(at, 3, dir.path().string());
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.standardError,
                  "trevask-cli: " + message + ", so it is left as it is: remove it first to replace it\n");
        EXPECT_EQ(describeChanges(before, snapshotFolder(dir.path().string())), "");
    }
}

// The rule holds for every caller of the run, not only the command line: the desktop
// program writes in place, and its run refuses the same files, as a request it never
// honours, with nothing written.
TEST(SpecialOutput, TheRunItselfRefusesToReplaceAUsersDataset) {
    struct Case {
        const char* what;
        std::string file;  // beside data.fas
        AlsoWrite also;
    };
    const std::vector<Case> cases = {
        {"the output", "data.nex", {}},
        {"a file for RAxML-NG", "data.phy", AlsoWrite{false, true, false, false}},
        {"a file for MrBayes", "data.mb.nex", AlsoWrite{true, false, false, false}},
    };
    for (const bool replace : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (replace ? ", replaced on success" : ", in place"));
            TempDir dir;
            const std::string dataset = dir.write("data.fas", Gene1);
            const std::string held = dir.write(c.file, c.file.ends_with(".phy") ? "4 12\nAlpha ACGT--ACGTAC\n" : Gene1);
            const FolderSnapshot before = snapshotFolder(dir.path().string());
            RunOptions options;
            options.replaceOnSuccess = replace;
            options.also = c.also;
            const RunOutcome outcome = CodingRun(RunSettings{}, options).run({dataset}, dir.file("data.nex"));
            EXPECT_EQ(outcome.status, RunOutcome::Status::Failed);
            EXPECT_EQ(outcome.refusalKind, Refusal::Kind::Request);
            EXPECT_NE(outcome.fullText().find(held + " holds a"), std::string::npos) << outcome.fullText();
            EXPECT_EQ(describeChanges(before, snapshotFolder(dir.path().string())), "");
        }
    }
}

// A run again over what the program wrote before, whatever options wrote it, replaces it.
TEST(SpecialOutput, ARunAgainReplacesTheProgramsOwnFiles) {
    const std::vector<std::vector<std::string>> options = {{}, {"--no-gaps"}, {"--outgroup", "2"}, {"--also", "all"}};
    for (const auto& first : options) {
        SCOPED_TRACE(::testing::PrintToString(first));
        TempDir dir;
        const std::string dataset = dir.write("gene1.fas", Gene1);
        const std::string output = dir.file("out.nex");
        std::vector<std::string> arguments = first;
        arguments.insert(arguments.end(), {"-o", output, dataset});
        ASSERT_EQ(runProgram(TREVASK_CLI, arguments).exitCode, 0);
        const FolderSnapshot written = snapshotFolder(dir.path().string());
        const ProcessResult again = runProgram(TREVASK_CLI, arguments);
        EXPECT_EQ(again.exitCode, 0) << again.standardError;
        const FolderSnapshot after = snapshotFolder(dir.path().string());
        EXPECT_EQ(after.size(), written.size());
        for (const auto& [name, entry] : written) {
            if (name == "gene1.fas") continue;
            EXPECT_NE(after.at(name).inode, entry.inode) << name << " was not put in place again";
            EXPECT_EQ(after.at(name).hash, entry.hash) << name << " differs from the first run's";
        }
    }
}

// Usage errors exit 2 before any file is opened, with a short message: no dataset is
// ever taken for the output, whatever spelling left the output empty.
struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;  // "OUT", "DATA" and "DATA2" stand for the files
    std::vector<std::string> environment;
    std::string message;  // the first line of the message, when it matters
};

void PrintTo(const UsageCase& c, std::ostream* out) { *out << c.name; }

class UsageError : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageError, ExitsTwoAndTouchesNothing) {
    TempDir dir;
    const std::string output = dir.write("out.nex", "#NEXUS\n[earlier]\n");
    const std::string dataset = dir.write("gene1.fas", Gene1);
    const std::string dataset2 = dir.write("gene2.fas", Gene1);
    std::vector<std::string> arguments;
    for (const auto& argument : GetParam().arguments)
        arguments.push_back(argument == "OUT"     ? output
                            : argument == "DATA"  ? dataset
                            : argument == "DATA2" ? dataset2
                                                  : argument);
    const FolderSnapshot before = snapshotFolder(dir.path().string());
    const ProcessResult result = runProgram(TREVASK_CLI, arguments, std::nullopt, GetParam().environment);
    EXPECT_EQ(result.exitCode, 2) << result.standardError;
    EXPECT_EQ(result.standardError.rfind("trevask-cli: ", 0), 0u) << result.standardError;
    EXPECT_LT(result.standardError.size(), 300u) << result.standardError;
    std::string message = GetParam().message;
    for (const auto& [mark, path] : {std::pair{"DATA", dataset}})
        if (const auto at = message.find(mark); at != std::string::npos) message.replace(at, 4, path);
    if (!message.empty()) {
        EXPECT_EQ(result.standardError.substr(0, result.standardError.find('\n')), message);
    }
    EXPECT_EQ(describeChanges(before, snapshotFolder(dir.path().string())), "");
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, UsageError,
    ::testing::Values(UsageCase{"NoOutput", {"DATA"}, {}, ""}, UsageCase{"NoDataset", {"-o", "OUT"}, {}, ""},
                      UsageCase{"EmptySymbol", {"--present", "", "-o", "OUT", "DATA"}, {}, ""},
                      UsageCase{"TwoCharacterSymbol", {"--absent", "AB", "-o", "OUT", "DATA"}, {}, ""},
                      UsageCase{"TwoByteUtf8Symbol", {"--present", "\xc3\xa9", "-o", "OUT", "DATA"}, {}, ""},
                      UsageCase{"BlankSymbol", {"--unknown", " ", "-o", "OUT", "DATA"}, {}, ""},
                      UsageCase{"TabSymbol", {"--unknown", "\t", "-o", "OUT", "DATA"}, {}, ""},
                      UsageCase{"DeleteSymbol", {"--present", "\x7f", "-o", "OUT", "DATA"}, {}, ""},
                      UsageCase{"NonNumericOutgroup", {"--outgroup", "two", "-o", "OUT", "DATA"}, {}, ""},
                      UsageCase{"ZeroThreads", {"--threads", "0", "-o", "OUT", "DATA"}, {}, ""},
                      UsageCase{"NegativeThreads", {"--threads", "-1", "-o", "OUT", "DATA"}, {},
                                "trevask-cli: --threads: must be a whole number of 1 or more"},
                      UsageCase{"NonNumericThreads", {"--threads", "2x", "-o", "OUT", "DATA"}, {},
                                "trevask-cli: --threads: must be a whole number of 1 or more"},
                      UsageCase{"NegativeOutgroup", {"--outgroup", "-1", "-o", "OUT", "DATA"}, {},
                                "trevask-cli: --outgroup: must be a whole number from 0 to 2147483647"},
                      UsageCase{"OutgroupBeyondItsType", {"--outgroup", "99999999999", "-o", "OUT", "DATA"}, {},
                                "trevask-cli: --outgroup: must be a whole number from 0 to 2147483647"},
                      UsageCase{"EmptyOutputAfterAnEqualsSign", {"--output=", "DATA", "DATA2"}, {},
                                "trevask-cli: --output: must not be empty"},
                      UsageCase{"EmptyShortOutputAfterAnEqualsSign", {"-o=", "DATA", "DATA2"}, {},
                                "trevask-cli: --output: must not be empty"},
                      // Any option that takes a value, given none after '=', takes no word meant as a dataset.
                      UsageCase{"EmptySymbolAfterAnEqualsSign", {"--present=", "X", "-o", "OUT", "DATA"}, {},
                                "trevask-cli: --present: must be exactly one character"},
                      UsageCase{"EmptyOutgroupAfterAnEqualsSign", {"--outgroup=", "2", "-o", "OUT", "DATA"}, {},
                                "trevask-cli: --outgroup: must be a whole number from 0 to 2147483647"},
                      UsageCase{"EmptyPartitionsAfterAnEqualsSign", {"-o", "OUT", "--partitions=", "DATA", "DATA2"}, {},
                                "trevask-cli: --partitions: must not be empty"},
                      UsageCase{"EmptyPartitionsAsItsOwnWord", {"-o", "OUT", "--partitions", "", "DATA"}, {},
                                "trevask-cli: --partitions: must not be empty"},
                      UsageCase{"EmptyAlsoAfterAnEqualsSign", {"-o", "OUT", "--also=", "DATA"}, {}, ""},
                      // A list of commas alone names nothing, and takes no word after it as the list.
                      UsageCase{"AlsoListOfACommaAlone", {"--also", ",", "-o", "OUT", "DATA"}, {},
                                "trevask-cli: --also: the list names no output; choose from mrbayes, raxml-ng, iqtree, table, "
                                "map, all (comma-separated)"},
                      UsageCase{"AlsoListOfCommasAfterAnEqualsSign", {"--also=,,", "-o", "OUT", "DATA"}, {},
                                "trevask-cli: --also: the list names no output; choose from mrbayes, raxml-ng, iqtree, table, "
                                "map, all (comma-separated)"},
                      UsageCase{"EmptyThreadsAfterAnEqualsSign", {"--threads=", "4", "-o", "OUT", "DATA"}, {},
                                "trevask-cli: --threads: must be a whole number of 1 or more"},
                      UsageCase{"EmptyOutputAsItsOwnWord", {"--output", "", "DATA", "DATA2"}, {}, ""},
                      UsageCase{"EmptyShortOutputAsItsOwnWord", {"-o", "", "DATA", "DATA2"}, {}, ""},
                      UsageCase{"BlankOutput", {"-o", " ", "DATA"}, {}, "trevask-cli: --output: must not be empty"},
                      UsageCase{"OutputGluedToTheEndOfOptions", {"-o", "--", "DATA"}, {},
                                "trevask-cli: --output: must not start with '-' (write ./-- for such a file)"},
                      UsageCase{"OutputGluedToAnOption", {"-o", "--present", "C", "DATA"}, {}, ""},
                      UsageCase{"EmptyOutputGluedToTheOption", {"-o", "DATA", "DATA2"}, {},
                                "trevask-cli: the output file DATA holds a FASTA dataset, so it is left as it is: "
                                "remove it first to replace it"},
                      UsageCase{"SemicolonSymbol", {"--present", ";", "-o", "OUT", "DATA"}, {}, ""},
                      UsageCase{"BracketSymbol", {"--absent", "[", "-o", "OUT", "DATA"}, {}, ""},
                      UsageCase{"ClosingBracketSymbol", {"--absent", "]", "-o", "OUT", "DATA"}, {}, ""},
                      UsageCase{"QuoteSymbol", {"--unknown", "'", "-o", "OUT", "DATA"}, {}, ""},
                      UsageCase{"DoubleQuoteSymbol", {"--unknown", "\"", "-o", "OUT", "DATA"}, {}, ""},
                      UsageCase{"ParenthesisSymbol", {"--present", "(", "-o", "OUT", "DATA"}, {},
                                "trevask-cli: --present: a gap-state symbol must not be (, which opens or closes a set "
                                "of states in a NEXUS matrix"},
                      UsageCase{"BraceSymbol", {"--absent", "{", "-o", "OUT", "DATA"}, {}, ""},
                      UsageCase{"ClosingParenthesisSymbol", {"--unknown", ")", "-o", "OUT", "DATA"}, {}, ""},
                      UsageCase{"ClosingBraceSymbol", {"--unknown", "}", "-o", "OUT", "DATA"}, {}, ""},
                      UsageCase{"MalformedSourceDateEpoch", {"-o", "OUT", "DATA"}, {"SOURCE_DATE_EPOCH=12x"}, ""},
                      UsageCase{"OverlongSourceDateEpoch", {"-o", "OUT", "DATA"},
                                {"SOURCE_DATE_EPOCH=99999999999999999999999"}, ""},
                      UsageCase{"SourceDateEpochPastTheYear9999", {"-o", "OUT", "DATA"},
                                {"SOURCE_DATE_EPOCH=253402300800"},
                                "trevask-cli: SOURCE_DATE_EPOCH must be a whole number of seconds from 0 to "
                                "253402300799 (the end of the year 9999)"}),
    [](const ::testing::TestParamInfo<UsageCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace trevask::testing
