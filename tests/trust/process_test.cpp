// trevask-cli in the process that a careless script or a tight machine gives it: closed
// standard descriptors, outputs that name its open descriptors, a reader that stops
// early, and limits on memory, threads, open files and file size.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/files.h"
#include "trust/trust_support.h"

namespace trevask::testing {
namespace {

namespace fs = std::filesystem;

const std::string Gene1 = ">Alpha\nACGT--ACGTAC\n>Beta\nACGT--ACGTAC\n>Gamma\nACGTAAAC--AC\n>Delta\nACGTAAAC--AC\n";
const std::string Earlier = "#NEXUS\n[earlier]\n";

// `taxa` random sequences of `columns` with one gap each, as FASTA.
std::string randomDataset(int taxa, int columns) {
    std::uint64_t state = 99;
    std::string text;
    for (int t = 0; t < taxa; ++t) {
        text += ">t" + std::to_string(t) + "\n";
        const std::size_t at = text.size();
        text.resize(at + static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            text[at + static_cast<std::size_t>(c)] = "ACGT"[(state >> 33) % 4];
        }
        text.replace(at + 1000 + static_cast<std::size_t>(t), 2, "--");
        text += '\n';
    }
    return text;
}

// A folder with gene1.fas, an earlier out.nex and an empty tmp/ for TMPDIR.
struct Process : ::testing::Test {
    TempDir dir;
    std::string dataset = dir.write("gene1.fas", Gene1);
    std::string output = dir.write("out.nex", Earlier);
    std::string tmp = [this] {
        fs::create_directory(dir.file("tmp"));
        return dir.file("tmp");
    }();

    // Runs `script` with sh in the folder; $CLI is the program, TMPDIR is tmp/.
    ProcessResult shell(const std::string& script) const {
        return runProgram("/bin/sh", {"-c", "cd \"$DIR\" && " + script}, std::nullopt,
                          {"CLI=" TREVASK_CLI, "DIR=" + dir.path().string(), "TMPDIR=" + tmp});
    }
    // What the program writes for gene1.fas into a plain file.
    std::string expectedNexus() const {
        const ProcessResult plain = shell("\"$CLI\" -o plain.nex gene1.fas");
        EXPECT_EQ(plain.exitCode, 0) << plain.standardError;
        std::string text = readFile(dir.file("plain.nex"));
        fs::remove(dir.file("plain.nex"));
        return text;
    }
    bool tmpIsEmpty() const { return fs::is_empty(tmp); }
};

// A descriptor closed at start is never taken by one of the program's own files: a
// temporary output that became standard input was once read back as the dataset.
TEST_F(Process, ClosedStandardDescriptorsAreNeverTheProgramsOwnFiles) {
    struct Case {
        const char* script;
        int exitCode;
        std::string message;  // standard error, when it is kept
    };
    const std::vector<Case> cases = {
        {"\"$CLI\" -o out.nex /dev/stdin <&- 2>err", 1,
         "trevask-cli: ERROR: no taxa were found in /dev/stdin: no name starts with '>'\n"},
        {"\"$CLI\" -o - gene1.fas >&- 2>err", 1,
         "trevask-cli: cannot write the output file /dev/stdout: the descriptor it names was closed when the program "
         "started\n"},
        {"\"$CLI\" -o out.nex gene1.fas >&- 2>err", 0, ""},
        {"\"$CLI\" -o out.nex gene1.fas 2>&-", 0, ""},
        {"\"$CLI\" -o out.nex gene1.fas <&- >&- 2>&-", 0, ""},
    };
    const std::string nexus = expectedNexus();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        writeFile(output, Earlier);
        const ProcessResult result = shell(c.script);
        EXPECT_EQ(result.exitCode, c.exitCode);
        if (!c.message.empty()) {
            EXPECT_EQ(readFile(dir.file("err")), c.message);
        }
        EXPECT_EQ(readFile(output), c.exitCode == 0 ? nexus : Earlier);
        EXPECT_TRUE(tmpIsEmpty());
        fs::remove(dir.file("err"));
    }
}

// An output that names one of the program's open descriptors is written through it as
// it stands: what the caller wrote before and after stays, a file opened for appending
// is appended to, and the file is never replaced by another.
TEST_F(Process, AnOutputNamingAnOpenDescriptorIsWrittenThroughIt) {
    const std::vector<std::string> scripts = {
        "{ echo H; \"$CLI\" -o /dev/stdout gene1.fas; echo F; } >>log",
        "{ echo H; \"$CLI\" -o - gene1.fas; echo F; } >>log",
        "{ echo H; \"$CLI\" -o /dev/fd/1 gene1.fas; echo F; } >>log",
        "{ echo H; \"$CLI\" -o /proc/self/fd/1 gene1.fas; echo F; } >>log",
        "{ echo H; \"$CLI\" -o /dev/fd/3 gene1.fas 3>&1; echo F; } >>log",
    };
    const std::string nexus = expectedNexus();
    for (const std::string& script : scripts) {
        SCOPED_TRACE(script);
        const std::string log = dir.write("log", "earlier line\n");
        struct stat before {};
        ASSERT_EQ(::stat(log.c_str(), &before), 0);
        const ProcessResult result = shell(script);
        EXPECT_EQ(result.exitCode, 0) << result.standardError;
        EXPECT_EQ(readFile(log), "earlier line\nH\n" + nexus + "F\n");
        struct stat after {};
        ASSERT_EQ(::stat(log.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the log was replaced";
        EXPECT_TRUE(tmpIsEmpty());
    }
    // Truncated by the shell, then written at the descriptor's place, after the H.
    const ProcessResult result = shell("{ echo H; \"$CLI\" -o /dev/stdout gene1.fas; echo F; } >log");
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(readFile(dir.file("log")), "H\n" + nexus + "F\n");
}

// A descriptor open for reading only cannot take the file: it is refused before the
// datasets are read (none.fas is never reached), and the file it reads stays as it was.
TEST_F(Process, ADescriptorOpenForReadingOnlyIsRefusedAtOnce) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\"$CLI\" -o /dev/stdin gene1.fas none.fas <out.nex 2>err", "/dev/stdin"},
        {"\"$CLI\" -o /proc/self/fd/0 gene1.fas none.fas <out.nex 2>err", "/proc/self/fd/0"},
        {"\"$CLI\" -o /dev/fd/3 gene1.fas none.fas 3<out.nex 2>err", "/dev/fd/3"},
    };
    for (const auto& [script, named] : cases) {
        SCOPED_TRACE(script);
        const ProcessResult result = shell(script);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(readFile(dir.file("err")), "trevask-cli: cannot write the output file " + named +
                                                 ": Bad file descriptor\n");
        EXPECT_EQ(readFile(output), Earlier);
        EXPECT_TRUE(tmpIsEmpty());
    }
}

