// A run of the command line that is stopped by a signal while it writes: the
// output it would have replaced stays as it was and nothing is left beside it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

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

// The size of the run's temporary file beside the output, or -1 while there is none.
std::intmax_t temporaryFileSize(const fs::path& folder) {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".out.nex")) {
            const auto size = fs::file_size(entry.path(), ignored);
            return ignored ? 0 : static_cast<std::intmax_t>(size);
        }
    return -1;
}

void removeTemporaryFiles(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".out.nex")) fs::remove(entry.path());
}

// Starts a run and sends `signal` once the temporary file has reached `size` bytes
// (0: as soon as it exists). False when the run ended before the signal could stop it.
bool stopRun(const std::string& output, const std::string& dataset, int signal, std::intmax_t size) {
    const fs::path folder = fs::path(output).parent_path();
    const pid_t child = startProgram(TREVASK_CLI, {"-o", output, dataset});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (temporaryFileSize(folder) < size && std::chrono::steady_clock::now() < deadline)
        if (size > 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    ::kill(child, signal);
    const int status = waitForProgram(child);
    return !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Stopped while it writes (Ctrl-C in a terminal, a job killed by its scheduler, a closed
// terminal, a timer or a user signal), trevask-cli removes its hidden temporary file (.out.nex.XXXXXX, as large
// as the output) from the output's folder and leaves the output untouched.
TEST(InterruptedRun, ASignalLeavesNoTemporaryFile) {
    TempDir dir;
    const std::string dataset = dir.write("long.fas", longDataset());
    const std::string output = dir.write("out.nex", "#NEXUS\n[earlier]\n");
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGALRM, SIGUSR1}) {
        SCOPED_TRACE(::strsignal(signal));
        const FolderSnapshot before = snapshotFolder(dir.path().string());
        bool stopped = false;
        for (int attempt = 0; attempt < 3 && !stopped; ++attempt) stopped = stopRun(output, dataset, signal, 1);
        if (!stopped) {
            ADD_FAILURE() << "three runs ended before the signal came; nothing was tested";
            continue;
        }
        EXPECT_EQ(describeChanges(before, snapshotFolder(dir.path().string())), "");
        removeTemporaryFiles(dir.path());
    }
}

// A signal that the caller set to be ignored stays ignored: a run started with nohup,
// or under "trap '' HUP", lives through the hang-up of its terminal and ends well.
TEST(InterruptedRun, AHangUpIgnoredAtStartStaysIgnored) {
    TempDir dir;
    const std::string dataset = dir.write("long.fas", longDataset());
    const std::string output = dir.write("out.nex", "#NEXUS\n[earlier]\n");
    const pid_t child = startProgram("/bin/sh", {"-c", "trap '' HUP; exec \"$0\" \"$@\"", TREVASK_CLI, "-o", output, dataset});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (temporaryFileSize(dir.path()) < 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    ::kill(child, SIGHUP);
    const int status = waitForProgram(child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFile(output).find("[earlier]"), std::string::npos);
    EXPECT_EQ(temporaryFileSize(dir.path()), -1);
}

// The first child of process `parent`, or -1.
pid_t childOf(pid_t parent) {
    std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
    pid_t child = -1;
    return children >> child ? child : -1;
}

// The temporary file is created (mkstemp) before it can be noted for removal on a
// signal, with its fchmod() in between; the stop signals are blocked over that window.
// Here strace holds the program for 0.3 s right after that fchmod() so that the signal
// lands in the window every time.
TEST(InterruptedRun, ASignalRightAfterTheTemporaryFileIsMadeLeavesNothing) {
    if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
    TempDir dir;
    const std::string dataset = dir.write("gene1.fas", ">a\nAC--GT\n>b\nACGTGT\n");
    const std::string output = dir.write("out.nex", "#NEXUS\n[earlier]\n");
    const FolderSnapshot before = snapshotFolder(dir.path().string());
    const pid_t tracer = startProgram("/usr/bin/strace", {"-f", "-qq", "-o", "/dev/null", "-e", "trace=fchmod", "-e",
                                                          "inject=fchmod:delay_exit=300000", TREVASK_CLI, "-o",
                                                          output, dataset});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (temporaryFileSize(dir.path()) < 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const pid_t program = childOf(tracer);
    ASSERT_GT(program, 0);
    ::kill(program, SIGTERM);
    waitForProgram(tracer);
    EXPECT_EQ(describeChanges(before, snapshotFolder(dir.path().string())), "");
}

}  // namespace
}  // namespace trevask::testing
