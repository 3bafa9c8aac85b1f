// A run of the command line that is stopped by a signal while it writes: the
// output it would have replaced stays as it was and nothing is left beside it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "trust/trust_support.h"

namespace trevask::testing {
namespace {

namespace fs = std::filesystem;

// Two taxa of 30 million columns on one line: long enough to be caught mid-run.
std::string longDataset() {
    std::string sequence(30'000'000, 'A');
    sequence.replace(1000, 2, "--");
    return ">a " + sequence + " >b " + std::string(30'000'000, 'C') + "\n";
}

// The size of the largest file that process `pid` has open in `folder` other than
// `except` (its first pass, named or not), or -1 while it has none.
std::intmax_t firstPassSize(pid_t pid, const fs::path& folder, const std::string& except) {
    std::error_code failed;
    std::intmax_t largest = -1;
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    for (auto it = fs::directory_iterator(fds, failed); !failed && it != fs::directory_iterator(); it.increment(failed)) {
        std::error_code gone;
        const std::string target = fs::read_symlink(it->path(), gone).string();
        if (gone || !target.starts_with(folder.string() + "/") || target == except) continue;
        const auto size = fs::file_size(it->path(), gone);  // follows the link to the file, unnamed or not
        largest = std::max<std::intmax_t>(largest, gone ? 0 : static_cast<std::intmax_t>(size));
    }
    return largest;
}

// Waits until `pid` has a first pass of at least `size` bytes (0: as soon as it has one).
void awaitFirstPass(pid_t pid, const std::string& dataset, std::intmax_t size) {
    const fs::path folder = fs::path(dataset).parent_path();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (firstPassSize(pid, folder, dataset) < std::max<std::intmax_t>(size, 0) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

constexpr const char* EarlierOutput = "#NEXUS\n[earlier]\n";

// How a run that was sent a stop signal ended.
enum class Stop {
    EndedFirst,      // it had ended well before the signal came
    CommittedFirst,  // the signal came once the new output was in place
    Stopped,         // the signal stopped it while it wrote
};

// Sends `signal` to the run `child` and waits for it. A signal that a loaded machine
// delivers only after the run has put its output in place tests nothing here; the
// caller tries again.
Stop stopAndWait(pid_t child, int signal, const std::string& output) {
    ::kill(child, signal);
    const int status = waitForProgram(child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return Stop::EndedFirst;
    return readFile(output) == EarlierOutput ? Stop::Stopped : Stop::CommittedFirst;
}

// Whether the run of `attempt` was stopped while it wrote. When the output was put in
// place first, the new output must be the folder's only change since `before`; the
// earlier output is put back for the next attempt.
bool stoppedWhileWriting(Stop attempt, const std::string& output, const FolderSnapshot& before) {
    if (attempt != Stop::CommittedFirst) return attempt == Stop::Stopped;
    const std::string folder = fs::path(output).parent_path().string();
    EXPECT_EQ(describeChanges(before, snapshotFolder(folder)), "changed: out.nex\n");
    writeFile(output, EarlierOutput);
    return false;
}

// Starts a run (with `options` before the output and dataset) and sends `signal` once
// its first pass has reached `size` bytes.
Stop stopRun(const std::string& output, const std::string& dataset, int signal, std::intmax_t size,
             std::vector<std::string> options = {}) {
    options.insert(options.end(), {"-o", output, dataset});
    const pid_t child = startProgram(TREVASK_CLI, options);
    awaitFirstPass(child, dataset, size);
    return stopAndWait(child, signal, output);
}

// Whether `folder` holds a hidden entry whose name starts with `prefix`.
bool holdsHidden(const fs::path& folder, const std::string& prefix) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(prefix)) return true;
    return false;
}

// Stopped while it writes (Ctrl-C in a terminal, a job killed by its scheduler, a closed
// terminal, a timer, a user signal, even SIGKILL), trevask-cli leaves nothing of its
// first pass (as large as the output) in the output's folder and the output untouched.
TEST(InterruptedRun, ASignalLeavesNoTemporaryFile) {
    TempDir dir;
    const std::string dataset = dir.write("long.fas", longDataset());
    const std::string output = dir.write("out.nex", EarlierOutput);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGALRM, SIGUSR1, SIGKILL}) {
        SCOPED_TRACE(::strsignal(signal));
        const FolderSnapshot before = snapshotFolder(dir.path().string());
        bool stopped = false;
        for (int attempt = 0; attempt < 5 && !stopped; ++attempt)
            stopped = stoppedWhileWriting(stopRun(output, dataset, signal, 1), output, before);
        if (!stopped) {
            ADD_FAILURE() << "five runs ended before the signal came; nothing was tested";
            continue;
        }
        EXPECT_EQ(describeChanges(before, snapshotFolder(dir.path().string())), "");
    }
}

// Where the file system has no unnamed files, the first pass is a hidden named file,
// noted for removal: every stop signal that can be caught removes it (SIGKILL cannot be
// caught), and a run that ends well leaves only the output.
TEST(InterruptedRun, WithoutUnnamedFilesASignalLeavesNoTemporaryFile) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer must come first among the preloaded libraries";
#endif
    TempDir dir;
    const std::string dataset = dir.write("long.fas", longDataset());
    const std::string output = dir.write("out.nex", EarlierOutput);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGALRM, SIGUSR1, SIGXCPU}) {
        SCOPED_TRACE(::strsignal(signal));
        const FolderSnapshot before = snapshotFolder(dir.path().string());
        // An attempt counts when the signal stopped the run while its first pass had a name.
        bool stopped = false, named = false;
        for (int attempt = 0; attempt < 5 && !(stopped && named); ++attempt) {
            const pid_t child = startProgram("/usr/bin/env", {"LD_PRELOAD=" NO_UNNAMED_FILES, TREVASK_CLI, "-o", output,
                                                              dataset});
            awaitFirstPass(child, dataset, 1);
            named = holdsHidden(dir.path(), ".out.nex.");
            stopped = stoppedWhileWriting(stopAndWait(child, signal, output), output, before);
        }
        if (!stopped || !named) {
            ADD_FAILURE() << "five runs ended before the signal came or had no named first pass; nothing was tested";
            continue;
        }
        EXPECT_EQ(describeChanges(before, snapshotFolder(dir.path().string())), "");
    }
    const ProcessResult done = runProgram("/usr/bin/env", {"LD_PRELOAD=" NO_UNNAMED_FILES, TREVASK_CLI, "-o", output,
                                                           dataset});
    EXPECT_EQ(done.exitCode, 0) << done.standardError;
    EXPECT_EQ(describeChanges({}, snapshotFolder(dir.path().string())), "added: long.fas\nadded: out.nex\n");
}