// A reader that stops early (| head) ends the run with a clear message and exit 1, and
// the output's temporary copy in TMPDIR goes with it.
TEST_F(Process, AReaderThatStopsEarlyEndsTheRunCleanly) {
    dir.write("long.fas", randomDataset(8, 40'000));
    const ProcessResult result = shell("{ \"$CLI\" -o - long.fas 2>err; echo $? >rc; } | head -c 10 >/dev/null");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(readFile(dir.file("rc")), "1\n");
    EXPECT_EQ(readFile(dir.file("err")), "trevask-cli: cannot write the output file /dev/stdout: Broken pipe\n");
    EXPECT_TRUE(tmpIsEmpty());
}

// A streamed output's first pass lies in TMPDIR: what goes wrong there names that folder,
// and a TMPDIR that is not there is an error, not a quiet fall-back elsewhere.
TEST_F(Process, FailuresInTheTemporaryFolderNameThatFolder) {
    const ProcessResult missing = shell("TMPDIR=\"$DIR/none\" \"$CLI\" -o - gene1.fas >got 2>err");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(readFile(dir.file("err")), "trevask-cli: cannot write a temporary file in the folder " + dir.file("none") +
                                             " (TMPDIR) for the output file /dev/stdout: No such file or directory\n");
    EXPECT_EQ(readFile(dir.file("got")), "");

    const std::optional<uid_t> user = userStoppedByPermissions();
    if (!user) GTEST_SKIP() << "no user whom write permissions stop";
    fs::permissions(dir.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(tmp, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    const ProcessResult locked = runProgram(TREVASK_CLI, {"-o", "/dev/null", dataset}, user, {"TMPDIR=" + tmp});
    EXPECT_EQ(locked.exitCode, 1);
    EXPECT_EQ(locked.standardError, "trevask-cli: cannot write a temporary file in the folder " + tmp +
                                        " (TMPDIR) for the output file /dev/null: Permission denied\n");
    EXPECT_TRUE(tmpIsEmpty());
}

// Without TMPDIR the first pass lies in /tmp, and a failure there says so. /tmp is made
// read-only in a mount namespace of the program's own, where the system allows one: it is
// mounted again over itself, as the build (the program) and the test's folder may lie below it.
TEST_F(Process, FailuresInTheDefaultTemporaryFolderSayThatTmpdirIsNotSet) {
    if (::access("/usr/bin/unshare", X_OK) != 0 || shell("unshare -m true 2>/dev/null").exitCode != 0)
        GTEST_SKIP() << "no mount namespace can be made here";
    const ProcessResult result = shell(
        "unshare -m sh -c 'mount --bind /tmp /tmp && mount -o remount,bind,ro /tmp && "
        "env -u TMPDIR \"$CLI\" -o - /dev/stdin' <gene1.fas >got 2>err");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(readFile(dir.file("err")), "trevask-cli: cannot write a temporary file in the folder /tmp (TMPDIR is not "
                                         "set) for the output file /dev/stdout: Read-only file system\n");
    EXPECT_EQ(readFile(dir.file("got")), "");
}

// Limits set with prlimit(1) on the program alone.
class UnderALimit : public Process {
protected:
    void SetUp() override {
        if (::access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "prlimit is not installed";
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "the address sanitizer reserves more address space than the limits allow";
#endif
    }
    ProcessResult run(const std::string& limit, const std::vector<std::string>& arguments) const {
        std::vector<std::string> all{limit, TREVASK_CLI};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return runProgram("/usr/bin/prlimit", all);
    }
    void expectNothingChanged(const FolderSnapshot& before) const {
        EXPECT_EQ(describeChanges(before, snapshotFolder(dir.path().string())), "");
    }
};

// Threads that cannot be had (each needs its stack) mean fewer threads, not a failure.
TEST_F(UnderALimit, ThreadsThatCannotStartLeaveTheWorkToFewer) {
    const std::string wide = dir.write("wide.fas", randomDataset(40, 200'000));
    const ProcessResult result = run("--as=100000000", {"--threads", "64", "-o", output, wide});
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(nexusCounts(readFile(output)).characters, 200'040);
}

// Under a memory limit that one thread codes a dataset within, any thread count codes
// it too: the threads share one heap (a heap of a thread's own takes 64 MiB of address
// space at once) and their stacks take a small part of what the limit leaves. One
// thread needs about 50 MB here; the default thread count once failed at 64 MB.
TEST_F(UnderALimit, AnyThreadCountCodesWhatOneThreadCodesUnderTheLimit) {
    const std::string wide = dir.write("wide.fas", randomDataset(40, 500'000));
    for (const std::vector<std::string>& threads :
         std::vector<std::vector<std::string>>{{"--threads", "1"}, {}, {"--threads", "16"}, {"--threads", "1000"}}) {
        SCOPED_TRACE(::testing::PrintToString(threads));
        std::vector<std::string> arguments = threads;
        arguments.insert(arguments.end(), {"-o", output, wide});
        const ProcessResult result = run("--as=64000000", arguments);
        EXPECT_EQ(result.exitCode, 0) << result.standardError;
        EXPECT_EQ(nexusCounts(readFile(output)).characters, 500'040);
        EXPECT_TRUE(tmpIsEmpty());
    }
}

TEST_F(UnderALimit, OutOfMemoryIsSaidAsSuchAndNamesTheDataset) {
    const std::string large = dir.write("large.fas", ">a " + std::string(15'000'000, 'A') + "\n>b " +
                                                         std::string(15'000'000, 'C') + "\n>c\nA\n>d\nA\n");
    const FolderSnapshot before = snapshotFolder(dir.path().string());
    const ProcessResult result = run("--as=40000000", {"-o", output, dataset, large});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardError, "trevask-cli: out of memory while reading and coding the dataset " + large + "\n");
    expectNothingChanged(before);
}

TEST_F(UnderALimit, TooManyOpenFilesKeepsTheSystemsReason) {
    const FolderSnapshot before = snapshotFolder(dir.path().string());
    const ProcessResult result = run("--nofile=5", {"-o", output, dataset});  // 3 and 4 hold the first pass
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardError, "trevask-cli: file not found: " + dataset + ": Too many open files\n");
    expectNothingChanged(before);
}

// Beyond the file-size limit, writing fails as on a full disk: no silent death by SIGXFSZ.
TEST_F(UnderALimit, AFileSizeLimitIsReportedLikeAFullDisk) {
    const std::string wide = dir.write("wide.fas", randomDataset(10, 20'000));
    const FolderSnapshot before = snapshotFolder(dir.path().string());
    const ProcessResult result = run("--fsize=50000", {"-o", output, wide});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardError, "trevask-cli: cannot write the output file " + output + ": File too large\n");
    expectNothingChanged(before);
}

}  // namespace
}  // namespace trevask::testing
