// A run of the command line that is stopped by a signal while it writes: the
// output it would have replaced stays as it was and nothing is left beside it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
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

bool hasTemporaryFile(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".out.nex")) return true;
    return false;
}

// Stopped while it works (Ctrl-C in a terminal, a job killed by its scheduler, a closed
// terminal), trevask-cli removes its hidden temporary file (.out.nex.XXXXXX, as large
// as the output) from the output's folder and leaves the output untouched.
TEST(InterruptedRun, ASignalLeavesNoTemporaryFile) {
    TempDir dir;
    const std::string dataset = dir.write("long.fas", longDataset());
    const std::string output = dir.write("out.nex", "#NEXUS\n[earlier]\n");
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        const FolderSnapshot before = snapshotFolder(dir.path().string());
        const pid_t child = startProgram(TREVASK_CLI, {"-o", output, dataset});
        // Wait until the run has begun to write, then stop it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!hasTemporaryFile(dir.path()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ::kill(child, signal);
        const int status = waitForProgram(child);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            ADD_FAILURE() << "the run ended before the signal came; nothing was tested";
            continue;
        }
        EXPECT_EQ(describeChanges(before, snapshotFolder(dir.path().string())), "");
        for (const auto& entry : fs::directory_iterator(dir.path()))
            if (entry.path().filename().string().starts_with(".out.nex")) fs::remove(entry.path());
    }
}

}  // namespace
}  // namespace trevask::testing