// With the files for other programs asked for, their temporary files go as well, and
// those that were there stay as they were.
TEST(InterruptedRun, ASignalLeavesNoneOfTheFilesForOtherPrograms) {
    bool stopped = false;
    // Each attempt in a folder of its own: a run that put its files in place first
    // changed several of them.
    for (int attempt = 0; attempt < 5 && !stopped; ++attempt) {
        TempDir dir;
        const std::string dataset = dir.write("long.fas", longDataset());
        const std::string output = dir.write("out.nex", EarlierOutput);
        dir.write("out.mb.nex", "earlier");
        dir.write("out.phy", "earlier");
        const FolderSnapshot before = snapshotFolder(dir.path().string());
        stopped = stopRun(output, dataset, SIGTERM, 1, {"--also", "all"}) == Stop::Stopped;
        if (stopped) {
            EXPECT_EQ(describeChanges(before, snapshotFolder(dir.path().string())), "");
        }
    }
    EXPECT_TRUE(stopped) << "five runs ended before the signal came; nothing was tested";
}

// A signal that the caller set to be ignored stays ignored: a run started with nohup,
// or under "trap '' HUP", lives through the hang-up of its terminal and ends well.
TEST(InterruptedRun, AHangUpIgnoredAtStartStaysIgnored) {
    TempDir dir;
    const std::string dataset = dir.write("long.fas", longDataset());
    const std::string output = dir.write("out.nex", EarlierOutput);
    const pid_t child = startProgram("/bin/sh", {"-c", "trap '' HUP; exec \"$0\" \"$@\"", TREVASK_CLI, "-o", output, dataset});
    awaitFirstPass(child, dataset, 1);
    ::kill(child, SIGHUP);
    const int status = waitForProgram(child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFile(output).find("[earlier]"), std::string::npos);
    EXPECT_EQ(describeChanges({}, snapshotFolder(dir.path().string())), "added: long.fas\nadded: out.nex\n");
}

// The first child of process `parent`, or -1.
pid_t childOf(pid_t parent) {
    std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
    pid_t child = -1;
    return children >> child ? child : -1;
}

// The finished file, unnamed until then, is linked under a hidden name in the output's
// folder before it can be noted for removal on a signal, and renamed over the output
// after; the stop signals are blocked over that window. Here strace holds the program
// for 0.3 s right after the link so that the signal lands in the window every time.
TEST(InterruptedRun, ASignalRightAfterTheFinishedFileIsLinkedLeavesNothing) {
    if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
    TempDir dir;
    const std::string dataset = dir.write("gene1.fas", ">a\nAC--GT\n>b\nACGTGT\n");
    const std::string output = dir.write("out.nex", EarlierOutput);
    const FolderSnapshot before = snapshotFolder(dir.path().string());
    const pid_t tracer = startProgram("/usr/bin/strace", {"-f", "-qq", "-o", "/dev/null", "-e", "trace=linkat", "-e",
                                                          "inject=linkat:delay_exit=300000", TREVASK_CLI, "-o",
                                                          output, dataset});
    const auto linked = [&] {
        for (const auto& entry : fs::directory_iterator(dir.path()))
            if (entry.path().filename().string().starts_with(".out.nex.")) return true;
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!linked() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(linked()) << "the finished file never got its hidden name";
    const pid_t program = childOf(tracer);
    ASSERT_GT(program, 0);
    ::kill(program, SIGTERM);
    waitForProgram(tracer);
    EXPECT_EQ(describeChanges(before, snapshotFolder(dir.path().string())), "");
}

}  // namespace
}  // namespace trevask::testing
