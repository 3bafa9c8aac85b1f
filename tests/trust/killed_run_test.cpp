// Runs killed at random moments, most of them near the end, where the files are put
// in place. Whatever the moment, every file is whole and of one run or the other; all
// of them are of one run, or the run's list (STEM.files) shows that they are not; a
// stop signal that can be caught never leaves a mixture or a hidden file; and the next
// run leaves its own files alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_digest.h"
#include "platform/file_io.h"
#include "support/files.h"
#include "trust/trust_support.h"

namespace trevask::testing {
namespace {

namespace fs = std::filesystem;
using Contents = std::map<std::string, std::string>;

// The files of a folder by name, the hidden ones apart.
Contents visibleFiles(const fs::path& folder, std::size_t* hidden = nullptr) {
    Contents contents;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".")) {
            if (hidden != nullptr) ++*hidden;
            continue;
        }
        contents[name] = readFile(entry.path().string());
    }
    return contents;
}

std::string listLine(const std::string& name, const std::string& bytes) {
    TempDir scratch;
    const std::string path = scratch.write("f", bytes);
    Result<FileDescriptor> file = openForReading(path);
    const Result<FileDigest> digest = digestOf(file->get(), 1);
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(digest->hash));
    return std::string(hash) + "  " + std::to_string(digest->size) + "  " + name + "\n";
}

// Whether the folder's files are all of the run that wrote its list.
bool listAgrees(const Contents& files) {
    const auto list = files.find("run.files");
    if (list == files.end()) return false;
    for (const auto& [name, bytes] : files)
        if (name.starts_with("run.") && name != "run.files" && list->second.find(listLine(name, bytes)) == std::string::npos)
            return false;
    return true;
}

const std::string Gene1 = ">Alpha\nACGT--ACGTAC\n>Beta\nACGT--ACGTAC\n>Gamma\nACGTAAAC--AC\n>Delta\nACGTAAAC--AC\n";
const std::string Gene2 = ">Alpha\nAC---TGA\n>Beta\nACG--TGA\n>Gamma\nACGT?TGA\n>Delta\nACGTATGA\n";

ProcessResult runIn(const fs::path& folder, const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"-C", folder.string(), TREVASK_CLI};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return runProgram("/usr/bin/env", all);
}

TEST(KilledRun, EveryMomentLeavesOneRunsFilesOrAMixtureTheListShows) {
    const std::vector<std::string> first = {"--also", "all", "-o", "run.nex", "gene1.fas"};
    const std::vector<std::string> second = {"--also", "all", "-o", "run.nex", "gene1.fas", "gene2.fas"};
    TempDir earlier, later;
    for (const TempDir* dir : {&earlier, &later}) {
        dir->write("gene1.fas", Gene1);
        dir->write("gene2.fas", Gene2);
    }
    ASSERT_EQ(runIn(earlier.path(), first).exitCode, 0);
    ASSERT_EQ(runIn(later.path(), second).exitCode, 0);
    const Contents before = visibleFiles(earlier.path()), after = visibleFiles(later.path());
    ASSERT_TRUE(listAgrees(before));
    ASSERT_TRUE(listAgrees(after));

    // How long a run takes here, started as the killed ones are.
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(runIn(later.path(), second).exitCode, 0);
    const auto runTime = (std::chrono::steady_clock::now() - started) / 3;

    std::mt19937 random(18);
    int mixtures = 0, killed = 0;
    for (int k = 0; k < 48; ++k) {
        const int signal = k % 2 == 0 ? SIGKILL : SIGTERM;
        // A third anywhere in the run, the rest over its second half, where the files are
        // finished and put in place (a run started in the background starts later).
        const double share = k % 3 == 0 ? std::uniform_real_distribution<>(0, 1)(random)
                                        : std::uniform_real_distribution<>(0.5, 1)(random);
        SCOPED_TRACE("run " + std::to_string(k) + ", " + ::strsignal(signal) + " at " + std::to_string(share));
        TempDir folder;
        fs::copy(earlier.path(), folder.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        // The header time of runProgram's runs, so that a run that ends writes their files.
        std::vector<std::string> arguments = {"-C", folder.path().string(), "SOURCE_DATE_EPOCH=1267434307", TREVASK_CLI};
        arguments.insert(arguments.end(), second.begin(), second.end());
        const pid_t child = startProgram("/usr/bin/env", arguments);
        std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::microseconds>(runTime * share));
        ::kill(child, signal);
        const int status = waitForProgram(child);
        killed += WIFSIGNALED(status);

        std::size_t hidden = 0;
        const Contents left = visibleFiles(folder.path(), &hidden);
        bool allBefore = true, allAfter = true;
        for (const auto& [name, bytes] : left) {
            const bool wasBefore = before.contains(name) && before.at(name) == bytes;
            const bool isAfter = after.contains(name) && after.at(name) == bytes;
            ASSERT_TRUE(wasBefore || isAfter) << name << " is whole and of one of the runs";
            allBefore = allBefore && wasBefore;
            allAfter = allAfter && isAfter;
        }
        const bool oneRun = (allBefore && left.size() == before.size()) || (allAfter && left.size() == after.size());
        if (!oneRun) {
            ++mixtures;
            EXPECT_FALSE(listAgrees(left)) << "a mixture that the list does not show";
        }
        if (signal == SIGTERM) {
            EXPECT_TRUE(oneRun) << "a stop signal waits until the files are in place";
            EXPECT_EQ(hidden, 0u) << "a stop signal leaves no hidden file";
        }
        ASSERT_EQ(runIn(folder.path(), second).exitCode, 0);
        std::size_t stillHidden = 0;
        EXPECT_EQ(visibleFiles(folder.path(), &stillHidden), after) << "the next run writes the whole set";
        EXPECT_EQ(stillHidden, 0u) << "the next run removes what a killed one left";
    }
    RecordProperty("killed", killed);
    RecordProperty("mixtures", mixtures);
    EXPECT_GT(killed, 0) << "no run was killed before it ended; nothing was tested";
}

}  // namespace
}  // namespace trevask::testing
